#include "TextTestUtil.h"

#include <ZV/fixMessage/fixBinMessage/RepeatingGroup.h>
#include <ZV/fixMessage/fixBinMessage/TagValueGroup.h>
#include <fix/ZVFixGroupMetaData.h>

#include <gtest/gtest.h>

#include <ZV/utility/core/StringConverter.h>

#include <limits>
#include <string>

using kre::fix::bin::RepeatingGroupEntry;
using kre::fix::bin::RepeatingGroupEntryPtr;
using kre::fix::bin::TagValueGroup;
using kre::fix::bin::TagValuePair;
using namespace fixtexttest;

namespace {

[[maybe_unused]] const bool testGroups = registerTestGroups();

std::string text(const TagValueGroup& g) { return bars(g.asAsciiBuffer(SOH, false)); }

RepeatingGroupEntryPtr party(const char* id, int role)
{
    RepeatingGroupEntryPtr e(new RepeatingGroupEntry(448), QVExplicitInit());
    e->setPair(452, role);
    e->setPair(448, id);
    e->setPair(447, 'D');
    return e;
}

}

// With the default registration 35 has slot 3 and 11 slot 13; 5000 has none.
TEST(TextWrite, CommonSlotsInSlotOrderThenThePairSet)
{
    TagValueGroup g;
    g.setPair(5000, "x");
    g.setPair(11, "A");
    g.setPair(35, "D");
    EXPECT_EQ(text(g), "35=D|11=A|5000=x|");
    EXPECT_EQ(g.asString(), "35=D;11=A;5000=x;");
    TagValueGroup::OBuffer out;
    g.writeAscii(out, ':', ',', false, nullptr);
    EXPECT_EQ(out.asString(), "35:D,11:A,5000:x,");
}

TEST(TextWrite, OnlyTheCurrentLiveValue)
{
    TagValueGroup g;
    g.setPair(58, "first");
    g.setPair(58, "a much longer second text");
    g.setPair(38, 100);
    g.setPair(5000, "gone");
    g.eraseTag(5000);
    g.eraseTag(38);
    EXPECT_EQ(text(g), "58=a much longer second text|");
}

TEST(TextWrite, ValuesByType)
{
    const QVUuid uuid(true);
    struct Case {
        const char* name;
        void (*set)(TagValueGroup&, const QVUuid&);
        std::string expected;
    };
    const Case cases[] = {
        {"Double", [](TagValueGroup& g, const QVUuid&) { g.setPair(44, 12.5); }, "44=12.5|"},
        {"Float", [](TagValueGroup& g, const QVUuid&) { g.setPair(44, 0.25f); }, "44=0.25|"},
        {"Int32", [](TagValueGroup& g, const QVUuid&) { g.setPair(38, -5); }, "38=-5|"},
        {"Int32 of one digit", [](TagValueGroup& g, const QVUuid&) { g.setPair(38, 0); }, "38=0|"},
        {"Int32 of two digits, the most", [](TagValueGroup& g, const QVUuid&) { g.setPair(38, 99); }, "38=99|"},
        {"Int32 of three digits, the least", [](TagValueGroup& g, const QVUuid&) { g.setPair(38, 100); }, "38=100|"},
        {"Int64", [](TagValueGroup& g, const QVUuid&) { g.setPair(38, -5000000000L); }, "38=-5000000000|"},
        {"Char", [](TagValueGroup& g, const QVUuid&) { g.setPair(54, 'Y'); }, "54=Y|"},
        {"Uuid", [](TagValueGroup& g, const QVUuid& u) { g.setPair(10914, u); }, "10914=" + uuid.asString() + "|"},
        {"String", [](TagValueGroup& g, const QVUuid&) { g.setPair(58, std::string(300, 'z')); },
         "58=" + std::string(300, 'z') + "|"},
        {"large tag", [](TagValueGroup& g, const QVUuid&) { g.setPair(123456, "v"); }, "123456=v|"},
    };
    for (const Case& c : cases) {
        TagValueGroup g;
        c.set(g, uuid);
        EXPECT_EQ(text(g), c.expected) << c.name;
    }
    // Uuid texts follow the process-wide legacy switch.
    TagValueGroup g;
    g.setPair(10914, uuid);
    QVUuid::legacy_mode = true;
    const std::string legacy = text(g);
    QVUuid::legacy_mode = false;
    char b[32];
    EXPECT_EQ(legacy, "10914=" + std::string(b, uuid.asBase64String(b, true)) + "|");
}

TEST(TextWrite, LengthAndDataFieldsGoTogether)
{
    TagValueGroup g;
    g.setPair(96, "ab\x01" "cd");
    g.setPair(5000, "x");
    g.setPair(95, "5");
    g.setPair(355, "orphan"); // its length field 354 is absent
    const std::string t = text(g);
    const auto at = t.find("95=5|96=ab|cd|");
    EXPECT_NE(at, std::string::npos) << t;
    EXPECT_EQ(t.find("96="), t.rfind("96=")) << "written once: " << t;
    EXPECT_NE(t.find("355=orphan|"), std::string::npos) << t;
    EXPECT_EQ(t.size(), std::string("95=5|96=ab|cd|5000=x|355=orphan|").size());
}

TEST(TextWrite, Filter)
{
    TagValueGroup g;
    g.setPair(11, "A");
    g.setPair(35, "D");
    g.setPair(5000, "x");
    g.setPair(600, "y");
    const ZVFixContentTransfer::TagSet only11{11};
    g.setSerializableTags(&only11, false);
    EXPECT_EQ(text(g), "11=A|");
    g.setSerializableTags(&only11, true);
    EXPECT_EQ(text(g), "35=D|11=A|");
    const ZVFixContentTransfer::TagSet some{5000};
    g.setSerializableTags(&some, true);
    EXPECT_EQ(text(g), "35=D|11=A|5000=x|");
    g.setSerializableTags(nullptr, true);
    EXPECT_EQ(text(g), "35=D|11=A|5000=x|600=y|");
}

TEST(TextWriteGroups, CountFirstWithAttributesLeading)
{
    TagValueGroup g;
    g.setPair(35, "8");
    g.setPair(11, "A");
    g.addEntryByNoTag(453, party("P1", 1));
    RepeatingGroupEntryPtr p2 = party("P2", 3);
    RepeatingGroupEntryPtr sub(new RepeatingGroupEntry(523), QVExplicitInit());
    sub->setPair(803, 2);
    sub->setPair(523, "S");
    p2->addEntryByNoTag(802, sub);
    g.addEntryByNoTag(453, p2);
    const std::string expected = "35=8|11=A|453=2|448=P1|447=D|452=1|448=P2|447=D|452=3|802=1|523=S|803=2|";
    EXPECT_EQ(text(g), expected);
    EXPECT_EQ(text(g), expected) << "a second pass writes the same";

    // The text reads back into the same groups.
    TagValueGroup back;
    ASSERT_TRUE(back.setAsciiBuffer(g.asAsciiBuffer(SOH, false), '=', SOH, true));
    EXPECT_EQ(text(back), expected);
}

TEST(TextWriteGroups, EntriesFirstWriteTheirCountAfter)
{
    TagValueGroup g;
    g.setPair(35, "UTXT");
    for (const char* v : {"a", "b"}) {
        RepeatingGroupEntryPtr e(new RepeatingGroupEntry(9002), QVExplicitInit());
        e->setPair(9002, v);
        g.addEntryByNoTag(9001, e);
    }
    EXPECT_EQ(text(g), "35=UTXT|9002=a|9002=b|9001=2|");
}

TEST(TextWriteGroups, WithoutTypeOrMetadataNoGroupIsWritten)
{
    TagValueGroup g;
    g.setPair(11, "A");
    g.addEntryByNoTag(453, party("P1", 1));
    EXPECT_EQ(text(g), "11=A|");
    // A group the metadata does not know is left out too.
    g.addEntryByNoTag(9999, party("P2", 2));
    TagValueGroup::OBuffer out;
    g.writeAscii(out, '=', SOH, false, ZVFixGroupMetaData::lookupImpl("8"));
    EXPECT_EQ(bars(out.asString()), "11=A|453=1|448=P1|447=D|452=1|");
}

// A filter of one pass must not cost a later pass any field: neither the
// marks of attributes kept out by the filter nor the entries' filter stick.
TEST(TextWriteGroups, FilteredPassesLeaveNothingBehind)
{
    TagValueGroup g;
    g.setPair(35, "8");
    g.setPair(11, "A");
    g.setPair(5000, "x");
    g.addEntryByNoTag(453, party("P1", 1));
    const std::string whole = "35=8|11=A|5000=x|453=1|448=P1|447=D|452=1|";
    ASSERT_EQ(text(g), whole);

    // Attributes and the count are not filtered; the rest of an entry is.
    const ZVFixContentTransfer::TagSet only11{11};
    g.setSerializableTags(&only11, false);
    EXPECT_EQ(text(g), "11=A|453=1|448=P1|447=D|452=1|");
    EXPECT_EQ(text(g), "11=A|453=1|448=P1|447=D|452=1|") << "the same on a second filtered pass";
    g.setSerializableTags(nullptr, true);
    EXPECT_EQ(text(g), whole);
}

// ---------------------------------------------------------------- debug dump

TEST(TextDebugDump, EmptyGroup)
{
    const TagValueGroup g;
    EXPECT_EQ(g.asDebugBuffer(), "{Version: 1.2; Lengths of internal buffers: 8.}");
}

TEST(TextDebugDump, PairsTypesErasedAndUnusedRoom)
{
    TagValueGroup g;
    g.setPair(11, "ABC");            // 3 + 4 bytes
    g.setPair(44, 1.5);              // 3 + 8
    g.setPair(58, "ABC");            // 3 + 4, then rewritten in place by one character
    g.setPair(58, "x");
    g.setPair(5000, "LONGTEXT");     // 4 + 9, then erased by a longer text
    g.setPair(5000, "LONGERTEXT!");  // 4 + 12
    EXPECT_EQ(g.asDebugBuffer(), "{Version: 1.2; Lengths of internal buffers: 62.}"
                                 "11=<String>ABC;44=<Double>1.5;58=<String>x[2];[tag5000,13];5000=<String>LONGERTEXT!;");
}

TEST(TextDebugDump, ExtraBuffersAndRepeatedTags)
{
    TagValueGroup g(false, 18, 11);
    g.setPair(11, "ABCDEF"); // 3 + 7: the main buffer is full
    g.setPair(38, 7);        // extra buffer
    g.setPair(54, 'B');
    EXPECT_EQ(g.asDebugBuffer(), "{Version: 1.2; Lengths of internal buffers: 18, 11.}"
                                 "11=<String>ABCDEF;38=<Int32>7;54=<Char>B;");
    // Every occurrence of a text tag shows its current value.
    TagValueGroup t;
    ASSERT_TRUE(t.setAsciiBufferLite(soh("44=1.5|44=2.5|"), '=', SOH));
    EXPECT_EQ(t.asDebugBuffer(), "{Version: 1.2; Lengths of internal buffers: 22.}44=<String>2.5;44=<String>2.5;");
}

TEST(TextDebugDump, LazyGroupShowsStoredPairs)
{
    TagValueGroup src;
    src.setPair(11, "A");
    src.setPair(5000, "xyz");
    TagValueGroup lazy(true, TagValueGroup::DEFAULT_RESERVED_BUFF_LEN, TagValueGroup::DEFAULT_NON_COMMON_TAGS_NUM);
    ASSERT_TRUE(lazy.setBinBuffer(src.asBinBuffer(), true, true));
    const std::string dump = lazy.asDebugBuffer();
    EXPECT_EQ(dump, "{Version: 1.2; Lengths of internal buffers: 21.}11=<String>A;5000=<String>xyz;");
    EXPECT_FALSE(lazy.isParsedNonCommonTags()) << "the dump does not parse";
}

// Every pair of the dump ends with ';': an erased pair is named by "tag",
// and a ';' inside a value is shown escaped.
TEST(TextDebugDump, ErasedPairsAndSemicolonsInValues)
{
    TagValueGroup g;
    g.setPair(58, "ABC");
    g.setPair(58, "ABCDEFG");
    g.setPair(5000, "a;b");
    EXPECT_EQ(g.asDebugBuffer(), "{Version: 1.2; Lengths of internal buffers: 34.}"
                                 "[tag58,7];58=<String>ABCDEFG;5000=<String>a\\x3Bb;");
}

// Doubles go out as the text conversion writes them, prices through their
// own form included: in a slot (44) and in the pair set (6 is not common).
TEST(TextWrite, DoublesAsTheTextConversion)
{
    const double values[] = {101.125, 101.25, 1.0, 0.5, -0.0, 0.0, -101.125, -1.0, -0.25, 1e15, 999999999999999.9,
                             1.0000000000000002, 123456.789, 1e-9, 1e300, -1e300,
                             std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
    for (double v : values) {
        for (int tag : {44, 6}) {
            TagValueGroup g;
            g.setPair(tag, v);
            EXPECT_EQ(g.asString(), std::to_string(tag) + "=" + kre::utility::convertToString<double>(v) + ";") << v;
        }
    }
}

// A slot value holding the pair delimiter is left out of FIX text, or
// escaped in a log text, between the slots around it, which the one pass
// over the slots still writes.
TEST(TextWrite, DelimitedSlotValueBetweenSlots)
{
    TagValueGroup g;
    g.setPair(11, "A");
    g.setPair(37, std::string("x") + SOH + "y");
    g.setPair(38, 100);
    g.setPair(54, '1');
    EXPECT_EQ(text(g), "38=100|54=1|11=A|");
    g.setPair(37, "x;y");
    EXPECT_EQ(g.asString(), "37=x\\x3By;38=100;54=1;11=A;");
}
