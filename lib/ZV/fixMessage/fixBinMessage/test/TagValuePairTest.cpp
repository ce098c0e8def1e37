#include <memory>
#include <cstring>
#include "BinTestUtil.h"

#include <ZV/fixMessage/fixBinMessage/TagValuePair.h>

#include <gtest/gtest.h>

#include <vector>

using kre::fix::bin::TagValueGroup;
using kre::fix::bin::TagValuePair;
using namespace bfixtest;

TEST(BinFixPrefix, BytesAndRecognition)
{
    char b[8];
    TagValueGroup::writeMagicAndVersion(b);
    EXPECT_EQ(std::string(b, 8), prefix());

    // A 7-byte view must not be read at all: give it a pointer ASan would catch.
    std::vector<char> seven(prefix().begin(), prefix().begin() + 7);
    EXPECT_FALSE(TagValueGroup::isCompatible(seven.data(), seven.size()));
    EXPECT_TRUE(TagValueGroup::isCompatible(prefix().data(), 8));

    std::string oldVersion = prefix();
    oldVersion[4] = 0x01; // 0x00010001
    EXPECT_FALSE(TagValueGroup::isCompatible(oldVersion.data(), oldVersion.size()));
    EXPECT_EQ(TagValueGroup::getEncoding(oldVersion), TagValueGroup::Binary);
    EXPECT_EQ(TagValueGroup::getEncoding(std::string("8=FIX.4.2\x01")), TagValueGroup::ASCII);

    // Shorter than the magic: text, read no further than its length (a
    // heap copy, so that AddressSanitizer sees a read past it).
    for (size_t n = 0; n < 4; ++n) {
        std::unique_ptr<char[]> shortBuffer(new char[n == 0 ? 1 : n]);
        std::memcpy(shortBuffer.get(), prefix().data(), n);
        EXPECT_EQ(TagValueGroup::getEncoding(shortBuffer.get(), n), TagValueGroup::ASCII) << n << " bytes";
    }
}

TEST(BinFixPairHeader, TagSizes)
{
    struct Case { int tag; int size; };
    for (const Case c : {Case{1, 1}, Case{255, 1}, Case{256, 2}, Case{65535, 2}, Case{65536, 3}, Case{16777215, 3}}) {
        EXPECT_EQ(TagValuePair::Header::getTagSize(c.tag), c.size) << c.tag;
        EXPECT_EQ(TagValuePair::Header::getHeaderSize(c.tag, false), 2 + c.size) << c.tag;
        EXPECT_EQ(TagValuePair::Header::getHeaderSize(c.tag, true), 3 + c.size) << c.tag;
    }
}

TEST(BinFixPairHeader, WriteAndDecodeRoundTrip)
{
    struct Case { int tag; TagValuePair::ValueType type; size_t capacity; std::string header; };
    const Case cases[] = {
        {58, TagValuePair::String, 3, bytes({0x2A, 0x03, 0x3A})},
        {10000, TagValuePair::Int32, 4, bytes({0x4C, 0x04, 0x10, 0x27})},
        {70000, TagValuePair::Double, 8, bytes({0x6E, 0x08, 0x70, 0x11, 0x01})},
        {58, TagValuePair::String, 257, bytes({0xAA, 0x01, 0x01, 0x3A})},
    };
    for (const Case& c : cases) {
        TagValuePair::Header h{};
        h.init(c.tag, c.type, c.capacity);
        std::vector<char> buf(c.header.size() + c.capacity, 0);
        if (c.type == TagValuePair::String) buf[c.header.size()] = 0; // empty text fits any capacity
        EXPECT_EQ(h.write(buf.data()), c.header.size());
        EXPECT_EQ(h._valuep, buf.data() + c.header.size());
        EXPECT_EQ(hex(std::string(buf.data(), c.header.size())), hex(c.header)) << c.tag;

        TagValuePair d;
        EXPECT_EQ(d.setBuffOffset(buf.data(), 40), c.tag);
        EXPECT_EQ(d._header._capacity, c.capacity);
        EXPECT_EQ(d._header._type, c.type);
        EXPECT_EQ(d._header._size, c.header.size());
        EXPECT_EQ(d._offsetInMsgBuff, 40u);

        TagValuePair::Header checked{};
        EXPECT_EQ(TagValuePair::decodeHeader(buf.data(), buf.data() + buf.size(), checked), TagValuePair::Ok);
        EXPECT_EQ(checked._tag, c.tag);
        EXPECT_EQ(checked._valuep, h._valuep);
    }
}

// Each pair is the whole of an exactly sized heap block, so a read past its
// end shows under AddressSanitizer.
TEST(BinFixPairHeader, MalformedPairsAreRefused)
{
    struct Case { const char* name; std::string pair; TagValuePair::DecodeResult expected; };
    const Case cases[] = {
        {"indicator only", bytes({0x2A}), TagValuePair::HeaderPastEnd},
        {"tag size 0", bytes({0x0A, 0x03, 0x3A, 0x02, 'A', 'B'}), TagValuePair::NoTagSize},
        {"big capacity cut", bytes({0xAA, 0x03}), TagValuePair::HeaderPastEnd},
        {"tag bytes cut", bytes({0x6A, 0x01, 0x3A, 0x00}), TagValuePair::HeaderPastEnd},
        {"tag 0", bytes({0x2B, 0x01, 0x00, 'x'}), TagValuePair::NoTag},
        {"capacity past end", bytes({0x2A, 0x05, 0x3A, 0x02, 'A', 'B'}), TagValuePair::ValuePastEnd},
        {"big capacity past end", bytes({0xAA, 0x00, 0x01, 0x3A, 0x02, 0x00, 'A'}), TagValuePair::ValuePastEnd},
        {"text longer than capacity", bytes({0x2A, 0x03, 0x3A, 0x05, 'A', 'B'}), TagValuePair::StringPastCapacity},
        {"string without room for its prefix", bytes({0x2A, 0x00, 0x3A}), TagValuePair::StringPastCapacity},
        {"big string prefix past capacity", bytes({0xAA, 0x03, 0x00, 0x3A, 0x05, 0x00, 'A'}),
         TagValuePair::StringPastCapacity},
        {"int32 in 2 bytes", bytes({0x2C, 0x02, 0x26, 1, 2}), TagValuePair::ValueWiderThanCapacity},
        {"uuid in 8 bytes", bytes({0x30, 0x08, 0x26, 1, 2, 3, 4, 5, 6, 7, 8}), TagValuePair::ValueWiderThanCapacity},
    };
    for (const Case& c : cases) {
        std::unique_ptr<char[]> block(new char[c.pair.size()]);
        std::memcpy(block.get(), c.pair.data(), c.pair.size());
        TagValuePair::Header h{};
        h._tag = -7;
        EXPECT_EQ(TagValuePair::decodeHeader(block.get(), block.get() + c.pair.size(), h), c.expected) << c.name;
        EXPECT_EQ(h._tag, -7) << c.name << ": a refused header leaves the descriptor alone";
    }
}

TEST(BinFixValueTypes, Names)
{
    EXPECT_EQ(TagValuePair::getValueTypeString(31), "Invalid");
    struct Case { int code; const char* name; };
    for (const Case c : {Case{0, "Undefined"}, Case{1, "RepeatingGroup"}, Case{2, "RepeatingGroupEntry"},
                         Case{5, "Undefined"}, Case{10, "String"}, Case{11, "Char"}, Case{12, "Int32"},
                         Case{13, "Float"}, Case{14, "Double"}, Case{15, "Int64"}, Case{16, "Uuid"},
                         Case{17, "Undefined"}, Case{40, "Undefined"}, Case{-1, "Undefined"}}) {
        EXPECT_EQ(TagValuePair::getValueTypeString(c.code), c.name) << c.code;
        if (std::string(c.name) != "Undefined") {
            EXPECT_EQ(TagValuePair::getValueTypeEnum(c.name), c.code);
        }
    }
    EXPECT_EQ(TagValuePair::getValueTypeEnum("Invalid"), 31);
    EXPECT_EQ(TagValuePair::getValueTypeEnum("int32"), 0);
    EXPECT_EQ(TagValuePair::getValueTypeEnum(""), 0);
}

// The inline decode of a pair with a 1-byte capacity field takes a pair only
// when the full decode finds it sound, and then gives the same header: every
// indicator, capacities 0 to 20, a zero and a nonzero tag, a text length at
// and past its room, and each length of buffer up to the whole pair.
TEST(TagValuePairDecode, ShortFormAgreesWithTheFullDecode)
{
    size_t taken = 0;
    for (unsigned ind = 0; ind < 256; ++ind)
        for (unsigned cap = 0; cap <= 20; ++cap)
            for (unsigned char tagByte : {0, 7})
                for (unsigned char first : {0, 3, 19, 25}) {
                    std::vector<char> buf(1 + 2 + 3 + cap, '\0');
                    buf[0] = static_cast<char>(ind);
                    buf[1] = static_cast<char>(cap);
                    buf[2] = static_cast<char>(tagByte);
                    const size_t header = 2 + ((ind >> 5) & 3);
                    if (header < buf.size()) buf[header] = static_cast<char>(first);
                    for (size_t n = 0; n <= buf.size(); ++n) {
                        TagValuePair::Header fast{}, full{};
                        const bool inlineOk = TagValuePair::decodeShortHeader(buf.data(), buf.data() + n, fast);
                        const bool fullOk =
                            TagValuePair::decodeHeader(buf.data(), buf.data() + n, full) == TagValuePair::Ok;
                        if (!inlineOk) continue;
                        ++taken;
                        SCOPED_TRACE(::testing::Message() << "ind " << ind << " cap " << cap << " tag byte "
                                                          << int(tagByte) << " first " << int(first) << " n " << n);
                        ASSERT_TRUE(fullOk);
                        EXPECT_EQ(fast._bigCapacity, full._bigCapacity);
                        EXPECT_EQ(fast._capacitySize, full._capacitySize);
                        EXPECT_EQ(fast._tagSize, full._tagSize);
                        EXPECT_EQ(fast._size, full._size);
                        EXPECT_EQ(fast._type, full._type);
                        EXPECT_EQ(fast._capacity, full._capacity);
                        EXPECT_EQ(fast._tag, full._tag);
                        EXPECT_EQ(fast._valuep, full._valuep);
                    }
                }
    EXPECT_GT(taken, 10000u);
}
