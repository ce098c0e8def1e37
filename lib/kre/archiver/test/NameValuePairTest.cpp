#include <kre/archiver/NameValuePair.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace kre::archiver;

// An archive table that logs the entries called and answers reads with
// fixed values.
struct Recorder {
    std::vector<std::string> calls;
};

ArchiveTable recordingTable()
{
    ArchiveTable t{};
    t.type = [](ArchiveTable::State) { return Xml; };
    t.streamOutULong = [](ArchiveTable::State s, unsigned long v) {
        static_cast<Recorder*>(const_cast<void*>(s))->calls.push_back("outULong " + std::to_string(v));
    };
    t.streamInULong = [](ArchiveTable::State s, unsigned long* v) {
        static_cast<Recorder*>(const_cast<void*>(s))->calls.push_back("inULong");
        *v = 77;
    };
    t.streamOutStdString = [](ArchiveTable::State s, const std::string& v) {
        static_cast<Recorder*>(const_cast<void*>(s))->calls.push_back("outString " + v);
    };
    t.streamInStdString = [](ArchiveTable::State s, std::string* v) {
        static_cast<Recorder*>(const_cast<void*>(s))->calls.push_back("inString");
        *v = "read";
    };
    return t;
}

TEST(NameValuePair, CountStreamsThroughTheUnsignedLongEntries)
{
    Recorder r;
    const ArchiveTable table = recordingTable();
    Archive archive(&r, &table);
    EXPECT_EQ(archive.type(), Xml);
    unsigned long count = 5;
    const auto nvp = makeNVP("count", count);
    EXPECT_STREQ(nvp.name(), "count");
    nvp.streamOut(archive);
    nvp.streamIn(archive);
    EXPECT_EQ(count, 77u);
    EXPECT_EQ(&nvp.value(), &count);
    EXPECT_EQ(r.calls, (std::vector<std::string>{"outULong 5", "inULong"}));
}

TEST(NameValuePair, TextsStreamAndReadOnlyTextsRefuseToStreamIn)
{
    Recorder r;
    const ArchiveTable table = recordingTable();
    Archive archive(&r, &table);
    std::string text = "abc";
    const auto writable = makeNVP("t", text);
    writable.streamOut(archive);
    writable.streamIn(archive);
    EXPECT_EQ(text, "read");

    const std::string fixed = "fixed";
    const auto readOnly = makeNVP("f", fixed);
    readOnly.streamOut(archive);
    EXPECT_THROW(readOnly.streamIn(archive), KREArchiverException);
    EXPECT_EQ(fixed, "fixed");
    EXPECT_EQ(r.calls, (std::vector<std::string>{"outString abc", "inString", "outString fixed"}));
}

TEST(NameValuePair, TheBaseRefusesBothDirections)
{
    struct Bare : NameValuePairBase {
        Bare() : NameValuePairBase("bare") {}
    };
    const Bare bare;
    Archive archive(nullptr, nullptr);
    EXPECT_EQ(archive.type(), Invalid);
    try {
        bare.streamOut(archive);
        ADD_FAILURE();
    } catch (const KREArchiverException& e) {
        EXPECT_EQ(e.object(), static_cast<const void*>(&bare));
        EXPECT_NE(std::string(e.what()).find("Archiver check failed: false at "), std::string::npos);
    }
    EXPECT_THROW(bare.streamIn(archive), KREArchiverException);
}

}
