// The group writer, which writes its slots and its pair set as whole runs
// and checks each run once for the pair delimiter, against a plain writer
// made here of the one-pair write: every slot in slot order, then the pair
// set, each live pair on its own. The same bytes for messages built every
// way, with delimiters that values, tags and numbers may hold.
#include "TextTestUtil.h"

#include <ZV/fixMessage/fixBinMessage/Message.h>
#include <ZV/fixMessage/fixBinMessage/TagValueGroup.h>
#include <fix/ZVFixNonASCIITag.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using kre::fix::bin::Message;
using kre::fix::bin::TagValueGroup;
using kre::fix::bin::TagValuePair;
using namespace fixtexttest;

namespace {

bool isHeader(int tag) { return tag == 8 || tag == 9 || tag == 35; }

// The text of every live pair, one pair at a time: the header pairs of a
// message first, its trailer last. Length and data fields are left to the
// writer's own tests.
std::string plainText(const TagValueGroup& g, bool message, char tagDelim, char pairDelim)
{
    TagValueGroup::OBuffer out;
    auto write = [&](const TagValuePair* d) {
        if (d != nullptr && d->isLive()) d->writeAsciiPair(out, tagDelim, pairDelim);
    };
    if (message)
        for (int tag : {8, 9, 35}) write(g.getTVPairPointer(tag));
    for (unsigned k = 1; k <= g.getNumCommonPairs(); ++k) {
        const TagValuePair& d = g.getCommonPairs()[k];
        if (!message || !isHeader(d.tag())) write(&d);
    }
    g.getPairSet().foreach([&](int tag, const TagValuePair& d) {
        if (tag > 0 && !(message && isHeader(tag))) write(&d);
    });
    if (message) {
        const char trailer[] = {'1', '0', tagDelim, '0', '0', '0', pairDelim};
        out.append(trailer, sizeof trailer);
    }
    return out.asString();
}

std::string written(const TagValueGroup& g, char tagDelim, char pairDelim)
{
    TagValueGroup::OBuffer out;
    g.writeAscii(out, tagDelim, pairDelim, false, nullptr);
    return out.asString();
}

using Build = std::function<void(TagValueGroup&)>;

struct Case {
    const char* name;
    Build build;
};

const std::string Long40(40, 'L');
const std::string Long300(300, 'B');

std::vector<Case> cases()
{
    return {
        {"texts of every length class",
         [](TagValueGroup& g) {
             g.setPair(11, "");
             g.setPair(37, "A");
             g.setPair(17, std::string(32, 'x'));
             g.setPair(55, std::string(33, 'y'));
             g.setPair(58, Long40);
             g.setPair(60, Long300);
             g.setPair(5001, Long300);
             g.setPair(5002, "set");
         }},
        {"typed values",
         [](TagValueGroup& g) {
             g.setPair(54, '1');
             g.setPair(38, 100);
             g.setPair(32, -7);
             g.setPair(151, std::numeric_limits<int>::min());
             g.setPair(14, 12345678901L);
             g.setPair(10916, std::numeric_limits<long>::min());
             g.setPair(44, 101.125);
             g.setPair(31, -0.5);
             g.setPair(6, 1e300);
             g.setPair(99, std::nan(""));
             g.setPair(5003, 2.5f);
             g.setPair(5004, 99.99);
             g.setPair(10914, QVUuid(true));
         }},
        {"pair-set tags of one to four digits, either side of 1024",
         [](TagValueGroup& g) {
             g.setPair(7, "one digit");
             g.setPair(447, 'D');
             g.setPair(999, 42);
             g.setPair(1000, 1.25);
             g.setPair(1023, "last below");
             g.setPair(1024, "first above");
         }},
        {"the same price twice, and prices side by side",
         [](TagValueGroup& g) {
             g.setPair(44, 101.125);
             g.setPair(31, 101.125);
             g.setPair(6, 101.25);
             g.setPair(5005, 101.125);
             g.setPair(5006, -101.125);
         }},
        {"values holding the delimiters",
         [](TagValueGroup& g) {
             g.setPair(11, "A");
             g.setPair(37, std::string("x") + SOH + "y");
             g.setPair(17, "a;b");
             g.setPair(55, "c,d");
             g.setPair(58, std::string(40, ';'));
             g.setPair(5007, std::string("p") + SOH);
             g.setPair(5008, "q;");
             g.setPair(54, ';');
         }},
        {"rewrites in place and appended, erased pairs",
         [](TagValueGroup& g) {
             g.setPair(11, "LONGER-FIRST");
             g.setPair(11, "short");
             g.setPair(17, Long40);
             g.setPair(17, "short in a long one");
             g.setPair(37, "s");
             g.setPair(37, "now much longer than before");
             g.setPair(38, "100");
             g.setPair(38, 200);
             g.setPair(44, 1.5);
             g.setPair(44, "text now");
             g.setPair(58, "gone");
             g.eraseTag(58);
             g.setPair(5009, "gone too");
             g.eraseTag(5009);
             g.setPair(5010, "kept");
         }},
        {"erased pairs compacted away, in a slot and in the pair set",
         [](TagValueGroup& g) {
             g.setPair(11, "A");
             g.setPair(58, "gone");
             g.setPair(5013, "gone too");
             g.eraseTag(58);
             g.eraseTag(5013);
             g.compact();
             g.setPair(5014, "kept");
         }},
        {"header fields erased, the one after them kept",
         [](TagValueGroup& g) {
             g.setPair(8, "FIX.4.2");
             g.setPair(9, 0);
             g.setPair(35, "8");
             g.setPair(11, "A");
             g.eraseTag(8);
             g.eraseTag(35);
         }},
        {"parsed, read and changed",
         [](TagValueGroup& g) {
             ASSERT_TRUE(g.setAsciiBuffer(soh("8=FIX.4.2|9=12|35=8|49=S|56=T|11=C1|38=100|44=101.25|54=1|5011=z|"
                                              "58=note|"),
                                          '=', SOH, false));
             int qty = 0;
             double px = 0;
             char side = 0;
             ASSERT_TRUE(g.getPair(38, qty) && g.getPair(44, px) && g.getPair(54, side));
             g.setPair(11, "C2");
             g.eraseTag(58);
             g.setPair(5012, 7);
         }},
    };
}

struct Delimiters {
    char tag;
    char pair;
};

// FIX, the log form, others, a digit that tags and numbers hold, and one
// delimiter for both.
constexpr Delimiters AllDelimiters[] = {{'=', SOH}, {'=', ';'}, {':', ','}, {'=', '1'}, {'=', '.'}, {';', ';'}};

}

TEST(TextWriteRun, AsThePlainWriterByteForByte)
{
    for (const auto code : AllWriteCodes) {
        ScopedTextWriteCode scoped(code);
        for (const Case& c : cases()) {
            for (bool message : {false, true}) {
                std::unique_ptr<TagValueGroup> g(message ? new Message() : new TagValueGroup());
                c.build(*g);
                for (const Delimiters& d : AllDelimiters) {
                    const std::string expected = plainText(*g, message, d.tag, d.pair);
                    EXPECT_EQ(bars(written(*g, d.tag, d.pair)), bars(expected))
                        << c.name << (message ? " (message)" : "") << " delimiters " << d.tag << d.pair << " code "
                        << int(code);
                    EXPECT_EQ(written(*g, d.tag, d.pair), expected) << c.name << ": a second pass writes the same";
                }
            }
        }
    }
}

// A run with a delimited value is written again pair by pair from where it
// began: what the writer had before the run stays.
TEST(TextWriteRun, RewrittenRunKeepsWhatCameBefore)
{
    Message m;
    m.setPair(35, "8");
    m.setPair(11, "A");
    m.setPair(37, "x;y");
    m.setPair(5013, "p;q");
    m.setPair(5014, 5);
    TagValueGroup::OBuffer out;
    out.append("lead;", 5);
    m.writeAscii(out, '=', ';', false, nullptr);
    const std::string body = out.asString();
    EXPECT_EQ(body.substr(0, 5), "lead;");
    EXPECT_EQ(body.substr(5), plainText(m, true, '=', ';'));
}

// Prices far more than the texts kept per thread, each written twice: a
// kept text serves only the value it was made of.
TEST(TextWriteRun, PricesOfManyValues)
{
    TagValueGroup g;
    for (int i = 0; i < 2000; ++i) {
        const double px = 100 + i / 64.0;
        g.setPair(44, px);
        g.setPair(31, -px);
        g.setPair(6, std::nextafter(px, 1e300));
        const std::string expected = plainText(g, false, '=', SOH);
        ASSERT_EQ(written(g, '=', SOH), expected) << px;
        ASSERT_EQ(written(g, '=', SOH), expected) << px;
    }
}

// Behind what the output holds already, with room left for the whole run
// and with too little of it (the output grows as the pairs need): the same
// bytes, also when a value holds the pair delimiter.
TEST(TextWriteRun, BehindOutputOfAnyFill)
{
    for (const auto code : AllWriteCodes) {
        ScopedTextWriteCode scoped(code);
        for (const Case& c : cases()) {
            Message m;
            c.build(m);
            const std::string expected = plainText(m, true, '=', SOH);
            for (size_t fill : {size_t(0), size_t(1000), size_t(7000), size_t(8190), size_t(9000)}) {
                TagValueGroup::OBuffer out;
                const std::string lead(fill, 'f');
                out.append(lead.data(), lead.size());
                m.writeAscii(out, '=', SOH, false, nullptr);
                EXPECT_EQ(bars(out.asString().substr(fill)), bars(expected))
                    << c.name << " after " << fill << " bytes, code " << int(code);
                EXPECT_EQ(out.asString().substr(0, fill), lead) << c.name;
            }
        }
    }
}

// Into an output with every room left from none to more than the largest
// run can take: the same bytes, and nothing stored past the room while the
// output keeps its block (a run written at once must fit what is left).
TEST(TextWriteRun, NeverPastTheRoomLeft)
{
    constexpr size_t Fill = 3;
    constexpr size_t Guard = 64;
    for (const auto code : AllWriteCodes) {
        ScopedTextWriteCode scoped(code);
        for (const Case& c : cases()) {
            Message m;
            c.build(m);
            const std::string expected = plainText(m, true, '=', SOH);
            size_t kept = 0;
            for (size_t room = 0; room <= TagValueGroup::OBuffer::fixedSize(); ++room) {
                char* const block = new char[Fill + room + Guard];
                std::memset(block, 'f', Fill);
                std::memset(block + Fill, 'r', room + Guard);
                TagValueGroup::OBuffer out(block, Fill + room, true, Fill);
                m.writeAscii(out, '=', SOH, false, nullptr);
                ASSERT_EQ(bars(out.asString()), bars("fff" + expected))
                    << c.name << " room " << room << " code " << int(code);
                if (out.getBuffer() != block) continue;
                ++kept;
                ASSERT_EQ(std::string(block + Fill + room, Guard), std::string(Guard, 'r'))
                    << c.name << ": stored past a room of " << room;
            }
            EXPECT_GT(kept, 0u) << c.name;
        }
    }
}
