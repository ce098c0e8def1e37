// Repeating groups: the store, the binary round trip with nested groups, and
// the refusal of malformed or unrepresentable groups.
#include "BinTestUtil.h"

#include <ZV/fixMessage/fixBinMessage/RepeatingGroup.h>
#include <toolkit/QVLog.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

using kre::fix::bin::RepeatingGroupEntry;
using kre::fix::bin::RepeatingGroupEntryPtr;
using kre::fix::bin::TagValueGroup;
using kre::fix::bin::TagValuePair;
using namespace bfixtest;

// 453 NoPartyIDs (entries 448, 447, 452) with the nested 802 NoPartySubIDs
// (entries 523, 803); 78 NoAllocs (entries 79, 80). 44 is a common tag.

namespace {

using Entries = TagValueGroup::RepeatingGroupEntries;

RepeatingGroupEntryPtr entry(int firstTag, bool lazy = false)
{
    return RepeatingGroupEntryPtr(new RepeatingGroupEntry(firstTag, lazy), QVExplicitInit());
}

Entries entriesOf(const TagValueGroup& g, int noTag)
{
    Entries e;
    g.getEntriesByNoTag(noTag, e);
    return e;
}

std::string text(const TagValueGroup& g, int tag)
{
    std::string s;
    return g.getPair(tag, s) ? s : "<none>";
}

// An order with two parties, each with sub-ids, and one allocation.
void fillOrder(TagValueGroup& g)
{
    g.setPair(44, 10.5);
    g.setPair(11, "ORD-1");
    g.setPair(58, "a text");
    for (int p = 0; p < 2; ++p) {
        RepeatingGroupEntryPtr party = entry(448);
        party->setPair(448, "PARTY-" + std::to_string(p));
        party->setPair(447, 'D');
        party->setPair(452, 3 + p);
        for (int s = 0; s <= p; ++s) {
            RepeatingGroupEntryPtr sub = entry(523);
            sub->setPair(523, "SUB-" + std::to_string(p) + "-" + std::to_string(s));
            sub->setPair(803, 4000 + s);
            party->addEntryByNoTag(802, sub);
        }
        g.addEntryByNoTag(453, party);
    }
    RepeatingGroupEntryPtr alloc = entry(79);
    alloc->setPair(79, "ACCT");
    alloc->setPair(80, 100L);
    alloc->setPair(44, 10.25); // a common tag inside an entry
    g.addEntryByNoTag(78, alloc);
}

void expectOrder(const TagValueGroup& g)
{
    double px = 0;
    EXPECT_TRUE(g.getPair(44, px));
    EXPECT_EQ(px, 10.5);
    EXPECT_EQ(text(g, 11), "ORD-1");
    EXPECT_EQ(text(g, 58), "a text");
    const Entries parties = entriesOf(g, 453);
    ASSERT_EQ(parties.size(), 2u);
    for (int p = 0; p < 2; ++p) {
        const RepeatingGroupEntry& party = *parties[p];
        EXPECT_EQ(party.firstTag(), 448);
        EXPECT_EQ(text(party, 448), "PARTY-" + std::to_string(p));
        char role = 0;
        int source = 0;
        EXPECT_TRUE(party.getPair(447, role) && party.getPair(452, source));
        EXPECT_EQ(role, 'D');
        EXPECT_EQ(source, 3 + p);
        const Entries subs = entriesOf(party, 802);
        ASSERT_EQ(subs.size(), size_t(p + 1));
        for (int s = 0; s <= p; ++s) {
            EXPECT_EQ(subs[s]->firstTag(), 523);
            EXPECT_EQ(text(*subs[s], 523), "SUB-" + std::to_string(p) + "-" + std::to_string(s));
            int type = 0;
            EXPECT_TRUE(subs[s]->getPair(803, type));
            EXPECT_EQ(type, 4000 + s);
        }
    }
    const Entries allocs = entriesOf(g, 78);
    ASSERT_EQ(allocs.size(), 1u);
    long qty = 0;
    double apx = 0;
    EXPECT_TRUE(allocs[0]->getPair(80, qty) && allocs[0]->getPair(44, apx));
    EXPECT_EQ(qty, 100);
    EXPECT_EQ(apx, 10.25);
    EXPECT_EQ(text(*allocs[0], 79), "ACCT");
}

// `bytes` in a block of exactly its size, taken over by the group, so that
// any read past the end shows under AddressSanitizer.
bool readExact(TagValueGroup& g, const std::string& bytes)
{
    char* block = new char[bytes.size()];
    std::memcpy(block, bytes.data(), bytes.size());
    return g.setBinBuffer(block, bytes.size(), false, true);
}

}

TEST(RepeatingGroupStore, AddGetClear)
{
    TagValueGroup g;
    Entries out{entry(1)};
    EXPECT_FALSE(g.getEntriesByNoTag(453, out));
    EXPECT_EQ(out.size(), 1u); // left alone
    g.clearEntriesByNoTag(453); // no store: nothing happens
    EXPECT_FALSE(g.hasRepeatingGroups());

    const RepeatingGroupEntryPtr a = entry(448), b = entry(448);
    g.addEntryByNoTag(453, a);
    g.addEntryByNoTag(453, b);
    EXPECT_EQ(a.references(), 2);
    ASSERT_TRUE(g.getEntriesByNoTag(453, out));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].get(), a.get());
    EXPECT_EQ(out[1].get(), b.get());
    EXPECT_FALSE(g.getEntriesByNoTag(454, out));

    g.clearEntriesByNoTag(453);
    EXPECT_FALSE(g.getEntriesByNoTag(453, out = {}));
    EXPECT_EQ(a.references(), 1); // the store let go
}

TEST(RepeatingGroupBinary, RoundTripWithNestedGroups)
{
    TagValueGroup src;
    fillOrder(src);
    const std::string wire = src.asBinBuffer();
    ASSERT_GT(wire.size(), 8u);
    EXPECT_EQ(wire.substr(0, 8), prefix());
    EXPECT_EQ(src.getOutputBuffLen(), wire.size() - 8);

    struct Mode { const char* name; bool lazy; bool copy; };
    for (const Mode m : {Mode{"copied", false, true}, Mode{"lazy", true, true}, Mode{"taken over", false, false}}) {
        SCOPED_TRACE(m.name);
        TagValueGroup g(m.lazy, TagValueGroup::DEFAULT_RESERVED_BUFF_LEN, TagValueGroup::DEFAULT_NON_COMMON_TAGS_NUM);
        ASSERT_TRUE(m.copy ? g.setBinBuffer(wire, true, true) : readExact(g, wire));
        // The main buffer's group section is free room again.
        EXPECT_LT(g.getTagsBuffLen(), wire.size());
        expectOrder(g);
        EXPECT_EQ(g.asBinBuffer(), wire);
        EXPECT_EQ(g.getOutputBuffLen(), wire.size() - 8);
    }

    // An entry value rewritten after the read goes out with the message.
    TagValueGroup g;
    ASSERT_TRUE(g.setBinBuffer(wire, true, true));
    entriesOf(g, 453)[1]->setPair(448, "A MUCH LONGER PARTY ID THAN BEFORE");
    TagValueGroup again;
    ASSERT_TRUE(again.setBinBuffer(g.asBinBuffer(), true, true));
    EXPECT_EQ(text(*entriesOf(again, 453)[1], 448), "A MUCH LONGER PARTY ID THAN BEFORE");
    EXPECT_EQ(entriesOf(*entriesOf(again, 453)[1], 802).size(), 2u);
}

TEST(RepeatingGroupBinary, GroupPairLayout)
{
    // One entry (first tag 79) holding the Char 79 'x': the group pair of 78
    // is A1 <capacity 7> 00 4E, then the entry 22 04 4F and its pair.
    TagValueGroup g;
    RepeatingGroupEntryPtr e = entry(79);
    e->setPair(79, 'x');
    g.addEntryByNoTag(78, e);
    EXPECT_EQ(hex(g.asBinBuffer()),
              hex(prefix() + bytes({0xA1, 0x07, 0x00, 0x4E, 0x22, 0x04, 0x4F, 0x2B, 0x01, 0x4F, 'x'})));

    // An entry made without a first tag is written with tag 0 and read back.
    TagValueGroup h;
    RepeatingGroupEntryPtr anonymous = entry(0);
    anonymous->setPair(79, 'y');
    h.addEntryByNoTag(78, anonymous);
    TagValueGroup back;
    ASSERT_TRUE(back.setBinBuffer(h.asBinBuffer(), true, true));
    ASSERT_EQ(entriesOf(back, 78).size(), 1u);
    EXPECT_EQ(entriesOf(back, 78)[0]->firstTag(), 0);
    EXPECT_EQ(text(*entriesOf(back, 78)[0], 79), "y");
}

TEST(RepeatingGroupBinary, CopiesCloneTheEntries)
{
    TagValueGroup src;
    fillOrder(src);
    const std::string before = src.asBinBuffer();
    std::unique_ptr<TagValueGroup> copy(src.clone());
    EXPECT_EQ(copy->asBinBuffer(), before);
    expectOrder(*copy);
    const Entries mine = entriesOf(*copy, 453), theirs = entriesOf(src, 453);
    ASSERT_EQ(mine.size(), theirs.size());
    EXPECT_NE(mine[0].get(), theirs[0].get());
    EXPECT_NE(entriesOf(*mine[0], 802)[0].get(), entriesOf(*theirs[0], 802)[0].get());
    mine[0]->setPair(448, "CHANGED");
    EXPECT_EQ(text(*theirs[0], 448), "PARTY-0");
    EXPECT_EQ(src.asBinBuffer(), before);
    EXPECT_NE(copy->asBinBuffer(), before);
}

TEST(RepeatingGroupBinary, ReadAndResetDropOldGroups)
{
    TagValueGroup g;
    fillOrder(g);
    const RepeatingGroupEntryPtr kept = entriesOf(g, 453)[0];

    // A buffer that is refused leaves everything as it was.
    QVScopedLogCapture capture;
    EXPECT_FALSE(g.setBinBuffer(prefix().substr(0, 7), true, true));
    EXPECT_EQ(capture.size(), 1u);
    EXPECT_EQ(entriesOf(g, 453).size(), 2u);

    TagValueGroup flat;
    flat.setPair(58, "only flat");
    ASSERT_TRUE(g.setBinBuffer(flat.asBinBuffer(), true, true));
    EXPECT_FALSE(g.hasRepeatingGroups());
    EXPECT_EQ(text(g, 58), "only flat");
    EXPECT_EQ(text(*kept, 448), "PARTY-0"); // a held entry outlives the group's store

    TagValueGroup onlyGroups;
    onlyGroups.addEntryByNoTag(78, entry(79));
    ASSERT_EQ(onlyGroups.getTagsBuffLen(), 8u);
    onlyGroups.reset();
    EXPECT_FALSE(onlyGroups.hasRepeatingGroups());
    EXPECT_EQ(onlyGroups.asBinBuffer(), prefix());
}

// Malformed group sections, each refused with one log line, the group left
// empty and nothing read past the block (run under ASan + UBSan).
TEST(RepeatingGroupBinary, MalformedGroupsAreRefused)
{
    const std::string flat = bytes({0x2A, 0x03, 0x3A, 0x02, 'A', 'B'});
    auto pair79 = [] { return bytes({0x2B, 0x01, 0x4F, 'x'}); };
    // entry of first tag 79 around `body`
    auto entryOf = [](const std::string& body) {
        const int n = static_cast<int>(body.size());
        return (n > 255 ? bytes({0xA2, n & 0xFF, n >> 8, 0x4F}) : bytes({0x22, n, 0x4F})) + body;
    };
    // group pair of count tag `tag` (< 256) around `body`
    auto groupOf = [](int tag, const std::string& body) {
        return bytes({0xA1, static_cast<int>(body.size() & 0xFF), static_cast<int>(body.size() >> 8), tag}) + body;
    };
    const std::string nested = groupOf(78, entryOf(pair79()));
    // `levels` groups nested one inside the other's single entry
    auto deep = [&](int levels) {
        std::string g = groupOf(78, entryOf(pair79()));
        for (int i = 1; i < levels; ++i) g = groupOf(78, entryOf(pair79() + g));
        return g;
    };

    struct Case { const char* name; std::string pairs; };
    const Case cases[] = {
        {"bad pair in an entry", groupOf(78, entryOf(bytes({0x2A, 0x05, 0x3A, 0x02, 'A', 'B'})))},
        {"text past capacity in an entry", groupOf(78, entryOf(bytes({0x2A, 0x02, 0x3A, 0x05, 'A'})))},
        {"tag size 0 in an entry", groupOf(78, entryOf(bytes({0x0B, 0x01, 0x4F, 'x'})))},
        {"cut pair in an entry", groupOf(78, entryOf(bytes({0x2B})))},
        {"nested group past its entry", groupOf(78, entryOf(pair79() + bytes({0xA1, 0x20, 0x00, 0x4E}) + entryOf(pair79())))},
        {"nested group header cut", groupOf(78, entryOf(pair79() + bytes({0xA1, 0x07})))},
        {"nested entry past its group", groupOf(78, entryOf(pair79() + bytes({0xA1, 0x02, 0x00, 0x4E}) + entryOf(pair79())))},
        {"nested entry tag size 0", groupOf(78, entryOf(pair79() + groupOf(80, bytes({0x02, 0x01, 0x4F, 'x'}))))},
        {"nested count tag 0", groupOf(78, entryOf(pair79() + groupOf(0, entryOf(pair79()))))},
        {"big entry capacity past the group", groupOf(78, bytes({0xA2, 0xFF, 0xFF, 0x4F}) + pair79())},
        {"group after a good nested group", nested + groupOf(80, entryOf(pair79())) + bytes({0xA1, 0x09, 0x00})},
        {"groups nested too deep", deep(TagValueGroup::MAX_GROUP_DEPTH + 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TagValueGroup t;
        t.setPair(44, 1.0);
        t.addEntryByNoTag(453, entry(448));
        QVScopedLogCapture capture;
        EXPECT_FALSE(readExact(t, prefix() + flat + c.pairs));
        ASSERT_EQ(capture.size(), 1u);
        EXPECT_EQ(capture.texts()[0].rfind("Malformed binary fix message : ", 0), 0u) << capture.texts()[0];
        EXPECT_EQ(t.getTagsBuffLen(), 8u);
        EXPECT_FALSE(t.hasRepeatingGroups());
        std::set<int> tags;
        t.getTags(tags);
        EXPECT_TRUE(tags.empty());
    }

    // The sound neighbours of those shapes are read.
    for (const std::string& pairs : {nested, nested + groupOf(80, entryOf(pair79())), deep(TagValueGroup::MAX_GROUP_DEPTH),
                                     groupOf(78, std::string())}) {
        TagValueGroup t;
        QVScopedLogCapture capture;
        EXPECT_TRUE(readExact(t, prefix() + flat + pairs));
        EXPECT_EQ(capture.size(), 0u);
        EXPECT_EQ(text(t, 58), "AB");
    }
}

// A sound message with nested groups cut at every length: a cut inside a
// pair, a group pair or an entry is refused; a cut between flat pairs or
// between group pairs is a shorter sound message.
TEST(RepeatingGroupBinary, EveryCutIsRefusedOrSound)
{
    TagValueGroup src;
    fillOrder(src);
    const std::string wire = src.asBinBuffer();
    std::set<size_t> soundEnds{8};
    for (size_t at = 8; at < wire.size();) {
        TagValuePair::Header h;
        ASSERT_EQ(TagValuePair::decodeFrame(wire.data() + at, wire.data() + wire.size(), h), TagValuePair::Ok);
        at += h._size + h._capacity;
        soundEnds.insert(at);
    }
    ASSERT_EQ(soundEnds.size(), 1 + 5u); // 3 flat pairs, 2 group pairs
    for (size_t n = 8; n < wire.size(); ++n) {
        TagValueGroup g;
        QVScopedLogCapture capture;
        const bool ok = readExact(g, wire.substr(0, n));
        EXPECT_EQ(ok, soundEnds.count(n) == 1) << "cut at " << n;
        EXPECT_EQ(capture.size(), ok ? 0u : 1u) << "cut at " << n;
    }
}

TEST(RepeatingGroupBinary, GroupTooLargeForItsPairIsRefused)
{
    const std::string big(30000, 'z');
    TagValueGroup g;
    g.setPair(58, "flat");
    RepeatingGroupEntryPtr fits = entry(79);
    fits->setPair(79, big);
    g.addEntryByNoTag(80, fits);
    for (int i = 0; i < 3; ++i) { // 3 x 30000 bytes: more than one group pair holds
        RepeatingGroupEntryPtr e = entry(448);
        e->setPair(448, big);
        g.addEntryByNoTag(453, e);
    }
    EXPECT_FALSE(g.fitsBinaryForm());

    QVScopedLogCapture capture;
    TagValueGroup::OBuffer out;
    out.append("x", 1);
    EXPECT_FALSE(g.asBinBuffer(out));
    EXPECT_EQ(out.pcount(), 1u); // nothing written
    EXPECT_EQ(g.asBinBuffer(), "");
    ASSERT_EQ(capture.size(), 2u);
    EXPECT_NE(capture.texts()[0].find("count tag 453"), std::string::npos) << capture.texts()[0];
    capture.clear();

    // The plain write leaves that group out and says so; its length agrees.
    out.reset();
    out.append(prefix().data(), 8);
    g.write(out);
    EXPECT_EQ(capture.size(), 1u);
    EXPECT_EQ(out.pcount() - 8, g.getOutputBuffLen());
    TagValueGroup back;
    ASSERT_TRUE(back.setBinBuffer(out.getBuffer(), out.pcount(), true, true));
    EXPECT_EQ(text(back, 58), "flat");
    EXPECT_EQ(entriesOf(back, 453).size(), 0u);
    ASSERT_EQ(entriesOf(back, 80).size(), 1u);
    EXPECT_EQ(text(*entriesOf(back, 80)[0], 79), big);

    // Nested too large inside an entry that is small at its own level.
    TagValueGroup outer;
    RepeatingGroupEntryPtr holder = entry(448);
    for (int i = 0; i < 3; ++i) {
        RepeatingGroupEntryPtr e = entry(523);
        e->setPair(523, big);
        holder->addEntryByNoTag(802, e);
    }
    outer.addEntryByNoTag(453, holder);
    EXPECT_FALSE(outer.fitsBinaryForm());
    capture.clear();
    EXPECT_EQ(outer.asBinBuffer(), "");
    EXPECT_EQ(capture.size(), 1u);
}
