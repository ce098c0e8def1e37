#include "TextTestUtil.h"

#include <ZV/fixMessage/fixBinMessage/RepeatingGroup.h>
#include <ZV/fixMessage/fixBinMessage/TagValueGroup.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

using kre::fix::bin::RepeatingGroupEntryPtr;
using kre::fix::bin::TagValueGroup;
using kre::fix::bin::TagValuePair;
using namespace fixtexttest;

namespace {

[[maybe_unused]] const bool testGroups = registerTestGroups();

enum Parser { Lite = 1, Full = 2, Both = 3 };

struct ParseCase {
    const char* name;
    int parsers;
    std::string text; // '|' for SOH
    bool result;
    std::map<int, std::string> present;
    std::vector<int> absent;
};

// Every stored field is a String pair holding the text's bytes.
void checkFields(const TagValueGroup& g, const ParseCase& c, const char* parser)
{
    for (const auto& [tag, value] : c.present) {
        EXPECT_EQ(valueOf(g, tag), value) << c.name << " (" << parser << ") tag " << tag;
        const TagValuePair* d = g.getTVPairPointer(tag);
        if (d != nullptr) {
            EXPECT_EQ(d->type(), TagValuePair::String) << c.name << " tag " << tag;
        }
    }
    for (int tag : c.absent) EXPECT_EQ(valueOf(g, tag), "<absent>") << c.name << " (" << parser << ") tag " << tag;
}

const std::vector<ParseCase>& parseCases()
{
    static const std::vector<ParseCase> cases = {
        {"two fields", Both, "35=D|11=A1|", true, {{35, "D"}, {11, "A1"}}, {}},
        {"last field not closed", Both, "35=D|11=A1", false, {{35, "D"}}, {11}},
        {"empty value is skipped", Both, "35=D|58=|11=A1|", true, {{35, "D"}, {11, "A1"}}, {58}},
        {"empty field is skipped", Both, "35=D||11=A1|", true, {{35, "D"}, {11, "A1"}}, {}},
        {"empty tag stops", Both, "35=D|=X|11=A1|", false, {{35, "D"}}, {11}},
        {"field without tag delimiter", Both, "35=D|junk|11=A1|", false, {{35, "D"}, {11, "A1"}}, {}},
        {"tag that does not convert", Both, "3a=x|11=A1|", false, {{11, "A1"}}, {}},
        {"tag 0", Both, "0=x|11=A1|", false, {{11, "A1"}}, {}},
        // Zeros alone, of the lengths read as one word, are tag 0 too.
        {"tag 0 of five zeros", Both, "00000=x|11=A1|", false, {{11, "A1"}}, {}},
        {"tag 0 of eight zeros", Both, "00000000=x|11=A1|", false, {{11, "A1"}}, {}},
        // A zero byte is no digit, also where a tag met before has its digits.
        {"zero byte before a tag's digits", Both, std::string("35=D|\0" "35=X|11=A1|", 17), false,
         {{35, "D"}, {11, "A1"}}, {}},
        {"tag a binary pair cannot frame", Both, "16777217=x|11=A1|", false, {{11, "A1"}}, {1}},
        {"tag delimiter inside the value", Both, "58=a=b|", true, {{58, "a=b"}}, {}},
        {"checksum is never stored", Both, "10=123|35=D|", true, {{35, "D"}}, {10}},
        {"repeated tag: the last wins", Both, "44=1.5|44=2.5|", true, {{44, "2.5"}}, {}},
        {"large and non-common tags", Both, "100000=big|5000=x|", true, {{100000, "big"}, {5000, "x"}}, {}},
        {"empty input", Both, "", true, {}, {35}},
        {"only a pair delimiter", Both, "|", true, {}, {}},
        {"tag without value at the end", Both, "35=D|11=", false, {{35, "D"}}, {11}},
        {"value of one byte, raw", Both, "58= x |", true, {{58, " x "}}, {}},
        // The lite parse knows no data fields: the delimiter inside ends the field.
        {"lite: data field split", Lite, "95=3|96=a|b|11=X|", false, {{95, "3"}, {96, "a"}, {11, "X"}}, {}},
        {"data field holds the delimiter", Full, "95=3|96=a|b|11=X|", true, {{95, "3"}, {96, "a\x01" "b"}, {11, "X"}}, {}},
        {"data field holds the tag delimiter", Full, "354=4|355=1=2||", true, {{354, "4"}, {355, "1=2\x01"}}, {}},
        {"length 0", Full, "95=0|96=|11=X|", false, {}, {96, 11}},
        {"length with a non-digit", Full, "95=3x|96=abc|", false, {}, {96}},
        {"length without digits", Full, "95=|96=abc|", false, {}, {96}},
        {"data field without its length", Full, "96=abc|11=X|", false, {}, {96, 11}},
        {"data field of another length tag", Full, "95=3|89=abc|", false, {{95, "3"}}, {89}},
        {"data longer than the text", Full, "95=10|96=abc|", false, {{95, "10"}}, {96}},
        {"data not closed by the delimiter", Full, "95=2|96=abc|", false, {{95, "2"}}, {96}},
        {"length not followed by its data", Full, "95=3|11=X|", false, {{95, "3"}, {11, "X"}}, {}},
        {"length field at the end", Full, "11=X|95=3|", false, {{95, "3"}, {11, "X"}}, {}},
        {"two lengths in a row", Full, "95=3|93=3|89=abc|11=X|", false, {{93, "3"}, {89, "abc"}, {11, "X"}}, {}},
        {"length announcing more than the text", Full, "95=99999999999999999999|96=x|", false, {}, {95, 96}},
    };
    return cases;
}

}

// The flat parse under each of its codes, into fresh groups and into warm
// ones (the code a group's first parse runs is not the one of later parses).
class TextParse : public ::testing::TestWithParam<std::tuple<kre::fix::bin::TextParseCode, bool>> {
protected:
    void prepare(TagValueGroup& g) const
    {
        if (std::get<1>(GetParam())) warmUp(g);
    }

private:
    ScopedTextParseCode _code{std::get<0>(GetParam())};
};

INSTANTIATE_TEST_SUITE_P(Codes, TextParse,
                         ::testing::Combine(::testing::ValuesIn(AllTextParseCodes), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(nameOf(std::get<0>(info.param))) +
                                    (std::get<1>(info.param) ? "Warm" : "Fresh");
                         });

TEST_P(TextParse, Table)
{
    for (const ParseCase& c : parseCases()) {
        const std::string text = soh(c.text);
        if (c.parsers & Lite) {
            TagValueGroup g;
            prepare(g);
            EXPECT_EQ(g.setAsciiBufferLite(text, '=', SOH), c.result) << c.name << " (lite)";
            checkFields(g, c, "lite");
        }
        if (c.parsers & Full) {
            for (bool groups : {false, true}) {
                TagValueGroup g;
                prepare(g);
                EXPECT_EQ(g.setAsciiBuffer(text, '=', SOH, groups), c.result) << c.name << " (full)";
                checkFields(g, c, "full");
            }
        }
    }
}

TEST_P(TextParse, AnyDelimiters)
{
    for (bool lite : {true, false}) {
        TagValueGroup g;
        prepare(g);
        const std::string text = "35:D,11:A1,58:x:y,";
        EXPECT_TRUE(lite ? g.setAsciiBufferLite(text, ':', ',') : g.setAsciiBuffer(text, ':', ',', true)) << lite;
        EXPECT_EQ(valueOf(g, 35), "D");
        EXPECT_EQ(valueOf(g, 11), "A1");
        EXPECT_EQ(valueOf(g, 58), "x:y");
        // The operator's form of a tag list.
        EXPECT_TRUE(lite ? g.setAsciiBufferLite("44=1.5;38=100;", '=', ';')
                         : g.setAsciiBuffer("44=1.5;38=100;", '=', ';', false));
        double px = 0;
        ASSERT_TRUE(g.getPair(44, px));
        EXPECT_EQ(px, 1.5);
        EXPECT_EQ(valueOf(g, 35), "<absent>") << "the parse resets the group first";
    }
}

// Values and tags of every length the scan and the copy treat in their own
// way (digits read as scanned up to 8, 16 bytes scanned at a time, values
// moved in blocks of 4, 8 and 16), also with delimiters that are digits or
// one byte for both, which the digit-read tag must not take for its own.
TEST_P(TextParse, EveryValueAndTagLength)
{
    for (size_t n = 1; n <= 70; ++n) {
        std::string value;
        for (size_t i = 0; i < n; ++i) value += static_cast<char>('a' + i % 26);
        for (const char* tag : {"58", "1", "10916", "00000058", "000000058", "16777215", "16777216"}) {
            SCOPED_TRACE(std::to_string(n) + " " + tag);
            const bool storable = std::string(tag) != "16777216";
            for (bool lite : {true, false}) {
                TagValueGroup g;
                prepare(g);
                const std::string text = "35=D\x01" + std::string(tag) + "=" + value + "\x01";
                EXPECT_EQ(lite ? g.setAsciiBufferLite(text, '=', '\x01') : g.setAsciiBuffer(text, '=', '\x01', false),
                          storable);
                int t = 0;
                for (const char* c = tag; *c != 0; ++c) t = t * 10 + (*c - '0');
                if (storable) {
                    EXPECT_EQ(valueOf(g, t), value);
                }
                EXPECT_EQ(valueOf(g, 35), "D");
            }
        }
    }
    // A digit as tag delimiter: the tag text runs to the first 5.
    TagValueGroup g;
    prepare(g);
    EXPECT_TRUE(g.setAsciiBufferLite("3555D;1150A1;", '5', ';'));
    EXPECT_EQ(valueOf(g, 3), "55D");
    EXPECT_EQ(valueOf(g, 11), "0A1");
    // One byte for both delimiters: every field lacks its tag delimiter.
    EXPECT_FALSE(g.setAsciiBufferLite("35;D;", ';', ';'));
    EXPECT_EQ(valueOf(g, 35), "<absent>");
}

// A value of every length in the middle of a long text, where the scan
// tests 32 bytes at once and the pair is stored in the room the parse keeps
// in locals: the bytes of each pair and the counters come out as the
// general append makes them.
TEST_P(TextParse, ValuesInsideLongTextsMatchTheGeneralAppend)
{
    const std::string tail = "11=" + std::string(40, 'z') + "\x01";
    for (size_t n = 1; n <= 70; ++n) {
        std::string value;
        for (size_t i = 0; i < n; ++i) value += static_cast<char>('A' + i % 26);
        for (int tag : {58, 255, 256, 10916, 65535, 65536}) {
            SCOPED_TRACE(std::to_string(n) + " " + std::to_string(tag));
            const std::string text = "35=D\x01" + std::to_string(tag) + "=" + value + "\x01" + tail;
            for (bool lite : {true, false}) {
                TagValueGroup g;
                prepare(g);
                ASSERT_TRUE(lite ? g.setAsciiBufferLite(text, '=', SOH) : g.setAsciiBuffer(text, '=', SOH, false));
                EXPECT_EQ(valueOf(g, tag), value);
                EXPECT_EQ(valueOf(g, 11), std::string(40, 'z'));
                TagValueGroup built;
                built.setPair(35, "D");
                built.setPair(tag, value);
                built.setPair(11, std::string(40, 'z'));
                EXPECT_EQ(g.getTagsBuffLen(), built.getTagsBuffLen());
                EXPECT_EQ(g.getBuffSize(), g.getTagsBuffLen());
                EXPECT_EQ(std::string(g.getBuffer(), g.getBuffSize()),
                          std::string(built.getBuffer(), built.getBuffSize()));
                const TagValuePair* a = g.getTVPairPointer(tag);
                const TagValuePair* b = built.getTVPairPointer(tag);
                ASSERT_NE(a, nullptr);
                ASSERT_NE(b, nullptr);
                EXPECT_EQ(a->_offsetInMsgBuff, b->_offsetInMsgBuff);
                EXPECT_EQ(a->_header._capacity, b->_header._capacity);
                EXPECT_EQ(a->_header._size, b->_header._size);
                EXPECT_EQ(a->_header._tagSize, b->_header._tagSize);
                EXPECT_EQ(a->_header._capacitySize, b->_header._capacitySize);
                EXPECT_EQ(a->_header._bigCapacity, b->_header._bigCapacity);
                EXPECT_EQ(a->_header._valuep - g.getBuffer(), b->_header._valuep - built.getBuffer());
            }
        }
    }
}

// A main buffer that fills up during the parse: the fields after it go to
// extra buffers, and the message reads as if it were one buffer.
TEST_P(TextParse, MainBufferFillingUpDuringTheParse)
{
    std::string text = "35=D\x01";
    std::vector<std::pair<int, std::string>> fields;
    for (int i = 0; i < 60; ++i) fields.emplace_back(5000 + i, std::string(size_t(1 + i % 37), char('a' + i % 26)));
    for (const auto& [tag, value] : fields) text += std::to_string(tag) + "=" + value + "\x01";
    for (size_t reserve : {size_t(8), size_t(20), size_t(64), size_t(300), size_t(2048)}) {
        SCOPED_TRACE(reserve);
        TagValueGroup g(false, reserve, TagValueGroup::DEFAULT_NON_COMMON_TAGS_NUM);
        prepare(g);
        ASSERT_TRUE(g.setAsciiBufferLite(text, '=', SOH));
        size_t extra = 0;
        for (const auto& e : g.getExtraBuffers()) extra += e.second;
        EXPECT_EQ(g.getTagsBuffLen(), g.getBuffSize() + extra);
        EXPECT_LE(g.getBuffSize(), std::max(reserve, size_t(8)));
        EXPECT_EQ(valueOf(g, 35), "D");
        for (const auto& [tag, value] : fields) EXPECT_EQ(valueOf(g, tag), value) << tag;
        TagValueGroup back;
        ASSERT_TRUE(back.setBinBuffer(g.asBinBuffer(), true, true));
        for (const auto& [tag, value] : fields) EXPECT_EQ(valueOf(back, tag), value) << tag;
        // Parsed again into the same group, now with its extra buffers freed.
        ASSERT_TRUE(g.setAsciiBufferLite(text, '=', SOH));
        for (const auto& [tag, value] : fields) EXPECT_EQ(valueOf(g, tag), value) << tag;
    }
}

// Each occurrence appends a pair; the earlier one stays, unreferenced and live.
TEST_P(TextParse, RepeatedTagKeepsEveryPair)
{
    TagValueGroup g;
    prepare(g);
    ASSERT_TRUE(g.setAsciiBufferLite(soh("44=1.5|44=2.5|"), '=', SOH));
    // Two String pairs of 3 header and 4 value bytes each.
    EXPECT_EQ(g.getTagsBuffLen(), 8u + 7 + 7);
    EXPECT_EQ(static_cast<unsigned char>(g.getBuffer()[8]) & 0x1F, TagValuePair::String);
    EXPECT_EQ(std::string(g.getBuffer() + 8 + 4, 3), "1.5");
    const TagValuePair* d = g.getTVPairPointer(44);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->_offsetInMsgBuff, 15u);
    // The binary form of the parsed group reads back the last occurrence.
    TagValueGroup back;
    ASSERT_TRUE(back.setBinBuffer(g.asBinBuffer(), true, true));
    EXPECT_EQ(valueOf(back, 44), "2.5");
}

TEST_P(TextParse, LazyModeKeepsOnlyCommonTags)
{
    TagValueGroup g(true, TagValueGroup::DEFAULT_RESERVED_BUFF_LEN, TagValueGroup::DEFAULT_NON_COMMON_TAGS_NUM);
    prepare(g);
    const std::string text = soh("35=D|5000=x|100000=y|11=A|95=3|96=a|b|");
    for (bool lite : {true, false}) {
        const bool ok = lite ? g.setAsciiBufferLite(text, '=', SOH) : g.setAsciiBuffer(text, '=', SOH, false);
        EXPECT_EQ(ok, !lite) << "the lite parse knows no data fields";
        EXPECT_EQ(g.getPairSet().size(), 0u);
        EXPECT_EQ(valueOf(g, 35), "D");
        EXPECT_EQ(valueOf(g, 11), "A");
        // Dropped, not kept for a later parse.
        for (int tag : {5000, 100000, 95, 96}) EXPECT_EQ(valueOf(g, tag), "<absent>") << tag;
    }
}

TEST_P(TextParse, ReparseReplacesEverything)
{
    TagValueGroup g;
    prepare(g);
    ASSERT_TRUE(g.setAsciiBufferLite(soh("35=D|5000=x|11=A|"), '=', SOH));
    ASSERT_TRUE(g.setAsciiBufferLite(soh("38=100|"), '=', SOH));
    EXPECT_EQ(valueOf(g, 35), "<absent>");
    EXPECT_EQ(valueOf(g, 5000), "<absent>");
    EXPECT_EQ(valueOf(g, 38), "100");
    // A value too long for a pair is a soft fault: the rest is stored.
    const std::string huge = "58=" + std::string(70000, 'x') + "|11=A|";
    EXPECT_FALSE(g.setAsciiBufferLite(soh(huge), '=', SOH));
    EXPECT_EQ(valueOf(g, 58), "<absent>");
    EXPECT_EQ(valueOf(g, 11), "A");
}

// ---------------------------------------------------------------- repeating groups

namespace {

std::vector<RepeatingGroupEntryPtr> entriesOf(const TagValueGroup& g, int noTag)
{
    std::vector<RepeatingGroupEntryPtr> e;
    g.getEntriesByNoTag(noTag, e);
    return e;
}

}

// Parties of an execution report: the count first, entries restricted to
// their attributes, a nested group of party sub-identifiers.
TEST(TextParseGroups, CountFirstWithNestedGroup)
{
    TagValueGroup g;
    const std::string text =
        soh("35=8|11=A|453=2|448=P1|447=D|452=1|448=P2|447=D|452=3|802=1|523=S|803=2|55=IBM|");
    ASSERT_TRUE(g.setAsciiBuffer(text, '=', SOH, true));
    EXPECT_EQ(valueOf(g, 453), "<absent>") << "the count is not stored";
    EXPECT_EQ(valueOf(g, 448), "<absent>");
    EXPECT_EQ(valueOf(g, 55), "IBM") << "a tag outside the attributes ends the entry";
    const auto parties = entriesOf(g, 453);
    ASSERT_EQ(parties.size(), 2u);
    EXPECT_EQ(parties[0]->firstTag(), 448);
    EXPECT_EQ(valueOf(*parties[0], 448), "P1");
    EXPECT_EQ(valueOf(*parties[0], 452), "1");
    EXPECT_EQ(valueOf(*parties[1], 448), "P2");
    EXPECT_EQ(valueOf(*parties[1], 55), "<absent>");
    const auto subs = entriesOf(*parties[1], 802);
    ASSERT_EQ(subs.size(), 1u);
    EXPECT_EQ(valueOf(*subs[0], 523), "S");
    EXPECT_EQ(valueOf(*subs[0], 803), "2");
    EXPECT_TRUE(entriesOf(*parties[0], 802).empty());

    // Without groups the same text is flat: the last party wins.
    TagValueGroup flat;
    ASSERT_TRUE(flat.setAsciiBuffer(text, '=', SOH, false));
    EXPECT_EQ(valueOf(flat, 453), "2");
    EXPECT_EQ(valueOf(flat, 448), "P2");
    EXPECT_FALSE(flat.hasRepeatingGroups());
}

TEST(TextParseGroups, EntriesEndAtTheirFirstTagAnd7227)
{
    TagValueGroup g;
    ASSERT_TRUE(g.setAsciiBuffer(soh("35=UTST|9101=2|9102=a|58=x|9102=b|7227=Z|11=Y|"), '=', SOH, true));
    const auto e = entriesOf(g, 9101);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(valueOf(*e[0], 58), "x");
    EXPECT_EQ(valueOf(*e[1], 9102), "b");
    EXPECT_EQ(valueOf(*e[1], 7227), "<absent>");
    EXPECT_EQ(valueOf(g, 7227), "Z");
    EXPECT_EQ(valueOf(g, 11), "Y");
    EXPECT_EQ(valueOf(g, 58), "<absent>");
}

TEST(TextParseGroups, EntriesFirstThenTheirCount)
{
    TagValueGroup g;
    ASSERT_TRUE(g.setAsciiBuffer(soh("35=UTXT|9002=a|9003=1|9002=b|9001=2|11=X|"), '=', SOH, true));
    const auto e = entriesOf(g, 9001);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(valueOf(*e[0], 9003), "1");
    EXPECT_EQ(valueOf(*e[1], 9002), "b");
    EXPECT_EQ(valueOf(g, 9001), "<absent>");
    EXPECT_EQ(valueOf(g, 11), "X");
    // The text may end with the entries.
    TagValueGroup end;
    EXPECT_TRUE(end.setAsciiBuffer(soh("35=UTXT|9002=a|"), '=', SOH, true));
    EXPECT_EQ(entriesOf(end, 9001).size(), 1u);
}

TEST(TextParseGroups, Faults)
{
    struct Case {
        const char* name;
        std::string text;
        bool result;
        size_t entries; // under 453 or 9101
    };
    const Case cases[] = {
        {"count not followed by its group", "35=8|453=1|447=D|448=P|", false, 0},
        {"count at the end", "35=8|453=1|", false, 0},
        {"hard fault inside an entry", "35=8|453=1|448=P|=x|", false, 0},
        {"entry ends with the text", "35=8|453=1|448=P|447=D|", true, 1},
        // Soft faults inside entries keep the good fields and the entries.
        {"soft fault in an entry before another", "35=8|453=2|448=P1|junk|448=P2|55=X|", false, 2},
        {"soft fault in the last entry", "35=UTST|9101=1|9102=a|3x=1|9103=b|", false, 1},
        {"number of entries is not checked", "35=8|453=5|448=P1|448=P2|", true, 2},
    };
    for (const Case& c : cases) {
        TagValueGroup g;
        EXPECT_EQ(g.setAsciiBuffer(soh(c.text), '=', SOH, true), c.result) << c.name;
        EXPECT_EQ(entriesOf(g, 453).size() + entriesOf(g, 9101).size(), c.entries) << c.name;
    }
    TagValueGroup g;
    EXPECT_FALSE(g.setAsciiBuffer(soh("35=UTXT|9002=a|9x=1|"), '=', SOH, true)) << "bad tag after the entries";
    ASSERT_FALSE(g.setAsciiBuffer(soh("35=UTST|9101=1|9102=a|3x=1|9103=b|"), '=', SOH, true));
    const auto e = entriesOf(g, 9101);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(valueOf(*e[0], 9103), "b");
}

TEST(TextParseGroups, TypesWithoutGroupsParseFlat)
{
    TagValueGroup g;
    // Heartbeat has no groups; 453 is then an ordinary field.
    ASSERT_TRUE(g.setAsciiBuffer(soh("35=0|453=1|448=P|"), '=', SOH, true));
    EXPECT_EQ(valueOf(g, 453), "1");
    EXPECT_FALSE(g.hasRepeatingGroups());
    // No 35 at all.
    ASSERT_TRUE(g.setAsciiBuffer(soh("453=1|448=P|"), '=', SOH, true));
    EXPECT_EQ(valueOf(g, 448), "P");
}
