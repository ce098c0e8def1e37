// A flat text parse keeps the fields and builds the pairs on first need;
// reads of a tag's text or plain number are answered from the kept fields.
// Whatever runs after the parse, the group must end up exactly as when its
// pairs are built at once: for a table of texts and of operation sequences,
// one group is made to build its pairs right after the parse, another runs
// the operations on the kept fields, and everything observable is compared.
#include "TextTestUtil.h"

#include <ZV/fixMessage/fixBinMessage/CommonTags.h>
#include <ZV/fixMessage/fixBinMessage/Message.h>
#include <ZV/fixMessage/fixBinMessage/TagValueGroup.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using fixtexttest::bars;
using fixtexttest::soh;
using kre::fix::bin::Message;
using kre::fix::bin::TagValueBuffer;
using kre::fix::bin::TagValueGroup;
using kre::fix::bin::TagValuePair;

// The buffer a pair lies in and its place there.
std::string where(const TagValueGroup& g, const TagValuePair& p)
{
    if (!p.hasValue()) return "-";
    const char* h = p.headerStart();
    if (h >= g.getBuffer() && h < g.getBuffer() + g.getBuffSize()) return "main+" + std::to_string(h - g.getBuffer());
    for (size_t i = 0; i != g.getExtraBuffers().size(); ++i) {
        const auto& [buffer, used] = g.getExtraBuffers()[i];
        if (h >= buffer && h < buffer + used) return "extra" + std::to_string(i) + "+" + std::to_string(h - buffer);
    }
    return "elsewhere";
}

// Everything a caller can see of a group.
std::string snapshot(const TagValueGroup& g)
{
    std::string s = "dump " + g.asDebugBuffer();
    s += "\ntext " + bars(g.asString());
    s += "\nlen " + std::to_string(g.getTagsBuffLen()) + " size " + std::to_string(g.getBuffSize()) + " free " +
         std::to_string(g.getFreeSpaceLen());
    for (const auto& [buffer, used] : g.getExtraBuffers()) s += " extra " + std::to_string(used);
    s += "\nbuffer " + std::string(g.getBuffer(), g.getBuffSize());
    auto pair = [&s, &g](const TagValuePair& p) {
        s += " " + std::to_string(p.tag()) + ":" + std::to_string(int(p.type())) + ":" +
             std::to_string(p._offsetInMsgBuff) + ":" + std::to_string(p._header._capacity) + ":" +
             where(g, p);
    };
    s += "\nslots";
    for (unsigned k = 1; k <= g.getNumCommonPairs(); ++k) pair(g.getCommonPairs()[k]);
    s += "\nset " + std::to_string(g.getPairSet().size());
    g.getPairSet().foreach([&](int, const TagValuePair& p) { pair(p); });
    std::set<int> tags;
    g.getTags(tags);
    s += "\ntags";
    for (int t : tags) s += " " + std::to_string(t);
    s += "\nbinary " + g.asBinBuffer();
    return s;
}

// One step: what it returns goes into the compared record.
using Step = std::function<std::string(TagValueGroup&)>;

template <class T>
Step read(int tag)
{
    return [tag](TagValueGroup& g) {
        T v{};
        const bool ok = g.getPair(tag, v);
        return "read " + std::to_string(tag) + (ok ? "=" + std::to_string(v) : std::string(" false"));
    };
}

Step readText(int tag)
{
    return [tag](TagValueGroup& g) {
        std::string v = "untouched";
        const bool ok = g.getPair(tag, v);
        return "text " + std::to_string(tag) + (ok ? "=" + v : " false " + v);
    };
}

Step view(int tag)
{
    return [tag](TagValueGroup& g) {
        TagValueBuffer v{};
        if (!g.getPair(tag, v)) return "view " + std::to_string(tag) + " false";
        return "view " + std::to_string(tag) + "=" + std::string(v._start, v._size);
    };
}

Step readUuid(int tag)
{
    return [tag](TagValueGroup& g) {
        QVUuid v;
        return "uuid " + std::to_string(tag) + (g.getPair(tag, v) ? " true" : " false");
    };
}

Step set(int tag, const std::string& v)
{
    return [tag, v](TagValueGroup& g) { return "set " + std::to_string(g.setPair(tag, v)); };
}

template <class T>
Step setTo(int tag, T v)
{
    return [tag, v](TagValueGroup& g) { return "set " + std::to_string(g.setPair(tag, v)); };
}

Step setInt(int tag, int v) { return setTo(tag, v); }

Step erase(int tag)
{
    return [tag](TagValueGroup& g) { return "erase " + std::to_string(g.eraseTag(tag)); };
}

const Step compact = [](TagValueGroup& g) { return "compact " + std::to_string(g.compact()); };
const Step copy = [](TagValueGroup& g) { return "copy " + snapshot(TagValueGroup(g)); };
const Step transfer = [](TagValueGroup& g) {
    TagValueGroup dest;
    g.copyTags(dest, true);
    return "transfer " + std::to_string(g.transferTag(g, 38, 5001, true)) + snapshot(dest);
};
const Step reparse = [](TagValueGroup& g) {
    return "reparse " + std::to_string(g.setAsciiBufferLite(soh("38=7|"), '=', fixtexttest::SOH));
};
const Step resetGroup = [](TagValueGroup& g) {
    g.reset();
    return std::string("reset");
};

struct Sequence {
    const char* name;
    std::vector<Step> steps;
};

// Tags with a slot among the defaults: 11, 38, 44, 54, 59, 31, 32, 35; without: 1, 55, 58, 5000.
const std::vector<Sequence>& sequences()
{
    static const std::vector<Sequence> s = {
        {"nothing", {}},
        {"views", {view(11), view(55), view(58), view(12), view(10), readText(35), readText(55), readText(12)}},
        {"numbers",
         {read<int>(38), read<double>(44), read<char>(54), read<char>(59), read<long>(32), read<double>(31),
          read<int>(55), read<unsigned long>(5000), read<int>(12)}},
        {"numbers twice, then views",
         {read<int>(38), read<unsigned int>(38), read<int>(38), read<double>(44), read<double>(44), view(38),
          readText(44), read<int>(55), read<int>(55), view(55)}},
        {"texts that are no plain number",
         {read<int>(11), read<double>(35), read<int>(44), read<char>(11), read<float>(31), readUuid(55)}},
        {"numbers, then writes",
         {read<int>(38), read<double>(44), set(11, "NEW-ID-LONGER-THAN-BEFORE"), setInt(38, 5), erase(54), read<int>(38),
          view(11)}},
        {"numbers, then a copy", {read<int>(38), read<int>(55), copy, read<double>(44)}},
        {"numbers, then compaction", {read<int>(38), read<double>(44), compact, view(44)}},
        {"numbers, then transfers", {read<int>(38), transfer}},
        {"numbers, then a new parse", {read<int>(38), reparse, read<int>(38), view(11)}},
        {"numbers, then reset", {read<int>(38), resetGroup, view(38), read<int>(38)}},
        {"numbers, then as other types",
         {read<int>(38), read<double>(38), read<long>(38), read<char>(54), read<int>(54), read<double>(44),
          read<int>(44), view(38), read<int>(38)}},
        {"writes first",
         {set(11, "NEW"), setInt(32, 7), setTo(54, '2'), setTo(44, 99.5), set(58, "note"), setInt(5000, 3),
          set(12, "w"), view(11), read<int>(38)}},
        {"reset, then writes", {resetGroup, set(11, "A"), setInt(38, 3), set(55, "Q"), setTo(31, 1.5), view(11)}},
    };
    return s;
}

struct Text {
    const char* name;
    std::string text;
    bool full; // setAsciiBuffer, else the lite parse
};

const std::vector<Text>& texts()
{
    static const std::vector<Text> t = {
        {"order",
         soh("8=FIX.4.2|9=0|35=D|34=12|49=CLIENT|56=POOL|11=CLORD-20240611-0000001|1=ACC-001|55=IBM|54=1|38=100|"
             "40=2|44=101.25|59=0|10=000|"),
         true},
        {"order, lite", soh("35=D|11=A1|55=IBM|54=1|38=100|44=101.25|59=0|10=000|"), false},
        {"duplicates", soh("44=1.5|38=42|55=A|44=2.5|38=1234567|55=BB|38=42|"), true},
        {"empty values and tag 10", soh("38=|11=X|10=123|44=|54=2|"), true},
        {"numbers of every width",
         soh("38=0001|32=123456789012|31=-3|44=1.25e2|54=12|59=|11=12345678|55=99999999|"), true},
        {"prices with a point last", soh("44=101.|31=1234567.|38=5|"), true},
        {"numbers of five to nine bytes",
         soh("38=00250|12=250000|32=123456789|55=-12345|5000=1234567|11=1234a678|31=12345.6|44=99999.99|"), true},
        {"long values",
         soh("11=" + std::string(17, 'a') + "|55=" + std::string(33, 'b') + "|58=" + std::string(300, 'c') +
             "|38=" + std::string(16, '7') + "|44=" + std::string(254, '1') + "|"),
         true},
        {"a value too long for a pair", soh("11=A|58=x|58=" + std::string(70000, 'x') + "|38=5|"), false},
        {"data fields", soh("35=D|95=3|96=a|b|38=9|55=X|"), true},
        {"soft faults", soh("35=D|abc|38=12|x1=5|55=Z||44=3.5|"), true},
        {"a hard fault mid-message", soh("35=D|38=12|=5|55=Z|"), true},
        {"no final delimiter", soh("35=D|38=12|55=Z"), true},
        {"more than the main buffer", soh([] {
             std::string s;
             for (int i = 0; i < 120; ++i) s += "5000=" + std::string(20, char('a' + i % 26)) + "|38=" + std::to_string(i) + "|";
             return s;
         }()),
         true},
    };
    return t;
}

// The record of one run: each step's result, then the group.
std::string run(TagValueGroup& g, const Text& text, const Sequence& seq, bool buildAtOnce)
{
    const bool ok = text.full ? g.setAsciiBuffer(text.text, '=', fixtexttest::SOH, false)
                              : g.setAsciiBufferLite(text.text, '=', fixtexttest::SOH);
    // Any look at the buffers builds the pairs.
    if (buildAtOnce) {
        EXPECT_GE(g.getTagsBuffLen(), TagValueGroup::MAGIC_NUM_AND_VERSION_SIZE);
    }
    std::string r = "parse " + std::to_string(ok) + "\n";
    for (const Step& s : seq.steps) r += s(g) + "\n";
    return r + snapshot(g);
}

// Warm groups: the kept fields of an earlier parse must not show. A short
// earlier text leaves too little room for most texts, a long one enough.
std::unique_ptr<TagValueGroup> warmGroup(bool lazyMode, bool longBefore)
{
    auto g = std::make_unique<TagValueGroup>(lazyMode, TagValueGroup::DEFAULT_RESERVED_BUFF_LEN, 47);
    g->setAsciiBuffer(soh("38=1|44=2|11=3|55=4|5000=5|"), '=', fixtexttest::SOH, false);
    if (longBefore) fixtexttest::warmUp(*g);
    return g;
}

// Under every code of the parse, a group that builds its pairs at once and
// one that keeps the fields both end up as the processor's own code builds
// them at once.
class KeptFields : public ::testing::TestWithParam<std::tuple<bool, kre::fix::bin::TextParseCode, bool>> {};

TEST_P(KeptFields, EveryOperationSeesThePairsOfTheParse)
{
    const auto [lazyMode, code, longBefore] = GetParam();
    for (const Text& text : texts()) {
        for (const Sequence& seq : sequences()) {
            SCOPED_TRACE(std::string(text.name) + " / " + seq.name);
            std::string expected;
            {
                const fixtexttest::ScopedTextParseCode chosen(kre::fix::bin::TextParseCode::Chosen);
                expected = run(*warmGroup(lazyMode, false), text, seq, true);
            }
            const fixtexttest::ScopedTextParseCode use(code);
            EXPECT_EQ(run(*warmGroup(lazyMode, longBefore), text, seq, true), expected) << "built at once";
            EXPECT_EQ(run(*warmGroup(lazyMode, longBefore), text, seq, false), expected) << "kept";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, KeptFields,
                         ::testing::Combine(::testing::Bool(), ::testing::ValuesIn(fixtexttest::AllTextParseCodes),
                                            ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "CommonTagsOnly" : "AllTags") + "_" +
                                    fixtexttest::nameOf(std::get<1>(info.param)) +
                                    (std::get<2>(info.param) ? "_AfterLongText" : "_AfterShortText");
                         });

// A group whose text generations are about to start again.
struct GroupNearTheLastGeneration : TagValueGroup {
    void toLastGeneration() { _textGeneration = ~uint64_t(0) << 32; }
};

// Slot entries made 2^32 generations before must not answer for a later
// text: the generations start again at a parse, or when a pending text's
// fields end.
TEST(KeptFields, SlotEntriesOfAnEarlierRoundOfGenerationsNeverAnswer)
{
    for (const bool pendingAtTheLast : {false, true}) {
        SCOPED_TRACE(pendingAtTheLast ? "at the reset" : "at the parse");
        GroupNearTheLastGeneration g;
        // The first generation: the one that the generations start again with.
        ASSERT_TRUE(g.setAsciiBufferLite(soh("38=5|44=1.5|11=A|"), '=', fixtexttest::SOH));
        if (!pendingAtTheLast) g.reset();
        g.toLastGeneration();
        int n = 0;
        double d = 0;
        TagValueBuffer t{};
        if (pendingAtTheLast) {
            g.reset();
            EXPECT_FALSE(g.getPair(38, n));
            EXPECT_FALSE(g.getPair(44, d));
            EXPECT_FALSE(g.getPair(11, t));
        }
        ASSERT_TRUE(g.setAsciiBufferLite(soh("54=1|59=0|"), '=', fixtexttest::SOH));
        EXPECT_FALSE(g.getPair(38, n));
        EXPECT_FALSE(g.getPair(44, d));
        EXPECT_FALSE(g.getPair(11, t));
        char c = 0;
        EXPECT_TRUE(g.getPair(54, c) && c == '1');
        EXPECT_TRUE(g.getPair(59, t) && std::string(t._start, t._size) == "0");
    }
}

// The reads that the kept fields answer leave the pairs to be built, and a
// message made from text answers its header reads without building them.
TEST(KeptFields, MessageHeaderReadsAndWrite)
{
    const std::string text = soh("8=FIX.4.2|9=120|35=D|34=7|11=A|38=10|");
    Message at;
    Message kept;
    ASSERT_TRUE(at.setAsciiBuffer(text, '=', fixtexttest::SOH, false));
    ASSERT_NE(at.getTagsBuffLen(), 0u);
    ASSERT_TRUE(kept.setAsciiBuffer(text, '=', fixtexttest::SOH, false));
    for (Message* m : {&at, &kept}) {
        EXPECT_EQ(m->bodyLength(), 120);
        EXPECT_EQ(m->msgSeqNo(), 7);
        EXPECT_EQ(m->msgType().fixValue(), "D");
        EXPECT_EQ(m->fixVersion().fixValue(), "FIX.4.2");
    }
    std::string reason;
    EXPECT_EQ(at.isValid(reason), kept.isValid(reason));
    EXPECT_EQ(at.asAsciiBuffer(fixtexttest::SOH, false), kept.asAsciiBuffer(fixtexttest::SOH, false));
    EXPECT_EQ(snapshot(at), snapshot(kept));
    std::unique_ptr<Message> a(at.clone()), b(kept.clone());
    EXPECT_EQ(snapshot(*a), snapshot(*b));
}

// The header written from typed values over a parsed text, before and
// after its pairs are made: the same message, twice over.
TEST(KeptFields, MessageHeaderWrites)
{
    for (const char* text : {"8=FIX.4.2|35=D|34=7|11=A|", "11=A|38=10|"}) {
        SCOPED_TRACE(text);
        Message at;
        Message kept;
        ASSERT_TRUE(at.setAsciiBuffer(soh(text), '=', fixtexttest::SOH, false));
        ASSERT_NE(at.getTagsBuffLen(), 0u);
        ASSERT_TRUE(kept.setAsciiBuffer(soh(text), '=', fixtexttest::SOH, false));
        for (int pass = 0; pass < 2; ++pass) {
            for (Message* m : {&at, &kept}) {
                ASSERT_TRUE(m->setMsgType(ZVFixMessageType::ExecutionReport));
                ASSERT_TRUE(m->setMsgSeqNo(8 + pass));
            }
            EXPECT_EQ(snapshot(at), snapshot(kept));
            EXPECT_EQ(kept.msgType(), ZVFixMessageType::ExecutionReport);
        }
    }
}

}

namespace {

// The word read of a kept field's digits gives what the plain read gives,
// and refuses the texts that one refuses (the general parse reads those).
TEST(KeptFields, WordReadsAgreeWithThePlainReads)
{
    using kre::utility::StringConverterNumberUtil;
    std::vector<std::string> texts = {"0", "7", "42", "100", "0001", "12345678", "99999999", "123456789", ".5", "5.",
                                      ".", "..", "1.5", "101.25", "101.125", "0.0", "00000000.00000001",
                                      "12345678.1234567", "1234567.12345678", "12345678.12345678", "1.2.3", "-1",
                                      "+1", "1e5", " 1", "1 ", "1a", "a1", "12345678901234.5", "1234567890123456",
                                      "0.000000001", "9999999.99999999", "3.14159265", ""};
    // Every text of up to 5 characters over digits and the bytes around them.
    const char alphabet[] = {'0', '9', '.', '/', ':', '-'};
    for (size_t n = 1; n <= 5; ++n) {
        std::vector<size_t> at(n, 0);
        for (;;) {
            std::string t;
            for (size_t i : at) t += alphabet[i];
            texts.push_back(t);
            size_t k = 0;
            while (k < n && ++at[k] == sizeof alphabet) at[k++] = 0;
            if (k == n) break;
        }
    }
    for (const std::string& t : texts) {
        SCOPED_TRACE(t);
        // As in the kept copy: readable bytes behind the text.
        const std::string padded = t + std::string(16, '|');
        uint64_t digits = 0;
        long value = -1;
        if (t.size() >= 1 && t.size() <= 8 && kre::fix::bin::digitWord(padded.data(), t.size(), digits)) {
            ASSERT_TRUE(StringConverterNumberUtil::plainInteger(t.data(), t.size(), value));
            EXPECT_EQ(long(digits), value);
        } else if (t.size() >= 1 && t.size() <= 8) {
            EXPECT_FALSE(StringConverterNumberUtil::plainInteger(t.data(), t.size(), value));
        }
        // The short word reads the same texts to the same numbers.
        uint32_t quad = 0;
        if (t.size() >= 1 && t.size() <= 4) {
            const bool byQuad = kre::fix::bin::digitQuad(padded.data(), t.size(), quad);
            EXPECT_EQ(byQuad, StringConverterNumberUtil::plainInteger(t.data(), t.size(), value));
            if (byQuad) {
                EXPECT_EQ(long(quad), value);
            }
        }
    }
}

// The pairs built from the kept fields are those that the parse which
// stores each field as it reads it writes (the one of a message type with
// group metadata, here of a type whose groups the texts do not hold): tags
// of one, two and three bytes, with and without a slot, short and long
// values, repeated tags, and more than the main buffer holds.
TEST(KeptFields, PairsAreThoseOfTheStoringParse)
{
    fixtexttest::registerTestGroups();
    const std::string many = [] {
        std::string s;
        for (int i = 0; i < 90; ++i) s += "150=" + std::string(20, char('a' + i % 26)) + "|49=" + std::to_string(i) + "|";
        return s;
    }();
    const std::vector<std::string> bodies = {
        "34=12|49=CLIENT|56=POOL|11=CLORD-20240611-0000001|1=ACC-001|55=IBM|54=1|38=100|40=2|44=101.25|",
        "150=1|10916=3|10914=" + std::string(16, 'x') + "|7202=" + std::string(17, 'y') + "|5000=z|65535=w|",
        "70000=far|99999=" + std::string(30, 'q') + "|38=5|65536=n|",
        "58=" + std::string(254, 'c') + "|11=" + std::string(255, 'd') + "|55=" + std::string(300, 'e') + "|",
        "38=1|55=A|38=22|49=B|55=CC|49=DDD|38=333|",
        many,
    };
    for (const bool lazyMode : {false, true}) {
        for (const std::string& body : bodies) {
            SCOPED_TRACE(body.substr(0, 60) + (lazyMode ? " lazy" : ""));
            const std::string text = soh("8=FIX.4.2|9=0|35=UTST|" + body + "10=000|");
            TagValueGroup kept(lazyMode, TagValueGroup::DEFAULT_RESERVED_BUFF_LEN, 47);
            TagValueGroup stored(lazyMode, TagValueGroup::DEFAULT_RESERVED_BUFF_LEN, 47);
            ASSERT_TRUE(kept.setAsciiBuffer(text, '=', fixtexttest::SOH, false));
            ASSERT_TRUE(stored.setAsciiBuffer(text, '=', fixtexttest::SOH, true));
            EXPECT_EQ(snapshot(kept), snapshot(stored));
        }
    }
}

}
