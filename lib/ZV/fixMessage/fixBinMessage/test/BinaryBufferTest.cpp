// Binary output, merging into one buffer, re-pointing and compaction.
#include "BinTestUtil.h"

#include <ZV/fixMessage/fixBinMessage/CommonTags.h>
#include <ZV/fixMessage/fixBinMessage/TagValueGroup.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>

using kre::fix::bin::TagValueBuffer;
using kre::fix::bin::TagValueGroup;
using kre::fix::bin::TagValuePair;
using namespace bfixtest;

namespace {

std::string text(const TagValueGroup& g, int tag)
{
    std::string s;
    return g.getPair(tag, s) ? s : "<none>";
}

// A group with a small main buffer, so that later pairs go to extra buffers.
std::unique_ptr<TagValueGroup> smallGroup() { return std::make_unique<TagValueGroup>(false, 40, 47); }

// Values in the main buffer and in two extra buffers.
void fillAcrossBuffers(TagValueGroup& g)
{
    g.setPair(44, 1.25);             // main
    g.setPair(58, "main text");      // main
    g.setPair(1000, std::string(480, 'a')); // first extra buffer
    g.setPair(1001, std::string(100, 'b')); // does not fit there: second extra buffer
    g.setPair(38, 7.0);              // second extra buffer
}

void expectAcrossBuffers(const TagValueGroup& g)
{
    double px = 0, qty = 0;
    EXPECT_TRUE(g.getPair(44, px) && g.getPair(38, qty));
    EXPECT_EQ(px, 1.25);
    EXPECT_EQ(qty, 7.0);
    EXPECT_EQ(text(g, 58), "main text");
    EXPECT_EQ(text(g, 1000), std::string(480, 'a'));
    EXPECT_EQ(text(g, 1001), std::string(100, 'b'));
}

}

TEST(BinaryBuffer, OutputOfMainAndExtraBuffers)
{
    auto g = smallGroup();
    fillAcrossBuffers(*g);
    ASSERT_EQ(g->getExtraBuffers().size(), 2u);
    const std::string whole = message(*g);
    EXPECT_EQ(g->asBinBuffer(), whole);
    EXPECT_EQ(g->getOutputBuffLen(), whole.size() - 8);

    TagValueGroup::OBuffer out;
    out.append("..", 2);
    ASSERT_TRUE(g->asBinBuffer(out));
    EXPECT_EQ(std::string(out.getBuffer() + 2, out.pcount() - 2), whole);

    TagValueBuffer view{};
    EXPECT_EQ(g->asBinBuffer(view), whole.size());
    EXPECT_EQ(std::string(view._start, view._size), whole);
    EXPECT_TRUE(g->getExtraBuffers().empty());
    EXPECT_EQ(g->getBuffSize(), whole.size());
    expectAcrossBuffers(*g);
    // The merged buffer is full: the next pair goes to an extra buffer.
    g->setPair(58, "a longer main text");
    EXPECT_EQ(text(*g, 58), "a longer main text");
    TagValueGroup back;
    ASSERT_TRUE(back.setBinBuffer(g->asBinBuffer(), true, true));
    EXPECT_EQ(text(back, 58), "a longer main text");
}

TEST(BinaryBuffer, ReplaceAllPointsIntoTheCopy)
{
    auto g = smallGroup();
    fillAcrossBuffers(*g);
    const std::string whole = message(*g);
    std::unique_ptr<char[]> copy(new char[whole.size() + TagValueGroup::SPARE_BYTES]);
    std::memcpy(copy.get(), whole.data(), whole.size());
    EXPECT_TRUE(g->replaceAllTVPairBuffer(copy.get()));
    for (int tag : {44, 58, 1000, 1001, 38}) {
        const char* start = nullptr;
        size_t length = 0;
        ASSERT_TRUE(g->getPair(tag, start, length)) << tag;
        EXPECT_GE(start, copy.get()) << tag;
        EXPECT_LE(start + length, copy.get() + whole.size()) << tag;
    }
    expectAcrossBuffers(*g);
}

TEST(BinaryBuffer, CompactionRemovesErasedPairsAndUnusedRoom)
{
    auto g = smallGroup();
    fillAcrossBuffers(*g);
    g->setPair(58, "AB");                         // in place: 7 bytes of room unused
    g->setPair(1000, std::string(490, 'c'));      // erases the 480-byte pair, appends in a third buffer
    g->eraseTag(38);                              // erased in the second buffer
    g->setPair(1001, "short");                    // unused room in the second buffer
    const std::string before = g->asBinBuffer();

    // The erased 480-byte text (5 + 482) and Double (3 + 8), and the unused
    // room of 58 (10 - 3) and of 1001 (101 - 6).
    const size_t expected = 487 + 11 + 7 + 95;
    EXPECT_EQ(g->compact(), expected);
    const std::string after = g->asBinBuffer();
    EXPECT_EQ(after.size(), before.size() - expected);
    EXPECT_EQ(g->getTagsBuffLen(), after.size());
    EXPECT_EQ(text(*g, 58), "AB");
    EXPECT_EQ(text(*g, 1000), std::string(490, 'c'));
    EXPECT_EQ(text(*g, 1001), "short");
    double v = 0;
    EXPECT_FALSE(g->getPair(38, v));
    EXPECT_EQ(g->getTVPairPointer(38)->_header._valuep, nullptr);

    // The offsets are right: a copy re-points by them, a read sees the same.
    TagValueGroup copy(*g);
    TagValueGroup back;
    ASSERT_TRUE(back.setBinBuffer(after, true, true));
    for (const TagValueGroup* t : {&copy, &back}) {
        EXPECT_EQ(text(*t, 58), "AB");
        EXPECT_EQ(text(*t, 1000), std::string(490, 'c'));
        EXPECT_EQ(text(*t, 1001), "short");
        double px = 0;
        EXPECT_TRUE(t->getPair(44, px));
        EXPECT_EQ(px, 1.25);
    }
    // Nothing left to remove; writes go on normally.
    EXPECT_EQ(g->compact(), 0u);
    g->setPair(38, 9.0);
    g->setPair(58, "longer than before");
    TagValueGroup again;
    ASSERT_TRUE(again.setBinBuffer(g->asBinBuffer(), true, true));
    EXPECT_EQ(text(again, 58), "longer than before");
    EXPECT_TRUE(again.getPair(38, v));
    EXPECT_EQ(v, 9.0);
}

// A text message may hold a tag live twice; the descriptor is bound to the
// last occurrence and must move only with that one.
TEST(BinaryBuffer, CompactionWithATagTwice)
{
    const std::string pairs =
        bytes({0x3F, 0x08, 0x2C, 0, 0, 0, 0, 0, 0, 0, 0}) + // erased Double of 44
        bytes({0x2A, 0x04, 0x3A, 0x01, 'a', 0, 0}) +       // 58 "a", 2 bytes unused
        bytes({0x2C, 0x04, 0x26, 5, 0, 0, 0}) +             // Int32 38 = 5
        bytes({0x2A, 0x04, 0x3A, 0x02, 'b', 'c', 0});       // 58 "bc" again, 1 byte unused
    for (const bool lazy : {false, true}) {
        SCOPED_TRACE(lazy ? "lazy" : "full");
        TagValueGroup g(lazy, 8, 47); // every later write goes to an extra buffer
        ASSERT_TRUE(g.setBinBuffer(prefix() + pairs, true, true));
        g.setPair(1000, "x");
        g.eraseTag(1000);
        g.setPair(1001, "in extra");

        EXPECT_EQ(g.compact(), 11u + 2 + 1 + 6);
        EXPECT_EQ(hex(g.asBinBuffer()),
                  hex(prefix() + bytes({0x2A, 0x02, 0x3A, 0x01, 'a', 0x2C, 0x04, 0x26, 5, 0, 0, 0, 0x2A, 0x03, 0x3A,
                                        0x02, 'b', 'c', 0x4A, 0x09, 0xE9, 0x03, 0x08}) +
                      "in extra"));
        TagValueGroup copy(g);
        for (const TagValueGroup* t : {&g, &copy}) {
            EXPECT_EQ(text(*t, 58), "bc");
            EXPECT_EQ(text(*t, 1001), "in extra");
            int qty = 0;
            EXPECT_TRUE(t->getPair(38, qty));
            EXPECT_EQ(qty, 5);
        }
    }
}

// ---------------------------------------------------------------- reading: the parse against the decoder

namespace {

// What a read of `wire` (prefix and flat pairs) must give, from the general
// decoder alone, pair by pair: refused at the first pair it refuses, else
// the last live pair of each tag. Empty `groups` means no repeating-group
// pair was met (the cases compared here).
struct Expected {
    bool accepted = true;
    bool groups = false;
    struct Bound {
        TagValuePair::Header header;
        size_t valueAt; // of the value in the payload
        uint32_t offset;
    };
    std::map<int, Bound> tags;
};

Expected decodeAlone(const std::string& wire)
{
    Expected x;
    const char* const start = wire.data() + TagValueGroup::MAGIC_NUM_AND_VERSION_SIZE;
    const char* const end = wire.data() + wire.size();
    for (const char* p = start; p < end;) {
        TagValuePair::Header h;
        if (TagValuePair::decodeHeader(p, end, h) != TagValuePair::Ok) {
            x.accepted = false;
            return x;
        }
        if (h._type == TagValuePair::RepeatingGroup) {
            x.groups = true;
            return x;
        }
        if (h._type != TagValuePair::Invalid)
            x.tags[h._tag] = {h, size_t(h._valuep - start),
                              uint32_t(TagValueGroup::MAGIC_NUM_AND_VERSION_SIZE + size_t(p - start))};
        p = h._valuep + h._capacity;
    }
    return x;
}

// The read of `wire` into `g` binds what the decoder finds, descriptor by
// descriptor, and nothing else.
void expectReadAsDecoded(TagValueGroup& g, const std::string& wire)
{
    const Expected x = decodeAlone(wire);
    if (x.groups) return;
    ASSERT_EQ(g.setBinBuffer(wire, true, true), x.accepted);
    std::set<int> tags;
    g.getTags(tags);
    if (!x.accepted) {
        EXPECT_TRUE(tags.empty());
        return;
    }
    std::set<int> expectedTags;
    for (const auto& [tag, b] : x.tags) {
        expectedTags.insert(tag);
        const TagValuePair* d = g.getTVPairPointer(tag);
        ASSERT_NE(d, nullptr) << tag;
        const TagValuePair::Header& h = d->_header;
        const TagValuePair::Header& e = b.header;
        EXPECT_EQ(h._bigCapacity, e._bigCapacity) << tag;
        EXPECT_EQ(h._capacitySize, e._capacitySize) << tag;
        EXPECT_EQ(h._tagSize, e._tagSize) << tag;
        EXPECT_EQ(h._size, e._size) << tag;
        EXPECT_EQ(h._type, e._type) << tag;
        EXPECT_EQ(h._capacity, e._capacity) << tag;
        EXPECT_EQ(h._tag, e._tag) << tag;
        EXPECT_EQ(h._valuep, g.getBuffer() + TagValueGroup::MAGIC_NUM_AND_VERSION_SIZE + b.valueAt) << tag;
        EXPECT_EQ(d->_offsetInMsgBuff, b.offset) << tag;
        EXPECT_EQ(d->_attributeStatus, TagValuePair::Unknown) << tag;
    }
    EXPECT_EQ(tags, expectedTags);
}

}

// The parse binds each pair as the general decoder decodes it, for messages
// of every kind of pair, every cut of them and bytes changed at every
// place: the slots' run by the word and the pair-by-pair loop agree.
TEST(BinaryBuffer, ReadBindsEveryPairAsTheDecoderDoes)
{
    ASSERT_NE(kre::fix::bin::CommonTags::slotOf(54), 0u);
    ASSERT_NE(kre::fix::bin::CommonTags::slotOf(7202), 0u);
    const struct {
        const char* name;
        void (*build)(TagValueGroup&);
    } messages[] = {
        {"slot texts and numbers",
         [](TagValueGroup& g) {
             g.setPair(35, "D"), g.setPair(54, "1"), g.setPair(38, 500.0), g.setPair(44, 10.25);
             g.setPair(7202, "reply.om"), g.setPair(11, "CL1"), g.setPair(10916, 7u);
         }},
        {"every type",
         [](TagValueGroup& g) {
             g.setPair(54, 'A'), g.setPair(38, -7), g.setPair(44, 2.5f), g.setPair(31, 9.5);
             g.setPair(32, 123456789012L), g.setPair(10914, QVUuid(true)), g.setPair(58, "text");
         }},
        {"long texts, tags without slots and of three bytes",
         [](TagValueGroup& g) {
             g.setPair(58, std::string(300, 'x')), g.setPair(9001, "unslotted"), g.setPair(123456, "three");
             g.setPair(54, "2"), g.setPair(99999, 4.0), g.setPair(7202, std::string(254, 'r'));
         }},
        {"erased and rewritten pairs",
         [](TagValueGroup& g) {
             g.setPair(54, "1"), g.setPair(38, 1.0), g.setPair(11, "A"), g.setPair(11, "LONGER-ID");
             g.eraseTag(38), g.setPair(54, "2"), g.setPair(44, 3), g.setPair(44, 3.5), g.setPair(58, "t");
         }},
    };
    for (const auto& m : messages) {
        SCOPED_TRACE(m.name);
        TagValueGroup built;
        m.build(built);
        const std::string wire = built.asBinBuffer();
        ASSERT_TRUE(decodeAlone(wire).accepted);
        TagValueGroup g;
        expectReadAsDecoded(g, wire);
        // Read again over the last read, as a pooled body is.
        expectReadAsDecoded(g, wire);
        for (size_t n = TagValueGroup::MAGIC_NUM_AND_VERSION_SIZE; n < wire.size(); ++n) {
            SCOPED_TRACE("cut at " + std::to_string(n));
            expectReadAsDecoded(g, wire.substr(0, n));
        }
        for (size_t at = TagValueGroup::MAGIC_NUM_AND_VERSION_SIZE; at < wire.size(); ++at)
            for (const unsigned char byte : {0x00, 0x01, 0x2A, 0x4C, 0x6A, 0x8A, 0xFF}) {
                SCOPED_TRACE("byte " + std::to_string(at) + " as " + std::to_string(byte));
                std::string changed = wire;
                changed[at] = static_cast<char>(byte);
                expectReadAsDecoded(g, changed);
            }
    }
}
