// A clear (reset, or a read that replaces the content) only touches the slots
// that were written since the last one: every way of binding a slot must be
// seen by it, or a stale value would survive into the next message.
#include "BinTestUtil.h"
#include "ChildTestUtil.h"

#include <ZV/fixMessage/fixBinMessage/CommonTags.h>
#include <ZV/fixMessage/fixBinMessage/Message.h>
#include <ZV/fixMessage/fixBinMessage/TagValueGroup.h>
#include <ZV/fixMessage/fixBinMessage/TagValueGroupProxy.h>
#include <kre/zarnRules/types/ConfigUS.h>
#include <toolkit/QVLog.h>

#include "ProxyTestUtil.h"
#include "TextTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

using kre::fix::bin::CommonTags;
using kre::fix::bin::Message;
using kre::fix::bin::TagValueBuffer;
using kre::fix::bin::TagValueGroup;
using kre::fix::bin::TagValueGroupProxy;
using kre::fix::bin::TagValuePair;
using kre::fix::bin::TextWriteCode;
using kre::pool::OM::FixTagList;
using fixtexttest::AllWriteCodes;
using fixtexttest::ScopedTextWriteCode;
using namespace bfixtest;

namespace {


TagValueBuffer view(const char* s) { return TagValueBuffer{s, std::strlen(s)}; }

bool isEmpty(const TagValuePair& p)
{
    const TagValuePair::Header& h = p._header;
    return !h._bigCapacity && h._capacitySize == 0 && h._tagSize == 0 && h._size == 0 && h._type == 0 &&
           h._capacity == 0 && h._tag == 0 && h._valuep == nullptr && p._offsetInMsgBuff == 0 &&
           p._attributeStatus == TagValuePair::Unknown;
}

// The slots that hold anything, as text ("" when all are empty).
std::string usedSlots(const TagValueGroup& g)
{
    std::string s;
    for (unsigned k = 0; k <= g.getNumCommonPairs(); ++k)
        if (!isEmpty(g.getCommonPairs()[k]))
            s += "slot " + std::to_string(k) + " (tag " + std::to_string(g.getCommonPairs()[k].tag()) + ") ";
    return s;
}

std::string wireOrder()
{
    TagValueGroup o;
    o.setPair(35, "D");
    o.setPair(11, "CLORD-1");
    o.setPair(38, 500.0);
    o.setPair(44, 10.25);
    o.setPair(10916, 3u);
    o.setPair(55, "IBM"); // not common
    return o.asBinBuffer();
}

const std::string OrderText = "8=FIX.4.2\x01" "35=D\x01" "11=CLORD-1\x01" "38=100\x01" "44=10.5\x01" "55=IBM\x01";

struct BindPath {
    const char* name;
    std::function<void(TagValueGroup&)> bind;
};

const std::vector<BindPath>& bindPaths()
{
    static const std::vector<BindPath> paths = {
        {"fixed-size writes",
         [](TagValueGroup& g) {
             g.setPair(38, 100.0);
             g.setPair(37, 5);
             g.setPair(54, '1');
             g.setPair(10914, QVUuid(true));
             g.addPair(39, 2u);
         }},
        {"text writes",
         [](TagValueGroup& g) {
             g.setPair(11, "CL1");
             g.setPair(7202, std::string(300, 'x')); // two-byte capacity
             g.addPair(40, "2");
             g.setPair(11, "a longer text than before"); // erased and appended
         }},
        {"appends to a slot",
         [](TagValueGroup& g) {
             g.appendToBuffer(35, "AB", g.getTVPairReference(35));
             g.appendToBuffer(52, 7ul, g.getTVPairReference(52));
             const int v = 3;
             g.appendFixed(34, TagValuePair::Int32, &v, 4, g.getTVPairReference(34));
             g.appendToBuffer(11, "x", 1, g.getTVPairReference(11));
             g.setPairHelper(g.getTVPairReference(20), 20, TagValueBuffer{nullptr, 0});
         }},
        {"extra buffers and merge",
         [](TagValueGroup& g) {
             for (size_t n = 100; n <= 1500; n += 200) g.setPair(7319, std::string(n, 'y'));
             g.setPair(44, 1.5);
             TagValueBuffer v{};
             g.asBinBuffer(v);
         }},
        {"binary read",
         [](TagValueGroup& g) { g.setBinBuffer(wireOrder(), true, true); }},
        {"binary read taken over",
         [](TagValueGroup& g) {
             const std::string w = wireOrder();
             char* b = new char[w.size() + TagValueGroup::SPARE_BYTES];
             std::memcpy(b, w.data(), w.size());
             g.setBinBuffer(b, w.size() - 8, false, false);
         }},
        {"binary read then lazy miss",
         [](TagValueGroup& g) {
             g.setBinBuffer(wireOrder(), true, true);
             std::string s;
             g.getPair(55, s);
         }},
        {"text parse lite", [](TagValueGroup& g) { g.setAsciiBufferLite(OrderText, '=', '\x01'); }},
        {"text parse full", [](TagValueGroup& g) { g.setAsciiBuffer(OrderText, '=', '\x01', true); }},
        {"text read written back",
         [](TagValueGroup& g) {
             g.setAsciiBufferLite(OrderText, '=', '\x01');
             double d = 0;
             g.getPair(38, d);
         }},
        {"tag transfer",
         [](TagValueGroup& g) {
             TagValueGroup src;
             src.setPair(38, 100.0);
             src.setPair(11, "CL2");
             src.setPair(58, "text");
             src.copyTags(g, true);
             src.transferTag(g, 38, 32, true);
             src.transferTag(g, 11, 37, true);
             src.copyTag(g, 38, true); // in place
         }},
        {"erase and compact",
         [](TagValueGroup& g) {
             g.setPair(11, "a");
             g.setPair(11, "much longer");
             g.setPair(44, 2.5);
             g.eraseTag(11);
             g.compact(); // 11 keeps its tag, without a value
         }},
        {"proxy",
         [](TagValueGroup& g) {
             Proxy p(g);
             p.setPair<11>(view("CL3"));
             p.setPair<38>(1.5);
             p.setPair<10916>(7u);
             p.setPair<10914>(QVUuid(true));
             p.setPair<44>(view("10.25"));
             double d = 0;
             p.getPair<44>(d); // written back through the slot
         }},
    };
    return paths;
}

struct ClearWay {
    const char* name;
    std::function<void(TagValueGroup&)> clear;
};

const std::vector<ClearWay>& clearWays()
{
    static const std::vector<ClearWay> ways = {
        {"reset", [](TagValueGroup& g) { g.reset(); }},
        {"read of an empty buffer", [](TagValueGroup& g) { EXPECT_TRUE(g.setBinBuffer(prefix(), true, true)); }},
        {"refused read",
         [](TagValueGroup& g) {
             std::string w = wireOrder();
             w.resize(w.size() - 3);
             QVScopedLogCapture capture;
             EXPECT_FALSE(g.setBinBuffer(w, true, true));
         }},
        {"empty text parse", [](TagValueGroup& g) { EXPECT_TRUE(g.setAsciiBufferLite("", 0, '=', '\x01')); }},
    };
    return ways;
}

}

TEST(TagValueGroupReset, EveryBoundSlotIsCleared)
{
    for (const TextWriteCode code : AllWriteCodes)
        for (const bool lazy : {false, true})
            for (const BindPath& path : bindPaths())
                for (const ClearWay& way : clearWays()) {
                    ScopedTextWriteCode use(code);
                    TagValueGroup g(lazy, TagValueGroup::DEFAULT_RESERVED_BUFF_LEN,
                                    TagValueGroup::DEFAULT_NON_COMMON_TAGS_NUM);
                    // Twice: the second round checks that a clear leaves nothing
                    // behind that hides the next round's bindings.
                    for (int round = 0; round < 2; ++round) {
                        path.bind(g);
                        ASSERT_NE(usedSlots(g), "") << path.name << ": binds no slot";
                        way.clear(g);
                        EXPECT_EQ(usedSlots(g), "") << path.name << ", " << way.name << ", lazy " << lazy
                                                    << ", round " << round << ", code " << int(code);
                        EXPECT_EQ(g.getTagsBuffLen(), 8u);
                        EXPECT_TRUE(g.getPairSet().empty()) << path.name << ", " << way.name;
                    }
                }
}

TEST(TagValueGroupReset, CopiesAndClonesClearWhatTheyInherited)
{
    for (const BindPath& path : bindPaths()) {
        TagValueGroup g;
        path.bind(g);
        TagValueGroup copy(g);
        ASSERT_NE(usedSlots(copy), "") << path.name;
        copy.reset();
        EXPECT_EQ(usedSlots(copy), "") << path.name;
        TagValueGroup* clone = g.clone();
        EXPECT_TRUE(clone->setBinBuffer(prefix(), true, true));
        EXPECT_EQ(usedSlots(*clone), "") << path.name;
        delete clone;
        EXPECT_NE(usedSlots(g), "") << path.name << ": the source is left alone";
    }
}

TEST(TagValueGroupReset, ReadAfterClearHoldsOnlyItsOwnTags)
{
    // A message read after a fuller one shows none of the fuller one's tags.
    TagValueGroup g;
    for (const BindPath& path : bindPaths()) {
        path.bind(g);
        TagValueGroup small;
        small.setPair(54, '2');
        ASSERT_TRUE(g.setBinBuffer(small.asBinBuffer(), true, true)) << path.name;
        std::set<int> tags;
        g.getTags(tags);
        EXPECT_EQ(tags, std::set<int>{54}) << path.name;
        EXPECT_EQ(usedSlots(g), "slot " + std::to_string(CommonTags::slotOf(54)) + " (tag 54) ") << path.name;
    }
}

TEST(TagValueGroupReset, HeaderStampedByAMessageIsCleared)
{
    Message m;
    m.setPair(11, "CL4");
    m.setPair(58, "text");
    const std::string text = m.asAsciiBuffer('\x01', true); // stamps 8, 9, 35, 52
    ASSERT_NE(text.find("52="), std::string::npos);
    EXPECT_TRUE(m.getTVPairPointer(52)->isLive());
    m.reset();
    EXPECT_EQ(usedSlots(m), "");
}

TEST(TagValueGroupReset, SlotsBeyondTheFirstWordsAreCleared)
{
    // 200 common tags: bindings in every word of the slot bitmap.
    inChild([] {
        std::string f;
        std::vector<int> tags;
        for (int t = 1; t <= 200; ++t) tags.push_back(t == 10 ? 5000 : t);
        REQUIRE(CommonTags::registerApplicationCommonTags(tags.data(), tags.size()));
        REQUIRE(CommonTags::numOfCommonTags() >= 200);
        for (const TextWriteCode code : AllWriteCodes)
            for (const bool lazy : {false, true}) {
                ScopedTextWriteCode use(code);
                TagValueGroup g(lazy, 256, 47); // small: most pairs go to extra buffers
                TagValueGroup src;
                for (int t : tags) src.setPair(t, t % 2 == 0 ? std::string("v") : std::string(40, 'w'));
                src.setPair(60000, "not common");
                const unsigned last = CommonTags::numOfCommonTags();
                for (int round = 0; round < 2; ++round) {
                    REQUIRE(g.setBinBuffer(src.asBinBuffer(), true, true));
                    REQUIRE(g.getCommonPairs()[last].isLive());
                    g.reset();
                    REQUIRE(usedSlots(g).empty());
                    for (int t : {1, 63, 64, 65, 127, 128, 129, 191, 192, 200}) g.setPair(t, t);
                    src.copyTags(g, true);
                    REQUIRE(!usedSlots(g).empty());
                    TagValueGroup copy(g);
                    g.reset();
                    REQUIRE(usedSlots(g).empty());
                    copy.reset();
                    REQUIRE(usedSlots(copy).empty());
                }
            }
        return f;
    });
}

namespace {

// A tag whose slot is at least `slot`, 0 when the registry has none.
int tagInSlotFrom(unsigned slot)
{
    for (int t = 1; t < CommonTags::TAG_INDEX_SIZE; ++t)
        if (CommonTags::slotOf(t) >= slot) return t;
    return 0;
}

// A reply as the engine builds one, with tags in slots past the first
// words of marks where the registry has them.
void buildFull(Message& m)
{
    m.setPair(8, "FIX.4.2");
    m.setPair(9, 0);
    m.setMsgType(ZVFixMessageType::ExecutionReport);
    m.setMsgSeqNo(7);
    m.setPair(49, "POOL"); // no slot
    m.setPair(11, "CLORD-1");
    m.setPair(37, "OID-1");
    m.setPair(38, 100);
    m.setPair(44, 10.25);
    m.setPair(54, '1');
    m.setPair(7202, std::string(300, 'x'));
    for (const unsigned slot : {64u, 128u})
        if (const int t = tagInSlotFrom(slot)) m.setPair(t, "far");
}

struct Rebuild {
    const char* name;
    std::function<void(Message&)> build;
};

const std::vector<Rebuild>& rebuilds()
{
    static const std::vector<Rebuild> cases = {
        {"nothing", [](Message&) {}},
        {"fewer tags, no header",
         [](Message& m) {
             m.setPair(11, "CL");
             m.setPair(38, 5);
         }},
        {"other types",
         [](Message& m) {
             m.setPair(8, "FIX.4.4");
             m.setPair(9, 0);
             m.setPair(35, "8");
             m.setPair(38, "100");
             m.setPair(11, 7);
             m.setPair(44, '1');
             m.setPair(54, 2.5);
         }},
        {"a tag set twice",
         [](Message& m) {
             m.setPair(35, "8");
             m.setPair(11, "A");
             m.setPair(11, "BB");
             m.setPair(38, 1);
             m.setPair(38, 2.0);
         }},
        {"far slots only",
         [](Message& m) {
             for (const unsigned slot : {64u, 128u})
                 if (const int t = tagInSlotFrom(slot)) m.setPair(t, 3);
         }},
        {"through the descriptors",
         [](Message& m) {
             m.addPair(11, "ADDED");
             m.eraseTag(38);
             m.setPairHelper(m.getTVPairReference(44), 44, 1.5);
             Proxy p(m);
             p.setPair<38>(1.25);
         }},
        {"erased, compacted, set again",
         [](Message& m) {
             m.setPair(11, "x");
             m.setPair(44, 2.0);
             m.eraseTag(11);
             m.eraseTag(44);
             m.compact();
             m.setPair(11, "again");
             m.setPair(44, 3.0);
         }},
    };
    return cases;
}

// What a reader of `m` sees of the tags of both builds.
std::string readsOf(Message& m)
{
    std::vector<int> tags = {8, 9, 35, 34, 49, 11, 37, 38, 44, 54, 7202};
    for (const unsigned slot : {64u, 128u})
        if (const int t = tagInSlotFrom(slot)) tags.push_back(t);
    std::string s;
    for (const int t : tags) {
        std::string v;
        const TagValuePair* d = m.getTVPairPointer(t);
        s += std::to_string(t) + (d != nullptr && d->isLive() ? "+" : "-") + (m.getPair(t, v) ? v : "?") + ";";
    }
    std::set<int> live;
    m.getTags(live);
    for (const int t : live) s += std::to_string(t) + ",";
    return s + " slots: " + usedSlots(m);
}

}

TEST(TagValueGroupReset, ARebuildAfterAResetShowsOnlyItsOwnTags)
{
    // The reset of a built reply leaves its slots' descriptors as they are:
    // whatever the rebuild binds or leaves, every reader sees what a new
    // message built the same way shows.
    for (const TextWriteCode code : AllWriteCodes)
        for (const Rebuild& r : rebuilds()) {
            ScopedTextWriteCode use(code);
            Message fresh;
            r.build(fresh);
            Message m;
            buildFull(m);
            m.reset();
            r.build(m);
            // The writes first: they look at the slots by their marks only.
            EXPECT_EQ(m.asAsciiBuffer('\x01', false), fresh.asAsciiBuffer('\x01', false)) << r.name;
            EXPECT_EQ(m.asBinBuffer(), fresh.asBinBuffer()) << r.name;
            Message copy(m);
            EXPECT_EQ(copy.asAsciiBuffer('\x01', false), fresh.asAsciiBuffer('\x01', false)) << r.name;
            EXPECT_EQ(readsOf(copy), readsOf(fresh)) << r.name;
            EXPECT_EQ(readsOf(m), readsOf(fresh)) << r.name;
            // Built again on the same reset, and read from text after one.
            m.reset();
            r.build(m);
            EXPECT_EQ(m.asString(), fresh.asString()) << r.name;
            m.reset();
            r.build(m);
            m.reset();
            ASSERT_TRUE(m.setAsciiBufferLite(OrderText, '=', '\x01')) << r.name;
            Message parsed;
            ASSERT_TRUE(parsed.setAsciiBufferLite(OrderText, '=', '\x01'));
            EXPECT_EQ(readsOf(m), readsOf(parsed)) << r.name;
        }
}
