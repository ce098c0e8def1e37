#include "BinTestUtil.h"

#include <ZV/fixMessage/fixBinMessage/TagValueGroup.h>
#include <ZV/utility/core/StringConverter.h>
#include <toolkit/QVLog.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

using kre::fix::bin::TagValueBuffer;
using kre::fix::bin::TagValueGroup;
using kre::fix::bin::TagValuePair;
using namespace bfixtest;

// Tags of the default registration used here: 38 OrderQty and 44 Price are
// common; 58 Text, 1000 and the others are not.

namespace {

std::set<int> tagsOf(const TagValueGroup& g)
{
    std::set<int> t;
    g.getTags(t);
    return t;
}

class TagValueGroupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (TagValuePair::abortsOnTypeMismatch()) GTEST_SKIP() << "this host aborts on a type mismatch";
    }
    TagValueGroup g;
};

}

TEST_F(TagValueGroupTest, FreshGroupHoldsOnlyThePrefix)
{
    EXPECT_EQ(g.getTagsBuffLen(), 8u);
    EXPECT_EQ(std::string(g.getBuffer(), g.getBuffSize()), prefix());
    EXPECT_EQ(g.getBuffCapacity(), TagValueGroup::DEFAULT_RESERVED_BUFF_LEN);
    EXPECT_EQ(g.getNumCommonPairs(), TagValueGroup::numOfCommonTags());
    EXPECT_TRUE(tagsOf(g).empty());
    double d = 1;
    std::string s = "x";
    EXPECT_FALSE(g.getPair(44, d));
    EXPECT_FALSE(g.getPair(58, s));
    EXPECT_EQ(d, 1);
    EXPECT_EQ(s, "x");
    EXPECT_FALSE(g.eraseTag(44));
}

TEST_F(TagValueGroupTest, FixedValueAppendsThenRewritesInPlace)
{
    EXPECT_TRUE(g.setPair(44, 10.5));
    EXPECT_EQ(g.getTagsBuffLen(), 19u);
    double v = 0;
    std::memcpy(&v, g.getBuffer() + 11, 8);
    EXPECT_EQ(v, 10.5);
    EXPECT_EQ(hex(mainPairs(g).substr(0, 3)), hex(bytes({0x2E, 0x08, 0x2C})));

    EXPECT_TRUE(g.setPair(44, 11.0));
    EXPECT_EQ(g.getTagsBuffLen(), 19u);
    EXPECT_TRUE(g.getPair(44, v));
    EXPECT_EQ(v, 11.0);

    // Same width, other type: in place, type bits rewritten.
    EXPECT_TRUE(g.setPair(44, 7L));
    EXPECT_EQ(g.getTagsBuffLen(), 19u);
    EXPECT_EQ(static_cast<unsigned char>(g.getBuffer()[8]), 0x2F);
    const TagValuePair* p = g.getTVPairPointer(44);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->_offsetInMsgBuff, 8u);
    EXPECT_EQ(p->type(), TagValuePair::Int64);
}

TEST_F(TagValueGroupTest, LongerTextErasesTheOldPairAndAppends)
{
    EXPECT_TRUE(g.setPair(58, "AB"));
    EXPECT_EQ(hex(mainPairs(g)), hex(bytes({0x2A, 0x03, 0x3A, 0x02, 'A', 'B'})));
    EXPECT_TRUE(g.setPair(58, std::string("ABCDEFG")));
    EXPECT_EQ(hex(mainPairs(g)), hex(bytes({0x3F, 0x03, 0x3A, 0x02, 'A', 'B', 0x2A, 0x08, 0x3A, 0x07, 'A', 'B', 'C', 'D', 'E',
                                            'F', 'G'})));
    EXPECT_EQ(tagsOf(g), std::set<int>{58});
    std::string s;
    EXPECT_TRUE(g.getPair(58, s));
    EXPECT_EQ(s, "ABCDEFG");
    EXPECT_EQ(g.getTVPairPointer(58)->_offsetInMsgBuff, 14u);
}

TEST_F(TagValueGroupTest, EmptyTextErasesAndAddRevives)
{
    ASSERT_TRUE(g.setPair(58, "ABC"));
    const size_t len = g.getTagsBuffLen();
    EXPECT_TRUE(g.setPair(58, ""));
    EXPECT_EQ(static_cast<unsigned char>(g.getBuffer()[8]) & 0x1F, 31);
    EXPECT_TRUE(tagsOf(g).empty());
    EXPECT_FALSE(g.setPair(58, ""));
    EXPECT_FALSE(g.setPair(58, nullptr, 0));
    EXPECT_FALSE(g.addPair(58, ""));
    EXPECT_TRUE(g.addPair(58, "X")); // the erased pair has the room
    EXPECT_EQ(g.getTagsBuffLen(), len);
    EXPECT_EQ(hex(mainPairs(g)), hex(bytes({0x2A, 0x04, 0x3A, 0x01, 'X', 'B', 'C'})));
    EXPECT_FALSE(g.addPair(58, "Y"));
    EXPECT_TRUE(g.addPair(44, 1.0));
    EXPECT_FALSE(g.addPair(44, 2.0));
    double d = 0;
    EXPECT_TRUE(g.getPair(44, d));
    EXPECT_EQ(d, 1.0);
}

TEST_F(TagValueGroupTest, TextLengthPrefixes)
{
    struct Case { size_t length; std::string header; };
    const Case cases[] = {
        {254, bytes({0x2A, 0xFF, 0x3A, 0xFE})},
        {255, bytes({0xAA, 0x01, 0x01, 0x3A, 0xFF, 0x00})},
        {0, bytes({})},
    };
    for (const Case& c : cases) {
        TagValueGroup t;
        const std::string text(c.length, 'q');
        TagValuePair pair;
        ASSERT_TRUE(t.appendToBuffer(58, text.data(), text.size(), pair));
        if (c.length == 0) {
            EXPECT_EQ(hex(mainPairs(t)), hex(bytes({0x2A, 0x01, 0x3A, 0x00})));
            continue;
        }
        EXPECT_EQ(hex(mainPairs(t).substr(0, c.header.size())), hex(c.header)) << c.length;
        EXPECT_EQ(t.getTagsBuffLen(), 8 + c.header.size() + c.length);
        EXPECT_EQ(pair._header._capacity, c.length + (c.length <= 254 ? 1 : 2));
        std::string s;
        EXPECT_TRUE(pair.value(s));
        EXPECT_EQ(s, text);
    }
}

// A text a pair cannot hold is refused: the old value stays and the buffer
// is untouched.
TEST_F(TagValueGroupTest, TextTooLongForOnePairIsRefused)
{
    ASSERT_TRUE(g.setPair(58, "keep"));
    const std::string before = message(g);
    QVScopedLogCapture capture;
    EXPECT_FALSE(g.setPair(58, std::string(65534, 'x')));
    EXPECT_FALSE(g.setPairHelper(g.getTVPairReference(58), 58, TagValueBuffer{before.data(), 70000}));
    EXPECT_EQ(capture.size(), 2u);
    EXPECT_EQ(message(g), before);
    std::string s;
    EXPECT_TRUE(g.getPair(58, s));
    EXPECT_EQ(s, "keep");

    const std::string longest(65533, 'y');
    EXPECT_TRUE(g.setPair(58, longest));
    EXPECT_EQ(g.getTVPairPointer(58)->_header._capacity, 65535);
    EXPECT_TRUE(g.getPair(58, s));
    EXPECT_EQ(s, longest);
}

TEST_F(TagValueGroupTest, TextReadAsNumberIsWrittenBackInBinary)
{
    ASSERT_TRUE(g.setPair(38, "42"));
    QVScopedLogCapture capture;
    int v = 0;
    EXPECT_TRUE(g.getPair(38, v));
    EXPECT_EQ(v, 42);
    EXPECT_EQ(capture.size(), 0u);
    // Capacity 3 cannot hold 4 bytes: erased, Int32 appended.
    EXPECT_EQ(hex(mainPairs(g)), hex(bytes({0x3F, 0x03, 0x26, 0x02, '4', '2', 0x2C, 0x04, 0x26, 42, 0, 0, 0})));
    EXPECT_EQ(g.getTVPairPointer(38)->type(), TagValuePair::Int32);

    ASSERT_TRUE(g.setPair(58, "12.5"));
    double d = 0;
    EXPECT_TRUE(g.getPair(58, d));
    EXPECT_EQ(d, 12.5);

    ASSERT_TRUE(g.setPair(1000, "abc"));
    v = 9;
    EXPECT_FALSE(g.getPair(1000, v));
    EXPECT_EQ(v, 9);
    EXPECT_EQ(g.getTVPairPointer(1000)->type(), TagValuePair::String);
    EXPECT_EQ(capture.size(), 0u);
}

TEST_F(TagValueGroupTest, TypeMismatchIsLoggedAndConverted)
{
    ASSERT_TRUE(g.setPair(38, 7));
    QVScopedLogCapture capture;
    double d = 0;
    EXPECT_TRUE(g.getPair(38, d));
    EXPECT_EQ(d, 7.0);
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].priority, QVLog::Error);
    EXPECT_EQ(records[0].text,
              "Get tag value with a different type for tag OrderQty(38): The encoded type is 'Int32', however the "
              "expected type is 'Double'. There could be precision loss or even unexpected result value. ");
    EXPECT_EQ(g.getTVPairPointer(38)->type(), TagValuePair::Int32); // no write-back of binary values

    capture.clear();
    g.getTVPairPointer(38)->warnValueTypeMismatch(TagValuePair::Uuid, "from a test");
    ASSERT_EQ(capture.size(), 1u);
    EXPECT_NE(capture.texts()[0].find("expected type is 'Uuid'. There could be precision loss or even unexpected "
                                      "result value. [from a test]"),
              std::string::npos);
}

TEST_F(TagValueGroupTest, ConversionsBetweenStoredTypes)
{
    struct Case {
        const char* name;
        std::function<void(TagValueGroup&)> store;
        std::function<bool(TagValueGroup&, std::string&)> read; // renders what was read
        std::string expected;
        bool warns;
    };
    auto asInt = [](TagValueGroup& t, std::string& out) { int v = 0; bool ok = t.getPair(1000, v); out = std::to_string(v); return ok; };
    auto asChar = [](TagValueGroup& t, std::string& out) { char v = 0; bool ok = t.getPair(1000, v); out = std::to_string(int(v)); return ok; };
    auto asLong = [](TagValueGroup& t, std::string& out) { long v = 0; bool ok = t.getPair(1000, v); out = std::to_string(v); return ok; };
    auto asULong = [](TagValueGroup& t, std::string& out) { unsigned long v = 0; bool ok = t.getPair(1000, v); out = std::to_string(v); return ok; };
    auto asDouble = [](TagValueGroup& t, std::string& out) { double v = 0; bool ok = t.getPair(1000, v); out = std::to_string(v); return ok; };
    auto asFloat = [](TagValueGroup& t, std::string& out) { float v = 0; bool ok = t.getPair(1000, v); out = std::to_string(v); return ok; };
    auto asText = [](TagValueGroup& t, std::string& out) { return t.getPair(1000, out); };
    const Case cases[] = {
        {"double 2.5 as int", [](TagValueGroup& t) { t.setPair(1000, 2.5); }, asInt, "2", true},
        {"double 3.5 as int", [](TagValueGroup& t) { t.setPair(1000, 3.5); }, asInt, "4", true},
        {"double 2.5 as char", [](TagValueGroup& t) { t.setPair(1000, 2.5); }, asChar, "2", true},
        {"double -2.7 as char", [](TagValueGroup& t) { t.setPair(1000, -2.7); }, asChar, "-2", true},
        {"double 1e30 as char", [](TagValueGroup& t) { t.setPair(1000, 1e30); }, asChar, "0", true},
        {"float 1.5 as double", [](TagValueGroup& t) { t.setPair(1000, 1.5f); }, asDouble, "1.500000", true},
        {"char A as int", [](TagValueGroup& t) { t.setPair(1000, 'A'); }, asInt, "65", true},
        {"char -1 as unsigned long", [](TagValueGroup& t) { t.setPair(1000, char(-1)); }, asULong, "18446744073709551615", true},
        {"int64 2^32+5 as int", [](TagValueGroup& t) { t.setPair(1000, 0x100000005L); }, asInt, "5", true},
        {"int32 -1 as long", [](TagValueGroup& t) { t.setPair(1000, -1); }, asLong, "-1", true},
        {"int32 300 as char", [](TagValueGroup& t) { t.setPair(1000, 300); }, asChar, "44", true},
        {"int32 7 as float", [](TagValueGroup& t) { t.setPair(1000, 7); }, asFloat, "7.000000", true},
        {"uuid as double", [](TagValueGroup& t) { unsigned char b[16] = {2}; t.setPair(1000, QVUuid(b)); }, asDouble, "2.000000", true},
        {"int32 as text", [](TagValueGroup& t) { t.setPair(1000, 42); }, asText, "42", false},
        {"int64 as text", [](TagValueGroup& t) { t.setPair(1000, -5L); }, asText, "-5", false},
        {"char as text", [](TagValueGroup& t) { t.setPair(1000, 'X'); }, asText, "X", false},
        {"double as text", [](TagValueGroup& t) { t.setPair(1000, 2.25); }, asText, "2.25", false},
        {"text as unsigned long", [](TagValueGroup& t) { t.setPair(1000, "123456789012"); }, asULong, "123456789012", false},
        {"text as char", [](TagValueGroup& t) { t.setPair(1000, "Z"); }, asChar, "90", false},
    };
    for (const Case& c : cases) {
        TagValueGroup t;
        c.store(t);
        QVScopedLogCapture capture;
        std::string out;
        EXPECT_TRUE(c.read(t, out)) << c.name;
        EXPECT_EQ(out, c.expected) << c.name;
        EXPECT_EQ(capture.size(), c.warns ? 1u : 0u) << c.name;
    }
}

TEST_F(TagValueGroupTest, UuidReadsAcceptTextAndUuidOnly)
{
    const QVUuid u(true);
    ASSERT_TRUE(g.setPair(10914, u));
    QVUuid r;
    EXPECT_TRUE(g.getPair(10914, r));
    EXPECT_EQ(r, u);

    ASSERT_TRUE(g.setPair(1000, u.asString()));
    r = QVUuid();
    EXPECT_TRUE(g.getPair(1000, r));
    EXPECT_EQ(r, u);
    EXPECT_EQ(g.getTVPairPointer(1000)->type(), TagValuePair::Uuid); // written back in place (capacity 25)

    std::string text;
    EXPECT_TRUE(g.getPair(1000, text));
    EXPECT_EQ(text, u.asString());

    ASSERT_TRUE(g.setPair(38, 5));
    QVScopedLogCapture capture;
    r = QVUuid();
    EXPECT_FALSE(g.getPair(38, r));
    EXPECT_TRUE(r.isNull());
    EXPECT_EQ(capture.size(), 1u);
}

TEST_F(TagValueGroupTest, RawViews)
{
    ASSERT_TRUE(g.setPair(58, "ABC"));
    ASSERT_TRUE(g.setPair(59, '0'));
    ASSERT_TRUE(g.setPair(44, 1.25));
    const char* s = nullptr;
    size_t n = 0;
    EXPECT_TRUE(g.getPair(58, s, n));
    EXPECT_EQ(std::string(s, n), "ABC");
    TagValueBuffer v{};
    EXPECT_TRUE(g.getPair(59, v));
    EXPECT_EQ(std::string(v._start, v._size), "0");
    EXPECT_TRUE(g.getPair(44, v));
    EXPECT_EQ(v._size, 8u);
    g.eraseTag(44);
    EXPECT_FALSE(g.getPair(44, v));
}

TEST_F(TagValueGroupTest, ExtraBuffersWhenTheMainBufferIsFull)
{
    // One pair of 2032 bytes: 2040 bytes used.
    ASSERT_TRUE(g.setPair(1000, std::string(2025, 'a')));
    ASSERT_EQ(g.getBuffSize(), 2040u);
    ASSERT_TRUE(g.setPair(2000, std::string(15, 'b'))); // 20 bytes
    ASSERT_EQ(g.getExtraBuffers().size(), 1u);
    EXPECT_EQ(g.getExtraBuffers()[0].second, 20u);
    EXPECT_EQ(g.getFreeSpaceLen(), 492u);
    EXPECT_EQ(g.getBuffSize(), 2040u);
    EXPECT_EQ(g.getTVPairPointer(2000)->_offsetInMsgBuff, 2040u);

    ASSERT_TRUE(g.setPair(3000, std::string(593, 'c'))); // 600 bytes
    ASSERT_EQ(g.getExtraBuffers().size(), 2u);
    EXPECT_EQ(g.getExtraBuffers()[1].second, 600u);
    EXPECT_EQ(g.getFreeSpaceLen(), 0u);

    ASSERT_TRUE(g.setPair(4000, std::string(15, 'd'))); // no room left in the last buffer
    ASSERT_EQ(g.getExtraBuffers().size(), 3u);
    ASSERT_TRUE(g.setPair(44, 1.0)); // 11 bytes: fits the last buffer, never the main one again
    EXPECT_EQ(g.getExtraBuffers().size(), 3u);
    EXPECT_EQ(g.getExtraBuffers()[2].second, 31u);
    EXPECT_EQ(g.getTagsBuffLen(), 2040u + 20 + 600 + 31);

    const std::string msg = message(g);
    for (int tag : {1000, 2000, 3000, 4000, 44}) {
        const TagValuePair* p = g.getTVPairPointer(tag);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(std::memcmp(msg.data() + p->_offsetInMsgBuff, p->headerStart(), p->totalSize()), 0) << tag;
    }
    EXPECT_EQ(tagsOf(g), (std::set<int>{44, 1000, 2000, 3000, 4000}));
}

TEST_F(TagValueGroupTest, CopyIsOneContiguousMessage)
{
    ASSERT_TRUE(g.setPair(1000, std::string(2025, 'a')));
    ASSERT_TRUE(g.setPair(44, 3.5));
    ASSERT_TRUE(g.setPair(58, "text"));
    ASSERT_TRUE(g.setPair(58, "longer text"));
    ASSERT_EQ(g.getExtraBuffers().size(), 1u);

    TagValueGroup c(g);
    EXPECT_TRUE(c.getExtraBuffers().empty());
    EXPECT_EQ(c.getTagsBuffLen(), g.getTagsBuffLen());
    EXPECT_EQ(std::string(c.getBuffer(), c.getBuffSize()), message(g));
    std::string s;
    double d = 0;
    EXPECT_TRUE(c.getPair(58, s));
    EXPECT_EQ(s, "longer text");
    EXPECT_TRUE(c.getPair(44, d));
    EXPECT_EQ(d, 3.5);
    EXPECT_EQ(tagsOf(c), tagsOf(g));

    // Independent buffers.
    ASSERT_TRUE(c.setPair(44, 4.5));
    EXPECT_TRUE(g.getPair(44, d));
    EXPECT_EQ(d, 3.5);

    std::unique_ptr<TagValueGroup> cl(g.clone());
    EXPECT_EQ(cl->references(), 0);
    EXPECT_EQ(message(*cl), message(g));
}

TEST_F(TagValueGroupTest, ResetKeepsTheMainBuffer)
{
    const char* buffer = g.getBuffer();
    ASSERT_TRUE(g.setPair(1000, std::string(3000, 'a')));
    ASSERT_TRUE(g.setPair(44, 1.0));
    g.reset();
    EXPECT_EQ(g.getTagsBuffLen(), 8u);
    EXPECT_EQ(g.getBuffer(), buffer);
    EXPECT_TRUE(g.getExtraBuffers().empty());
    EXPECT_TRUE(tagsOf(g).empty());
    EXPECT_EQ(g.getTVPairPointer(1000), nullptr);
    double d;
    EXPECT_FALSE(g.getPair(44, d));
    ASSERT_TRUE(g.setPair(44, 2.0));
    EXPECT_EQ(g.getTagsBuffLen(), 19u);
}

// ------------------------------------------------------------ received buffers

TEST_F(TagValueGroupTest, ReadingReplacesTheContent)
{
    TagValueGroup src;
    src.setPair(44, 2.5);
    src.setPair(58, "hello");
    src.setPair(58, "AB"); // in place: capacity 6 stays
    const std::string wire = message(src);

    ASSERT_TRUE(g.setPair(38, 1));
    ASSERT_TRUE(g.setPair(1000, "old"));
    ASSERT_TRUE(g.setBinBuffer(wire, true, true));
    EXPECT_EQ(tagsOf(g), (std::set<int>{44, 58}));
    EXPECT_EQ(g.getTagsBuffLen(), wire.size());
    std::string s;
    EXPECT_TRUE(g.getPair(58, s));
    EXPECT_EQ(s, "AB");
    int v;
    EXPECT_FALSE(g.getPair(38, v));

    ASSERT_TRUE(g.setBinBuffer(prefix(), true, true));
    EXPECT_EQ(g.getTagsBuffLen(), 8u);
    EXPECT_TRUE(tagsOf(g).empty());

    // The same live tag twice: the second binds.
    const std::string twice = prefix() + bytes({0x2A, 0x02, 0x3A, 0x01, 'a', 0x2A, 0x02, 0x3A, 0x01, 'b'});
    ASSERT_TRUE(g.setBinBuffer(twice, true, true));
    EXPECT_TRUE(g.getPair(58, s));
    EXPECT_EQ(s, "b");
}

TEST_F(TagValueGroupTest, ShortOrForeignBufferIsRefusedAndTheGroupKept)
{
    ASSERT_TRUE(g.setPair(44, 1.5));
    const std::string before = message(g);
    QVScopedLogCapture capture;
    EXPECT_FALSE(g.setBinBuffer(prefix().substr(0, 7), true, true));
    std::string oldVersion = prefix();
    oldVersion[4] = 0x01;
    EXPECT_FALSE(g.setBinBuffer(oldVersion, true, true));
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].priority, QVLog::Warning);
    EXPECT_EQ(records[0].text,
              "Incompatible binary fix message : The size is expected to be at least 8 bytes, but the buffer to be "
              "parsed is only 7 bytes. It is better to check the fix message source to see if it uses the same "
              "version of binary fix.");
    EXPECT_EQ(records[1].text,
              "Incompatible binary fix message : The expected magic number and version are 4056264972 and 65538, "
              "however they are 4056264972 and 65537 in the buffer to be parsed. It is better to check the fix "
              "message source to see if it uses the same version of binary fix.");
    EXPECT_EQ(message(g), before);
}

// Malformed buffers, taken over without copy in exactly sized blocks so that
// any read past the end shows under AddressSanitizer.
TEST_F(TagValueGroupTest, MalformedBuffersAreRefused)
{
    const std::string good = bytes({0x2A, 0x03, 0x3A, 0x02, 'A', 'B'});
    // A group pair (count tag 78) holding one entry (first tag 79) of one pair.
    const std::string entry = bytes({0x22, 0x04, 0x4F, 0x2B, 0x01, 0x4F, 'x'});
    const std::string group = bytes({0xA1, 0x07, 0x00, 0x4E}) + entry;
    struct Case { const char* name; std::string pairs; };
    const Case cases[] = {
        {"cut indicator", bytes({0x2A})},
        {"tag size 0", bytes({0x0A, 0x03, 0x3A, 0x02, 'A', 'B'})},
        {"cut capacity", bytes({0xAA, 0x03})},
        {"cut tag", bytes({0x6A, 0x01, 0x3A, 0x00})},
        {"tag 0", bytes({0x2B, 0x01, 0x00, 'x'})},
        {"value past end", bytes({0x2A, 0x05, 0x3A, 0x02, 'A', 'B'})},
        {"text past capacity", bytes({0x2A, 0x03, 0x3A, 0x05, 'A', 'B'})},
        {"int64 in 4 bytes", bytes({0x2F, 0x04, 0x26, 1, 2, 3, 4})},
        {"bad pair after a good one", good + bytes({0x2A, 0x09, 0x3A})},
        {"group past end", good + bytes({0xA1, 0x10, 0x00, 0x4E}) + entry},
        {"cut group header", good + bytes({0xA1, 0x07})},
        {"entry past its group", good + bytes({0xA1, 0x05, 0x00, 0x4E}) + entry},
        {"entry with tag size 0", good + bytes({0xA1, 0x04, 0x00, 0x4E, 0x02, 0x01, 0x4F, 'x'})},
        {"second entry cut", good + bytes({0xA1, 0x09, 0x00, 0x4E}) + entry + bytes({0x22, 0x09})},
    };
    for (const Case& c : cases) {
        TagValueGroup t;
        ASSERT_TRUE(t.setPair(44, 1.0));
        const size_t n = 8 + c.pairs.size();
        char* block = new char[n];
        std::memcpy(block, prefix().data(), 8);
        std::memcpy(block + 8, c.pairs.data(), c.pairs.size());
        QVScopedLogCapture capture;
        EXPECT_FALSE(t.setBinBuffer(block, n, false, true)) << c.name;
        ASSERT_EQ(capture.size(), 1u) << c.name;
        EXPECT_EQ(capture.texts()[0].rfind("Malformed binary fix message : ", 0), 0u) << capture.texts()[0];
        EXPECT_EQ(t.getTagsBuffLen(), 8u) << c.name;
        EXPECT_TRUE(tagsOf(t).empty()) << c.name;
        EXPECT_EQ(t.getTVPairPointer(58), nullptr) << c.name;
    }

    // The sound forms of the same shapes are read.
    for (const std::string& pairs : {good, good + group}) {
        TagValueGroup t;
        const size_t n = 8 + pairs.size();
        char* block = new char[n];
        std::memcpy(block, prefix().data(), 8);
        std::memcpy(block + 8, pairs.data(), pairs.size());
        QVScopedLogCapture capture;
        EXPECT_TRUE(t.setBinBuffer(block, n, false, true));
        EXPECT_EQ(capture.size(), 0u);
        EXPECT_EQ(t.getTagsBuffLen(), 8 + good.size());
        std::string s;
        EXPECT_TRUE(t.getPair(58, s));
        EXPECT_EQ(s, "AB");
    }
}

TEST_F(TagValueGroupTest, LargerReceivedBufferGetsItsOwnMainBuffer)
{
    const std::string wire = prefix() + bytes({0xAA, 0xB5, 0x0B, 0x3A, 0xB3, 0x0B}) + std::string(2995, 'z');
    ASSERT_EQ(wire.size(), 3009u); // payload 3001
    ASSERT_TRUE(g.setBinBuffer(wire, true, true));
    EXPECT_EQ(g.getBuffCapacity(), 3009u);
    const char* big = g.getBuffer();
    ASSERT_TRUE(g.setBinBuffer(prefix() + bytes({0x2A, 0x02, 0x3A, 0x01, 'a'}), true, true));
    EXPECT_EQ(g.getBuffer(), big);
    EXPECT_EQ(g.getBuffCapacity(), 3009u);
    std::string s;
    EXPECT_TRUE(g.getPair(58, s));
    EXPECT_EQ(s, "a");
}

TEST_F(TagValueGroupTest, LazyModeParsesNonCommonTagsOnFirstMiss)
{
    TagValueGroup src;
    src.setPair(44, 2.5);
    src.setPair(58, "AB");
    src.setPair(1000, 7);
    const std::string wire = message(src);

    TagValueGroup lazy(true, TagValueGroup::DEFAULT_RESERVED_BUFF_LEN, TagValueGroup::DEFAULT_NON_COMMON_TAGS_NUM);
    ASSERT_TRUE(lazy.setBinBuffer(wire, true, true));
    double d = 0;
    EXPECT_TRUE(lazy.getPair(44, d));
    EXPECT_EQ(d, 2.5);
    EXPECT_EQ(lazy.getPairSet().size(), 0u);
    EXPECT_EQ(tagsOf(lazy), std::set<int>{44}); // getTags does not parse
    EXPECT_FALSE(lazy.isParsedNonCommonTags());

    // The existing 58 is found and erased, not duplicated.
    ASSERT_TRUE(lazy.setPair(58, "longer"));
    EXPECT_TRUE(lazy.isParsedNonCommonTags());
    EXPECT_EQ(static_cast<unsigned char>(lazy.getBuffer()[8 + 11]) & 0x1F, 31);
    EXPECT_EQ(tagsOf(lazy), (std::set<int>{44, 58, 1000}));
    int v = 0;
    EXPECT_TRUE(lazy.getPair(1000, v));
    EXPECT_EQ(v, 7);

    // A copy of an unparsed lazy group parses its one buffer when needed.
    TagValueGroup lazy2(true, 256, 11);
    ASSERT_TRUE(lazy2.setBinBuffer(wire, true, true));
    ASSERT_TRUE(lazy2.setPair(44, 1.0));
    TagValueGroup copy(lazy2);
    EXPECT_FALSE(copy.isParsedNonCommonTags());
    EXPECT_TRUE(copy.getPair(1000, v));
    EXPECT_EQ(tagsOf(copy), (std::set<int>{44, 58, 1000}));
}

// ------------------------------------------------------------ the abort on development and QA hosts

class TypeMismatchAbort : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    void TearDown() override
    {
        unsetenv("KRE_HOST_ROLE");
        unsetenv("BFIX_NO_ABORT_ON_TYPE_MISMATCH");
    }
    static void readIntAsDouble()
    {
        TagValueGroup t;
        t.setPair(38, 7);
        double d;
        t.getPair(38, d);
    }
};

// The child processes re-run this program, which reads both switches while it loads.
TEST_F(TypeMismatchAbort, EndsTheProcessOnAQAHost)
{
    setenv("KRE_HOST_ROLE", "qa", 1);
    unsetenv("BFIX_NO_ABORT_ON_TYPE_MISMATCH");
    EXPECT_DEATH(readIntAsDouble(), "Aborting");
}

TEST_F(TypeMismatchAbort, SwitchedOffByTheEnvironment)
{
    setenv("KRE_HOST_ROLE", "dev", 1);
    setenv("BFIX_NO_ABORT_ON_TYPE_MISMATCH", "true", 1);
    EXPECT_EXIT(
        {
            readIntAsDouble();
            std::_Exit(TagValuePair::abortsOnTypeMismatch() ? 2 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(TypeMismatchAbort, OtherHostsGoOn)
{
    setenv("KRE_HOST_ROLE", "prod", 1);
    EXPECT_EXIT(
        {
            readIntAsDouble();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// Reads of texts, in a slot (38, 44, 54) and in the pair set (14, 6, 150 is
// a slot too): the value the general conversion gives, written back as the
// binary type, in place when the text pair has the room, appended otherwise;
// texts the inline read does not take go the general way to the same end.
TEST(TagValueGroupTextReads, AsTheGeneralConversion)
{
    const char* const texts[] = {"0", "7", "40", "100", "2147483647", "2147483648", "-5", "+5", " 5", "5 ",
                                 "101.25", "101.125", "1.0000000000000002", ".5", "5.", "1e3", "0.1", "abc", "",
                                 "123456789012345", "1234567890123456"};
    for (const char* t : texts) {
        SCOPED_TRACE(t);
        for (int tag : {38, 14}) {
            TagValueGroup g;
            g.setPair(tag, t);
            int expected = -7, got = -7;
            const bool ok = kre::utility::convertFromString<int>(t, int(std::strlen(t)), expected);
            EXPECT_EQ(g.getPair(tag, got), ok && *t != '\0');
            if (!ok || *t == '\0') continue;
            EXPECT_EQ(got, expected);
            EXPECT_EQ(g.getTVPairPointer(tag)->type(), TagValuePair::Int32);
            // In place when the text pair held 4 bytes: nothing appended.
            const size_t room = std::strlen(t) + 1;
            EXPECT_EQ(g.getTagsBuffLen(), 8 + 3 + size_t(tag > 255) + room + (room >= 4 ? 0 : 3 + size_t(tag > 255) + 4));
            EXPECT_TRUE(g.getPair(tag, got));
            EXPECT_EQ(got, expected);
        }
        for (int tag : {44, 6}) {
            TagValueGroup g;
            g.setPair(tag, t);
            double expected = -7, got = -7;
            const bool ok = kre::utility::convertFromString<double>(t, int(std::strlen(t)), expected);
            EXPECT_EQ(g.getPair(tag, got), ok && *t != '\0');
            if (!ok || *t == '\0') continue;
            EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0);
            EXPECT_EQ(g.getTVPairPointer(tag)->type(), TagValuePair::Double);
            double again = -7;
            EXPECT_TRUE(g.getPair(tag, again));
            EXPECT_EQ(std::memcmp(&again, &expected, sizeof again), 0);
        }
        for (int tag : {54, 150, 58}) {
            TagValueGroup g;
            g.setPair(tag, t);
            char c = '?';
            const bool one = std::strlen(t) == 1;
            EXPECT_EQ(g.getPair(tag, c), one);
            if (!one) continue;
            EXPECT_EQ(c, *t);
            EXPECT_EQ(g.getTVPairPointer(tag)->type(), TagValuePair::Char);
        }
    }
}

namespace {

// Texts of every shape a number field takes and of many it must refuse:
// the table above and a spread of digit, point and other bytes at lengths
// 1 to 10.
std::vector<std::string> numberTexts()
{
    std::vector<std::string> texts = {"0", "7", "40", "100", "101.25", "101.125", "0.1", "0.3", ".5", "5.", ".",
                                      "..", "1.2.3", "00000000", "99999999", "9999999.", ".9999999", "1234.5678",
                                      "12345678", "123456789", "-1", "+2", " 3", "4 ", "1e5", "12a", "1:2", "1/2",
                                      "\x80", "5\xb0", "0.00001", "000.0100"};
    const char bytes[] = "0123456789012345678901234567890123456789....-+e: /\x80\xff";
    uint64_t x = 0x9E3779B97F4A7C15u;
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x;
    };
    for (int i = 0; i < 20000; ++i) {
        std::string t(1 + next() % 10, '0');
        const bool digitsOnly = next() % 4 != 0;
        for (char& c : t) c = bytes[next() % (digitsOnly ? 40 : sizeof bytes - 1)];
        if (digitsOnly && next() % 2 == 0) t[next() % t.size()] = '.';
        texts.push_back(t);
    }
    return texts;
}

template <class T>
void expectWordReadsAsText(const std::string& t)
{
    using kre::fix::bin::InlineRead;
    // Any byte may follow a value in the copy of a text.
    char padded[32];
    std::memset(padded, '7', sizeof padded);
    std::memcpy(padded, t.data(), t.size());
    T word{}, text{};
    const bool byWord = InlineRead<T>::fromWord(padded, t.size(), word);
    const bool byText = InlineRead<T>::fromText(t.data(), t.size(), text);
    // Every short plain text is read as a word, to the same bits.
    if (t.size() <= 8) {
        EXPECT_EQ(byWord, byText);
    }
    if (byWord) {
        ASSERT_TRUE(byText);
        EXPECT_EQ(std::memcmp(&word, &text, sizeof word), 0) << word << " " << text;
    }
    // A read of a parsed text tries the short read, then the longer one:
    // the two together read what the word read does, to the same bits.
    T shortRead{}, longerRead{};
    const bool byShort = InlineRead<T>::fromShort(padded, t.size(), shortRead);
    const bool byLonger = !byShort && InlineRead<T>::fromLonger(padded, t.size(), longerRead);
    EXPECT_EQ(byShort || byLonger, byWord);
    if (byWord) {
        EXPECT_EQ(std::memcmp(byShort ? &shortRead : &longerRead, &word, sizeof word), 0);
    }
    // A kept field's length comes with its kind above: one that is no
    // longer a text (read as a number, or too long to store) is never read.
    for (const uint64_t kind : {1u, 2u, 6u, 21u}) {
        const uint64_t n = t.size() | kind << 32;
        EXPECT_FALSE(InlineRead<T>::fromShort(padded, n, shortRead)) << kind;
        EXPECT_FALSE(InlineRead<T>::fromLonger(padded, n, longerRead)) << kind;
    }
}

}

TEST(TagValueGroupTextReads, WordReadsAsThePlainReads)
{
    for (const std::string& t : numberTexts()) {
        SCOPED_TRACE(t);
        expectWordReadsAsText<double>(t);
        expectWordReadsAsText<int>(t);
        expectWordReadsAsText<unsigned int>(t);
        expectWordReadsAsText<long>(t);
        expectWordReadsAsText<char>(t);
    }
}

// The word read of a price against the plain read and the general
// conversion, bit for bit, whatever follows the text: every length up to 8 with the point first, inside,
// last and absent, leading and trailing zeros, one wrong byte in every
// place, and many random texts.
TEST(TagValueGroupTextReads, PriceWordReadsAsThePlainRead)
{
    using kre::fix::bin::InlineRead;
    std::vector<std::string> texts;
    for (size_t n = 1; n <= 8; ++n) {
        for (const char* digits : {"12345678", "00000000", "99999999", "00012300", "10000000", "00000001"}) {
            const std::string whole(digits, n);
            texts.push_back(whole);
            for (size_t point = 0; point < n; ++point) {
                std::string t = whole;
                t[point] = '.';
                texts.push_back(t);
                for (const char wrong : {'/', ':', '-', '+', ' ', 'e', '\x00', '\x80', '\xff', '.'}) {
                    for (size_t at = 0; at < n; ++at) {
                        if (at == point) continue;
                        std::string bad = t;
                        bad[at] = wrong;
                        texts.push_back(bad);
                    }
                }
            }
        }
    }
    uint64_t x = 0x2545F4914F6CDD1Du;
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x;
    };
    for (int i = 0; i < 200000; ++i) {
        std::string t(1 + next() % 8, '0');
        for (char& c : t) c = char('0' + next() % 10);
        if (next() % 4 != 0) t[next() % t.size()] = '.';
        if (next() % 8 == 0) t[next() % t.size()] = "./-+ e\x80"[next() % 7];
        texts.push_back(t);
    }
    // For each count of decimals, the price nearest a rounding boundary of
    // its quotient by the power of ten; then the largest ones.
    for (const char* t : {"0.1", ".07", ".043", ".0539", ".04547", ".023297", ".0074289", "9999.999", ".9999999"})
        texts.push_back(t);
    size_t read = 0;
    for (const std::string& t : texts) {
        for (const char after : {'7', '.', '\x00', '\x80', '\xff'}) {
            char padded[16];
            std::memset(padded, after, sizeof padded);
            std::memcpy(padded, t.data(), t.size());
            double word = -7, text = -7;
            const bool byWord = InlineRead<double>::fromWord(padded, t.size(), word);
            const bool byText = InlineRead<double>::fromText(t.data(), t.size(), text);
            ASSERT_EQ(byWord, byText) << t;
            // A read of a parsed text: the short read, then the longer one.
            double shortRead = -7, longerRead = -7;
            const bool byShort = InlineRead<double>::fromShort(padded, t.size(), shortRead);
            const bool byLonger = !byShort && InlineRead<double>::fromLonger(padded, t.size(), longerRead);
            ASSERT_EQ(byShort || byLonger, byWord) << t;
            if (!byWord) continue;
            ++read;
            ASSERT_EQ(std::memcmp(&word, &text, sizeof word), 0) << t << " " << word << " " << text;
            ASSERT_EQ(std::memcmp(byShort ? &shortRead : &longerRead, &word, sizeof word), 0) << t;
            if (after != '7') continue;
            double general = -7;
            ASSERT_TRUE(kre::utility::convertFromString<double>(t.data(), int(t.size()), general)) << t;
            ASSERT_EQ(std::memcmp(&word, &general, sizeof word), 0) << t << " " << word << " " << general;
        }
    }
    // Most of them are prices.
    EXPECT_GT(read, texts.size() * 2);
}

// A value read from a parsed text is the one the general conversion gives,
// and the same once the pairs are built.
TEST(TagValueGroupTextReads, ParsedTextsAsTheGeneralConversion)
{
    const std::vector<std::string> texts = numberTexts();
    for (size_t i = 0; i < texts.size(); i += 7) {
        const std::string& t = texts[i];
        SCOPED_TRACE(t);
        if (t.find('\x01') != std::string::npos || t.find('=') != std::string::npos) continue;
        const std::string text = "8=FIX.4.2\x01" "35=D\x01" "44=" + t + "\x01" "38=" + t + "\x01" "54=" + t + "\x01";
        TagValueGroup g;
        ASSERT_TRUE(g.setAsciiBuffer(text.data(), text.size(), '=', '\x01', false));
        double px = -7, expectedPx = -7;
        const bool pxOk = kre::utility::convertFromString<double>(t.data(), int(t.size()), expectedPx);
        int qty = -7, expectedQty = -7;
        const bool qtyOk = kre::utility::convertFromString<int>(t.data(), int(t.size()), expectedQty);
        char side = '?';
        ASSERT_EQ(g.getPair(44, px), pxOk);
        if (pxOk) {
            EXPECT_EQ(std::memcmp(&px, &expectedPx, sizeof px), 0) << px << " " << expectedPx;
        }
        ASSERT_EQ(g.getPair(38, qty), qtyOk);
        if (qtyOk) {
            EXPECT_EQ(qty, expectedQty);
        }
        ASSERT_EQ(g.getPair(54, side), t.size() == 1);
        if (t.size() == 1) {
            EXPECT_EQ(side, t[0]);
        }
        // Built: the values kept as read.
        double builtPx = -7;
        int builtQty = -7;
        ASSERT_GT(g.getTagsBuffLen(), 8u);
        EXPECT_EQ(g.getPair(44, builtPx), pxOk);
        if (pxOk) {
            EXPECT_EQ(std::memcmp(&builtPx, &expectedPx, sizeof px), 0);
        }
        EXPECT_EQ(g.getPair(38, builtQty), qtyOk);
        if (qtyOk) {
            EXPECT_EQ(builtQty, expectedQty);
        }
    }
}
