// Texts that enter and leave the system: what a text parse accepts must be
// written so that the same parse reads it back field for field, and no value
// may come out as more fields than it is.
#include "ChildTestUtil.h"
#include "TextRoundTrip.h"
#include "TextTestUtil.h"

#include <ZV/fixMessage/fixBinMessage/CommonTags.h>
#include <ZV/fixMessage/fixBinMessage/Message.h>
#include <ZV/fixMessage/fixBinMessage/RepeatingGroup.h>
#include <fix/ZVFixGroupMetaData.h>
#include <toolkit/QVLog.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kre::fix::bin::CommonTags;
using kre::fix::bin::Message;
using kre::fix::bin::RepeatingGroupEntry;
using kre::fix::bin::RepeatingGroupEntryPtr;
using kre::fix::bin::TagValueGroup;
using namespace fixtexttest;

namespace {

[[maybe_unused]] const bool testGroups = registerTestGroups();

size_t entriesOf(const TagValueGroup& g, int noTag)
{
    TagValueGroup::RepeatingGroupEntries e;
    return g.getEntriesByNoTag(noTag, e) ? e.size() : 0;
}

struct RoundTripCase {
    const char* name;
    std::string text; // '|' for SOH
    std::vector<TextParse> parses;
    bool parses_;
    int noTag;      // a group whose entries are counted, 0 for none
    size_t entries; // under noTag
};

const std::vector<RoundTripCase>& roundTripCases()
{
    const std::vector<TextParse> groups = {TextParse::Groups, TextParse::LazyGroups};
    const std::vector<TextParse> flat = {TextParse::Lite, TextParse::Full, TextParse::LazyLite, TextParse::LazyFull};
    const std::vector<TextParse> all(std::begin(AllTextParses), std::end(AllTextParses));
    const std::vector<TextParse> withData = {TextParse::Full, TextParse::Groups, TextParse::LazyFull,
                                             TextParse::LazyGroups};
    static const std::vector<RoundTripCase> cases = {
        // One MsgType names the layout that both the parse and the writer use.
        {"two MsgType fields", "35=8|453=1|448=P|35=B|", groups, false, 453, 0},
        {"two MsgType fields, the same value", "35=8|11=A|35=8|", groups, false, 0, 0},
        {"MsgType with a leading zero", "035=8|453=1|448=P|", groups, true, 453, 1},
        {"MsgType with a leading zero, count at the end", "035=8|453=1|", groups, false, 0, 0},
        // RawData holds the five bytes |35=8: not a MsgType field.
        {"35= inside a data field", "95=5|96=|35=8|453=1|448=P|35=B|", groups, true, 453, 0},
        {"35= inside a data field, flat parses", "95=5|96=|35=8|453=1|448=P|35=B|", flat, true, 0, 0},
        {"MsgType inside a group entry", "9101=1|9102=a|35=UTST|", groups, false, 9101, 1},
        {"an empty MsgType is no MsgType", "35=|35=8|453=1|448=P|", groups, true, 453, 1},
        // An entry starts with its first tag, or the parse fails.
        {"entry whose first tag is empty", "35=8|453=1|448=|447=D|", groups, false, 453, 0},
        // A later empty first field is an empty field like any other.
        {"second entry whose first tag is empty", "35=8|453=2|448=P|448=|447=D|", groups, true, 453, 1},
        {"entries first, the first tag empty", "35=UTXT|9002=|9003=1|", groups, true, 9001, 0},
        // Entries of a lazy group keep every tag, their first tag included.
        {"lazy group with a party", "35=D|453=1|448=P|", groups, true, 453, 1},
        {"lazy group with a nested group", "35=8|453=1|448=P|447=D|802=1|523=S|803=2|", groups, true, 453, 1},
        // Values as received, whatever escapes they look like.
        {"escape texts stay texts", "35=D|60=\\x01|54=\\x31|58=a\\|", all, true, 0, 0},
        {"data field holding SOH", "35=D|11=A|95=3|96=a|b|58=x|", {TextParse::Full, TextParse::Groups}, true, 0, 0},
        {"News entry with encoded text holding SOH", "35=B|33=1|58=t|354=3|355=a|b|", groups, true, 33, 1},
        // Found by the fuzz target of the text parse before these mends.
        {"fuzz: lazy entry of a market data increment", "35=X|268=1|279=0|269=0|55=IBM|270=1.5|", groups, true, 268, 1},
        {"fuzz: MsgType between two entries", "35=6|11=A|453=2|448=P1|35=8||452=1|448=P2|", groups, false, 0, 0},
        {"fuzz: second MsgType of a type without groups", "35=W|5=0|35=U|52=20130305-1=1.5|271=100|", groups, false,
         0, 0},
        // A tag of zeros alone is no tag: its pair would be written neither
        // as text nor readably as binary.
        {"tag of five zeros", "|00000=2|", all, false, 0, 0},
        // A letter before a length tag leaves the data field without its length.
        {"letter before a length tag", "I95=5|96=a|10||", all, false, 0, 0},
        // The data field's five bytes run across what looks like a field.
        {"data field across a field", "|95=5|96=a|10||", withData, true, 0, 0},
    };
    return cases;
}

}

// Under every code of the flat parse.
TEST(TextRoundTrip, Table)
{
    for (kre::fix::bin::TextParseCode code : AllTextParseCodes) {
        SCOPED_TRACE(nameOf(code));
        const ScopedTextParseCode use(code);
        for (const RoundTripCase& c : roundTripCases()) {
            const std::string text = soh(c.text);
            for (TextParse p : c.parses) {
                const RoundTrip r = roundTrip(text, p);
                EXPECT_EQ(r.parsed, c.parses_) << c.name << " (" << nameOf(p) << ")";
                if (!r.parsed) continue;
                EXPECT_EQ(r.fault, "") << c.name << " (" << nameOf(p) << "): " << bars(r.written);
                if (c.noTag != 0) {
                    EXPECT_EQ(entriesOf(*r.group, c.noTag), c.entries) << c.name << " (" << nameOf(p) << ")";
                }
            }
        }
    }
}

TEST(TextRoundTrip, MsgTypeOutsideDataFields)
{
    Message m;
    ASSERT_TRUE(m.setAsciiBuffer(soh("95=5|96=|35=8|453=1|448=P|35=B|"), '=', SOH, true));
    EXPECT_EQ(m.msgType(), ZVFixMessageType::News);
    EXPECT_EQ(valueOf(m, 96), "\x01" "35=8");
    EXPECT_EQ(valueOf(m, 453), "1") << "News has no party group";
    // The pair set's order; the data field right behind its length.
    const std::string t = bars(m.asAsciiBuffer(SOH, false));
    EXPECT_EQ(t.size(), std::string("35=B|95=5|96=|35=8|453=1|448=P|10=000|").size()) << t;
    EXPECT_EQ(t.rfind("35=B|", 0), 0u) << t;
    for (const char* field : {"|95=5|96=|35=8|", "|453=1|", "|448=P|"}) EXPECT_NE(t.find(field), std::string::npos) << t;
}

TEST(TextRoundTrip, LazyEntriesKeepTheirFirstTag)
{
    TagValueGroup g(true, TagValueGroup::DEFAULT_RESERVED_BUFF_LEN, TagValueGroup::DEFAULT_NON_COMMON_TAGS_NUM);
    ASSERT_TRUE(g.setAsciiBuffer(soh("35=D|453=1|448=P|5000=x|"), '=', SOH, true));
    EXPECT_EQ(bars(g.asAsciiBuffer(SOH, false)), "35=D|453=1|448=P|");
    EXPECT_EQ(valueOf(g, 5000), "<absent>") << "the lazy rule holds for the group itself";
}

// A received text is read as a char byte for byte; escapes belong to
// configuration texts.
TEST(TextRoundTrip, CharReadsTakeTheReceivedByte)
{
    struct Case {
        int tag;
        const char* text;
        bool reads;
        char value;
    };
    const Case cases[] = {
        {60, "\\x01", false, 0}, {54, "\\x31", false, 0}, {54, "\\n", false, 0}, {54, "\\061", false, 0},
        {54, "1", true, '1'},    {54, "\\", true, '\\'},  {54, "12", false, 0},
    };
    for (const Case& c : cases) {
        Message m;
        const std::string field = std::to_string(c.tag) + "=" + c.text + "|";
        ASSERT_TRUE(m.setAsciiBuffer(soh("35=D|" + field), '=', SOH, true)) << field;
        char v = '?';
        EXPECT_EQ(m.getPair(c.tag, v), c.reads) << field;
        EXPECT_EQ(v, c.reads ? c.value : '?') << field;
        // Read or not, the field goes out as it came in.
        EXPECT_EQ(bars(m.asAsciiBuffer(SOH, false)), "35=D|" + field + "10=000|") << field;
    }
}

// Outside data fields framed by their length, a value holding the pair
// delimiter is left out of FIX text and shown escaped in the other forms.
TEST(TextRoundTrip, ValuesHoldingThePairDelimiter)
{
    struct Case {
        const char* name;
        void (*set)(TagValueGroup&);
        std::string fixText; // '|' for SOH
        std::string logText;
        int refusedTag; // named by the one Error of the FIX text, 0 for none
    };
    const Case cases[] = {
        {"ClOrdID holding SOH", [](TagValueGroup& g) { g.setPair(11, "x\x01" "35=8"); }, "35=8|", "35=8;11=x\x01" "35=8;", 11},
        {"text holding ;", [](TagValueGroup& g) { g.setPair(58, "a;b"); }, "35=8|58=a;b|", "35=8;58=a\\x3Bb;", 0},
        {"char SOH", [](TagValueGroup& g) { g.setPair(60, '\x01'); }, "35=8|", "35=8;60=\x01;", 60},
        {"non-common tag holding SOH", [](TagValueGroup& g) { g.setPair(5000, "\x01"); }, "35=8|", "35=8;5000=\x01;", 5000},
        {"data field framed by its length",
         [](TagValueGroup& g) {
             g.setPair(95, "3");
             g.setPair(96, "a\x01;");
         },
         "35=8|95=3|96=a|;|", "35=8;95=3;96=a\x01;;", 0},
        {"data field with a length that is not its own",
         [](TagValueGroup& g) {
             g.setPair(95, "1");
             g.setPair(96, "a\x01" "35=D");
         },
         "35=8|95=1|", "35=8;95=1;96=a\x01" "35=D;", 96},
        {"non-common tag holding SOH beside a data field",
         [](TagValueGroup& g) {
             g.setPair(5000, "\x01");
             g.setPair(95, "3");
             g.setPair(96, "a\x01;");
         },
         "35=8|95=3|96=a|;|", "35=8;5000=\x01;95=3;96=a\x01;;", 5000},
        {"data field without its length", [](TagValueGroup& g) { g.setPair(96, "a\x01"); }, "35=8|", "35=8;96=a\x01;", 96},
        {"data field framed by a number",
         [](TagValueGroup& g) {
             g.setPair(95, 2);
             g.setPair(96, "\x01\x01");
         },
         "35=8|95=2|96=|||", "35=8;95=2;96=\x01\x01;", 0},
    };
    for (const Case& c : cases) {
        TagValueGroup g;
        g.setPair(35, "8");
        c.set(g);
        QVScopedLogCapture capture(QVLog::Warning);
        EXPECT_EQ(bars(g.asAsciiBuffer(SOH, false)), c.fixText) << c.name;
        const auto records = capture.records();
        if (c.refusedTag == 0) {
            EXPECT_TRUE(records.empty()) << c.name;
        } else {
            ASSERT_EQ(records.size(), 1u) << c.name;
            EXPECT_EQ(records[0].priority, QVLog::Error) << c.name;
            EXPECT_NE(records[0].text.find("(" + std::to_string(c.refusedTag) + ")"), std::string::npos)
                << c.name << ": " << records[0].text;
        }
        capture.clear();
        EXPECT_EQ(g.asString(), c.logText) << c.name;
        EXPECT_TRUE(capture.records().empty()) << c.name << ": the log form refuses nothing";
    }
}

// An application may give length and data tags slots: each goes out with
// its partner, length first and the data whole, and a lazy group keeps one
// of them only beside the other.
TEST(TextRoundTrip, LengthAndDataTagsInSlots)
{
    const std::vector<std::vector<int>> lists = {{95}, {96}, {95, 96}, {96, 95}};
    for (const std::vector<int>& list : lists) {
        SCOPED_TRACE(std::to_string(list.front()) + (list.size() > 1 ? " first of two" : " alone"));
        bfixtest::inChild([&list] {
            std::string f;
            REQUIRE(CommonTags::registerApplicationCommonTags(list.data(), list.size()));
            for (kre::fix::bin::TextParseCode code : AllTextParseCodes) {
                const ScopedTextParseCode use(code);
                for (const char* text : {"|95=5|96=a|10||", "35=8|95=3|96=abc|11=X|", "35=8|95=3|96=a|;|"}) {
                    for (TextParse p : AllTextParses) {
                        const RoundTrip r = roundTrip(soh(text), p);
                        if (p != TextParse::Lite && p != TextParse::LazyLite && !r.parsed)
                            f += std::string(nameOf(code)) + " " + nameOf(p) + " refused " + text + "\n";
                        if (r.parsed && !r.fault.empty())
                            f += std::string(nameOf(code)) + " " + nameOf(p) + " " + text + ": " + r.fault +
                                 ", written " + bars(r.written) + "\n";
                    }
                }
            }
            const bool both = list.size() == 2;
            const std::string order = soh("35=8|95=3|96=abc|11=X|");
            for (TextParse p : {TextParse::LazyFull, TextParse::LazyGroups}) {
                const auto lazy = groupFor(p);
                REQUIRE(parseText(*lazy, order.data(), order.size(), p, '=', SOH));
                REQUIRE(valueOf(*lazy, 95) == (both ? "3" : "<absent>"));
                REQUIRE(valueOf(*lazy, 96) == (both ? "abc" : "<absent>"));
            }
            Message m;
            m.setPair(35, "8");
            m.setPair(96, "a\x01;");
            m.setPair(95, "3");
            REQUIRE(bars(m.asAsciiBuffer(SOH, false)) == "35=8|95=3|96=a|;|10=000|");
            return f;
        });
    }
}

// A ClOrdID that a client chose, copied into a report, forges no fields.
TEST(TextRoundTrip, CopiedClOrdIDForgesNoFields)
{
    Message order;
    ASSERT_TRUE(order.setAsciiBuffer(soh("35=D|11=x|"), '=', SOH, true));
    order.setPair(11, "x\x01" "35=8\x01" "39=2");
    Message report;
    report.setPair(35, "8");
    ASSERT_TRUE(order.copyTag(report, 11, true));
    QVScopedLogCapture capture(QVLog::Error);
    const std::string text = report.asAsciiBuffer(SOH, false);
    EXPECT_EQ(bars(text), "35=8|10=000|");
    EXPECT_EQ(capture.size(), 1u);
    Message back;
    ASSERT_TRUE(back.setAsciiBuffer(text, '=', SOH, true));
    EXPECT_EQ(valueOf(back, 39), "<absent>");
}

// In a group entry the attribute list puts a length field before its data
// field; the data keeps its bytes there too.
TEST(TextRoundTrip, DataFieldAmongEntryAttributes)
{
    Message m;
    m.setPair(35, "B");
    RepeatingGroupEntryPtr e(new RepeatingGroupEntry(58), QVExplicitInit());
    e->setPair(355, "x\x01y");
    e->setPair(58, "t");
    e->setPair(354, "3");
    m.addEntryByNoTag(33, e);
    const std::string text = m.asAsciiBuffer(SOH, false);
    EXPECT_EQ(bars(text), "35=B|33=1|58=t|354=3|355=x|y|10=000|");
    const RoundTrip r = roundTrip(text, TextParse::Groups);
    ASSERT_TRUE(r.parsed);
    EXPECT_EQ(r.fault, "");
}
