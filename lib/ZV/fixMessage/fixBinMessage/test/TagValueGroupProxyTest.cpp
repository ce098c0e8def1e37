#include "BinTestUtil.h"
#include "ChildTestUtil.h"

#include <ZV/fixMessage/fixBinMessage/CommonTags.h>
#include <ZV/fixMessage/fixBinMessage/TagValueGroup.h>
#include <ZV/fixMessage/fixBinMessage/TagValueGroupProxy.h>
#include <kre/zarnRules/types/ConfigUS.h>
#include <ZV/utility/core/test-support/AllocationCount.h>
#include <toolkit/QVLog.h>

#include "ProxyTestUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>

using kre::fix::bin::CommonTags;
using kre::fix::bin::TagValueBuffer;
using kre::fix::bin::TagValueGroup;
using kre::fix::bin::TagValueGroupProxy;
using kre::fix::bin::TagValuePair;
using kre::pool::OM::FixTagList;
using namespace bfixtest;

using kre::utility::testsupport::AllocationScope;

namespace {

// This program links no application registration, so the default list that
// Proxy mirrors is in force; EngineProxy is used in child processes only.
using EngineProxy = TagValueGroupProxy<kre::pool::OM::ConfigUS::FixTags>;

static_assert(sizeof(Proxy) == sizeof(void*), "the proxy is one reference");

TagValueBuffer view(const char* s) { return TagValueBuffer{s, std::strlen(s)}; }
std::string text(const TagValueBuffer& v) { return std::string(v._start, v._size); }

unsigned char indicator(const TagValuePair& p) { return static_cast<unsigned char>(*p.headerStart()); }

const QVUuid& someUuid()
{
    static const QVUuid u(true);
    return u;
}

// The states a group is written in: new, reset after a build (slots with
// old descriptors), holding a parsed text not yet built into pairs, read from
// a binary buffer (the build `binaryOf` makes), and with its main buffer full
// (pairs go to extra buffers).
struct GroupStates {
    struct State {
        const char* name;
        void (*prepare)(TagValueGroup&, const std::string&, const std::string&);
    };
    template <class Build>
    explicit GroupStates(Build&& binaryOf)
    {
        TagValueGroup built;
        binaryOf(built);
        binary = built.asBinBuffer();
    }
    const State* begin() const { return std::begin(list); }
    const State* end() const { return std::end(list); }

    const std::string ascii = "35=D\x01" "11=C1\x01" "38=100\x01" "54=1\x01" "55=IBM\x01" "17=XYZ\x01";
    std::string binary;
    static constexpr State list[] = {
        {"new", [](TagValueGroup&, const std::string&, const std::string&) {}},
        {"reset after a build",
         [](TagValueGroup& g, const std::string&, const std::string&) {
             g.setPair(38, 1.0);
             g.setPair(17, "OLD-EXEC-ID");
             g.setPair(10914, someUuid());
             (void)g.asBinBuffer();
             g.reset();
         }},
        {"parsed text pending",
         [](TagValueGroup& g, const std::string& a, const std::string&) {
             ASSERT_TRUE(g.setAsciiBufferLite(a, '=', '\x01'));
         }},
        {"read from binary",
         [](TagValueGroup& g, const std::string&, const std::string& b) {
             ASSERT_TRUE(g.setBinBuffer(b, true, true));
         }},
        {"main buffer full",
         [](TagValueGroup& g, const std::string&, const std::string&) {
             const std::string filler(200, 'f');
             for (int tag = 9000; g.getExtraBuffers().empty(); ++tag) g.setPair(tag, filler);
         }},
    };
};

class TagValueGroupProxyTest : public ::testing::Test {
protected:
    TagValueGroup g;
    Proxy p{g};
};

}

TEST_F(TagValueGroupProxyTest, ViewsTheGroupItWasMadeOn)
{
    const Proxy copy = p;
    EXPECT_EQ(&copy.getTVG(), &g);
    EXPECT_EQ(&static_cast<const TagValueGroup&>(copy), &g);
    EXPECT_EQ(&static_cast<TagValueGroup&>(p), &g);
    ASSERT_TRUE(p.setPair<44>(10.5));
    double d = 0;
    EXPECT_TRUE(copy.getPair<44>(d));
    EXPECT_EQ(d, 10.5);
}

// Each kind is stored with its own type and width, read back through the
// proxy and through the group by tag, and rewritten in place.
TEST_F(TagValueGroupProxyTest, EachKindIsStoredWithItsTypeAndWidth)
{
    auto check = [&]<int TAG, class T>(std::integral_constant<int, TAG>, const T& first, const T& second,
                                       TagValuePair::ValueType type, size_t width, const char* name) {
        SCOPED_TRACE(name);
        const size_t before = g.getTagsBuffLen();
        EXPECT_FALSE(p.hasTag<TAG>());
        ASSERT_TRUE(p.setPair<TAG>(first));
        EXPECT_TRUE(p.hasTag<TAG>());
        const TagValuePair* pair = g.getTVPairPointer(TAG);
        ASSERT_NE(pair, nullptr);
        EXPECT_EQ(pair->type(), type);
        EXPECT_EQ(pair->tag(), TAG);
        EXPECT_EQ(pair->usedSize(), width);
        EXPECT_EQ(pair->_offsetInMsgBuff, before);
        EXPECT_EQ(g.getTagsBuffLen(), before + pair->_header._size + pair->_header._capacity);
        T back{};
        ASSERT_TRUE(p.getPair<TAG>(back));
        if constexpr (std::is_same_v<T, TagValueBuffer>) {
            EXPECT_EQ(text(back), text(first));
            std::string s;
            EXPECT_TRUE(g.getPair(TAG, s));
            EXPECT_EQ(s, text(first));
        } else {
            EXPECT_EQ(back, first);
            T viaGroup{};
            EXPECT_TRUE(g.getPair(TAG, viaGroup));
            EXPECT_EQ(viaGroup, first);
        }
        // Same width (or shorter text): in place.
        const size_t len = g.getTagsBuffLen();
        ASSERT_TRUE(p.setPair<TAG>(second));
        EXPECT_EQ(g.getTagsBuffLen(), len);
        EXPECT_EQ(g.getTVPairPointer(TAG), pair);
        ASSERT_TRUE(p.getPair<TAG>(back));
        if constexpr (std::is_same_v<T, TagValueBuffer>)
            EXPECT_EQ(text(back), text(second));
        else
            EXPECT_EQ(back, second);
    };
    using std::integral_constant;
    check(integral_constant<int, 44>{}, 10.25, -3.5, TagValuePair::Double, 8, "double");
    check(integral_constant<int, 38>{}, -7, 2147483647, TagValuePair::Int32, 4, "int");
    check(integral_constant<int, 10916>{}, 4000000000u, 1u, TagValuePair::Int32, 4, "unsigned int");
    check(integral_constant<int, 52>{}, 1UL << 40, ~0UL, TagValuePair::Int64, 8, "unsigned long");
    check(integral_constant<int, 10914>{}, someUuid(), QVUuid(true), TagValuePair::Uuid, 16, "QVUuid");
    check(integral_constant<int, 11>{}, view("CLORD-1"), view("CL-2"), TagValuePair::String, 8, "text");

    // A negative int is its two's complement in four bytes.
    const TagValuePair* qty = g.getTVPairPointer(38);
    ASSERT_TRUE(p.setPair<38>(-2));
    EXPECT_EQ(hex(std::string(qty->headerStart(), 7)), hex(bytes({0x2C, 0x04, 0x26, 0xFE, 0xFF, 0xFF, 0xFF})));
}

// For every tag of the list, the proxy's slot is the descriptor that a
// lookup by tag finds, in both directions.
TEST_F(TagValueGroupProxyTest, AddressesTheSamePairAsALookupByTag)
{
    [&]<size_t... I>(std::index_sequence<I...>) {
        auto one = [&]<int TAG>(std::integral_constant<int, TAG>, unsigned i) {
            ASSERT_TRUE(p.setPair<TAG>(i));
            EXPECT_EQ(g.getTVPairPointer(TAG), g.getCommonPairs() + i + 1) << TAG;
            unsigned v = 0;
            EXPECT_TRUE(g.getPair(TAG, v));
            EXPECT_EQ(v, i) << TAG;
            ASSERT_TRUE(g.setPair(TAG, i + 100));
            EXPECT_TRUE(p.getPair<TAG>(v));
            EXPECT_EQ(v, i + 100) << TAG;
        };
        (one(std::integral_constant<int, DefaultTags::tags[I]>{}, unsigned(I)), ...);
    }(std::make_index_sequence<DefaultTags::size>{});
    EXPECT_EQ(g.getPairSet().size(), 0u);
}

// The engine's list, registered as the engine registers it: slots 1 to 89,
// and the proxy meets the group's lookup on every one of them.
TEST(TagValueGroupProxyEngineTags, EveryTagOfTheEngineListSitsInItsSlot)
{
    inChild([] {
        std::string f;
        using Tags = kre::pool::OM::ConfigUS::FixTags;
        REQUIRE(CommonTags::registerApplicationCommonTags(Tags::tags.data(), Tags::size));
        REQUIRE(CommonTags::numOfCommonTags() == 93);
        TagValueGroup g;
        EngineProxy p(g);
        [&]<size_t... I>(std::index_sequence<I...>) {
            auto one = [&]<int TAG>(std::integral_constant<int, TAG>, unsigned i) {
                REQUIRE(p.setPair<TAG>(i + 1));
                REQUIRE(g.getTVPairPointer(TAG) == g.getCommonPairs() + i + 1);
                unsigned v = 0;
                REQUIRE(g.getPair(TAG, v) && v == i + 1);
                REQUIRE(p.hasTag<TAG>());
                REQUIRE(p.eraseTag<TAG>());
                REQUIRE(!g.getPair(TAG, v));
            };
            (one(std::integral_constant<int, Tags::tags[I]>{}, unsigned(I)), ...);
        }(std::make_index_sequence<Tags::size>{});
        REQUIRE(g.getPairSet().size() == 0);
        return f;
    });
}

TEST_F(TagValueGroupProxyTest, EmptyTextErasesTheTag)
{
    const char nul[] = "\0xyz";
    const TagValueBuffer empties[] = {{nullptr, 0}, {nullptr, 3}, {"ABC", 0}, {nul, 4}};
    for (const TagValueBuffer& empty : empties) {
        SCOPED_TRACE(testing::Message() << "start " << (empty._start ? "set" : "null") << ", size " << empty._size);
        TagValueGroup t;
        Proxy q(t);
        // Absent: nothing to erase, nothing written.
        EXPECT_FALSE(q.setPair<59>(empty));
        EXPECT_EQ(t.getTagsBuffLen(), 8u);
        EXPECT_FALSE(q.hasTag<59>());

        ASSERT_TRUE(q.setPair<59>(view("0")));
        const std::string before = message(t);
        EXPECT_TRUE(q.setPair<59>(empty));
        EXPECT_FALSE(q.hasTag<59>());
        EXPECT_EQ(indicator(*t.getTVPairPointer(59)) & 0x1F, 31);
        // The pair keeps its bytes and length; only the type bits change.
        EXPECT_EQ(message(t).substr(9), before.substr(9));
        std::string s = "untouched";
        EXPECT_FALSE(t.getPair(59, s));
        EXPECT_EQ(s, "untouched");
        EXPECT_FALSE(q.setPair<59>(empty));
    }
}

TEST_F(TagValueGroupProxyTest, EraseAndHas)
{
    EXPECT_FALSE(p.eraseTag<7319>());
    ASSERT_TRUE(p.setPair<7319>(view("Y")));
    EXPECT_TRUE(p.hasTag<7319>());
    EXPECT_TRUE(p.eraseTag<7319>());
    EXPECT_FALSE(p.hasTag<7319>());
    EXPECT_FALSE(p.eraseTag<7319>());
    TagValueBuffer v{"kept", 4};
    EXPECT_FALSE(p.getPair<7319>(v));
    EXPECT_EQ(text(v), "kept");
    double d = 1.5;
    EXPECT_FALSE(p.getPair<7319>(d));
    EXPECT_EQ(d, 1.5);
}

// A value that does not fit its pair moves: the old pair is erased in the
// buffer and a new pair is appended at the end of the message.
TEST_F(TagValueGroupProxyTest, ValueThatDoesNotFitMovesToANewPair)
{
    ASSERT_TRUE(g.setPair(31, "1.5")); // String, capacity 4
    const TagValuePair* pair = g.getTVPairPointer(31);
    const char* oldHeader = pair->headerStart();
    const size_t len = g.getTagsBuffLen();
    EXPECT_TRUE(p.setPair<31>(2.25));
    EXPECT_EQ(g.getTagsBuffLen(), len + 2 + 1 + 8);
    EXPECT_EQ(static_cast<unsigned char>(*oldHeader) & 0x1F, 31);
    EXPECT_EQ(pair->type(), TagValuePair::Double);
    EXPECT_EQ(pair->_offsetInMsgBuff, len);
    EXPECT_EQ(hex(message(g).substr(len)), hex(bytes({0x2E, 0x08, 0x1F}) + std::string("\0\0\0\0\0\0\x02\x40", 8)));

    // A longer text moves too; a shorter one stays.
    ASSERT_TRUE(p.setPair<11>(view("AB")));
    const size_t len2 = g.getTagsBuffLen();
    EXPECT_TRUE(p.setPair<11>(view("ABCDEFG")));
    EXPECT_EQ(g.getTagsBuffLen(), len2 + 3 + 8);
    EXPECT_TRUE(p.setPair<11>(view("XY")));
    EXPECT_EQ(g.getTagsBuffLen(), len2 + 3 + 8);
    TagValueBuffer v{};
    ASSERT_TRUE(p.getPair<11>(v));
    EXPECT_EQ(text(v), "XY");

    // A UUID on a short text pair.
    ASSERT_TRUE(p.setPair<10914>(view("short")));
    EXPECT_TRUE(p.setPair<10914>(someUuid()));
    EXPECT_EQ(g.getTVPairPointer(10914)->type(), TagValuePair::Uuid);
    QVUuid u;
    EXPECT_TRUE(p.getPair<10914>(u));
    EXPECT_EQ(u, someUuid());
}

TEST_F(TagValueGroupProxyTest, ErasedPairWithRoomIsRevivedInPlace)
{
    ASSERT_TRUE(p.setPair<44>(1UL)); // Int64, capacity 8
    ASSERT_TRUE(p.eraseTag<44>());
    const size_t len = g.getTagsBuffLen();
    EXPECT_TRUE(p.setPair<44>(10.5));
    EXPECT_EQ(g.getTagsBuffLen(), len);
    EXPECT_TRUE(p.hasTag<44>());
    EXPECT_EQ(indicator(*g.getTVPairPointer(44)), 0x2E);
    double d = 0;
    EXPECT_TRUE(p.getPair<44>(d));
    EXPECT_EQ(d, 10.5);

    // A text with room revives an erased pair too.
    ASSERT_TRUE(p.eraseTag<44>());
    EXPECT_TRUE(p.setPair<44>(view("abc")));
    EXPECT_EQ(g.getTagsBuffLen(), len);
    EXPECT_EQ(indicator(*g.getTVPairPointer(44)), 0x2A);
}

// A number or UUID read from text is parsed once: the value is written back
// in binary form, in place when the text pair has the room.
TEST_F(TagValueGroupProxyTest, TextReadAsValueIsWrittenBackInBinary)
{
    QVScopedLogCapture capture;
    ASSERT_TRUE(g.setPair(38, "200")); // capacity 4: the double moves
    double qty = 0;
    EXPECT_TRUE(p.getPair<38>(qty));
    EXPECT_EQ(qty, 200.0);
    EXPECT_EQ(g.getTVPairPointer(38)->type(), TagValuePair::Double);
    const size_t len = g.getTagsBuffLen();
    qty = 0;
    EXPECT_TRUE(p.getPair<38>(qty));
    EXPECT_EQ(qty, 200.0);
    EXPECT_EQ(g.getTagsBuffLen(), len);

    ASSERT_TRUE(g.setPair(52, "12345678901")); // capacity 12: in place
    const size_t len2 = g.getTagsBuffLen();
    unsigned long ul = 0;
    EXPECT_TRUE(p.getPair<52>(ul));
    EXPECT_EQ(ul, 12345678901UL);
    EXPECT_EQ(g.getTVPairPointer(52)->type(), TagValuePair::Int64);
    EXPECT_EQ(g.getTagsBuffLen(), len2);

    ASSERT_TRUE(g.setPair(10916, "42"));
    unsigned vid = 0;
    EXPECT_TRUE(p.getPair<10916>(vid));
    EXPECT_EQ(vid, 42u);
    EXPECT_EQ(g.getTVPairPointer(10916)->type(), TagValuePair::Int32);

    ASSERT_TRUE(g.setPair(10914, someUuid().asString()));
    const size_t len3 = g.getTagsBuffLen();
    QVUuid u;
    EXPECT_TRUE(p.getPair<10914>(u));
    EXPECT_EQ(u, someUuid());
    EXPECT_EQ(g.getTVPairPointer(10914)->type(), TagValuePair::Uuid);
    EXPECT_EQ(g.getTagsBuffLen(), len3);

    // A text that does not convert: false, and the group stays as it was.
    ASSERT_TRUE(g.setPair(44, "abc"));
    std::string before = message(g);
    double px = 0;
    EXPECT_FALSE(p.getPair<44>(px));
    EXPECT_EQ(message(g), before);
    EXPECT_EQ(g.getTVPairPointer(44)->type(), TagValuePair::String);
    ASSERT_TRUE(g.setPair(10914, "not a uuid"));
    before = message(g);
    EXPECT_FALSE(p.getPair<10914>(u));
    EXPECT_EQ(message(g), before);
    EXPECT_EQ(capture.size(), 0u); // texts convert without a warning
}

TEST_F(TagValueGroupProxyTest, TextViewShowsTheStoredBytes)
{
    ASSERT_TRUE(g.setPair(59, '0'));
    TagValueBuffer v{};
    ASSERT_TRUE(p.getPair<59>(v));
    EXPECT_EQ(text(v), "0");

    ASSERT_TRUE(g.setPair(54, "1"));
    ASSERT_TRUE(p.getPair<54>(v));
    EXPECT_EQ(text(v), "1");
    EXPECT_EQ(v._start, g.getTVPairPointer(54)->_header._valuep + 1); // past the length prefix

    // Binary values are viewed raw, without conversion or warning.
    QVScopedLogCapture capture;
    ASSERT_TRUE(p.setPair<44>(10.5));
    ASSERT_TRUE(p.getPair<44>(v));
    ASSERT_EQ(v._size, 8u);
    double d = 0;
    std::memcpy(&d, v._start, 8);
    EXPECT_EQ(d, 10.5);
    ASSERT_TRUE(p.setPair<10914>(someUuid()));
    ASSERT_TRUE(p.getPair<10914>(v));
    EXPECT_EQ(v._size, 16u);
    EXPECT_EQ(std::memcmp(v._start, someUuid().asRawBytes(), 16), 0);
    EXPECT_EQ(capture.size(), 0u);
}

TEST_F(TagValueGroupProxyTest, MistypedReadsWarn)
{
    if (TagValuePair::abortsOnTypeMismatch()) GTEST_SKIP() << "this host aborts on a type mismatch";
    ASSERT_TRUE(p.setPair<10914>(7));
    QVScopedLogCapture capture;
    QVUuid u = someUuid();
    EXPECT_FALSE(p.getPair<10914>(u));
    EXPECT_EQ(u, someUuid());
    ASSERT_EQ(capture.size(), 1u);
    EXPECT_EQ(capture.records()[0].priority, QVLog::Error);
    EXPECT_NE(capture.texts()[0].find("(10914): The encoded type is 'Int32', however the expected type is 'Uuid'"),
              std::string::npos);

    // Other kinds convert after the warning; the stored value stays as it is.
    capture.clear();
    double d = 0;
    EXPECT_TRUE(p.getPair<10914>(d));
    EXPECT_EQ(d, 7.0);
    EXPECT_EQ(capture.size(), 1u);
    EXPECT_EQ(g.getTVPairPointer(10914)->type(), TagValuePair::Int32);

    capture.clear();
    ASSERT_TRUE(p.setPair<38>(2.5));
    int n = 0;
    EXPECT_TRUE(p.getPair<38>(n));
    EXPECT_EQ(n, 2); // to nearest, ties to even
    EXPECT_EQ(capture.size(), 1u);
}

// A message built through the proxy, sent as one binary buffer and read by
// another group gives the same values through the proxy.
TEST_F(TagValueGroupProxyTest, BuildSendAndReadBack)
{
    TagValueGroup built(false, 64, 47); // small main buffer: extra buffers too
    Proxy b(built);
    const QVUuid order = someUuid();
    ASSERT_TRUE(b.setPair<35>(view("8")));
    ASSERT_TRUE(b.setPair<11>(view("CL-1")));
    ASSERT_TRUE(b.setPair<10914>(order));
    ASSERT_TRUE(b.setPair<10916>(3u));
    ASSERT_TRUE(b.setPair<38>(500.0));
    ASSERT_TRUE(b.setPair<32>(200.0));
    ASSERT_TRUE(b.setPair<31>(10.125));
    ASSERT_TRUE(b.setPair<52>(1700000000123UL));
    ASSERT_TRUE(b.setPair<37>(-12));
    ASSERT_TRUE(b.setPair<39>(view("1")));
    ASSERT_TRUE(b.setPair<7202>(view("ORD.REPLY.TOPIC.0001")));
    ASSERT_TRUE(b.setPair<150>(view("F")));
    // Rewrites and erasures before sending.
    ASSERT_TRUE(b.setPair<11>(view("CLORD-0000001"))); // moves
    ASSERT_TRUE(b.setPair<32>(100.0));                 // in place
    ASSERT_TRUE(b.eraseTag<150>());
    ASSERT_FALSE(built.getExtraBuffers().empty());

    const std::string wire = built.asBinBuffer();
    EXPECT_EQ(hex(wire), hex(message(built))); // the buffers in order, as they are
    TagValueGroup received;
    ASSERT_TRUE(received.setBinBuffer(wire, true, true));
    Proxy r(received);
    TagValueBuffer v{};
    QVUuid u;
    unsigned vid = 0;
    double qty = 0, last = 0, px = 0;
    unsigned long t = 0;
    int n = 0;
    ASSERT_TRUE(r.getPair<35>(v));
    EXPECT_EQ(text(v), "8");
    ASSERT_TRUE(r.getPair<11>(v));
    EXPECT_EQ(text(v), "CLORD-0000001");
    ASSERT_TRUE(r.getPair<7202>(v));
    EXPECT_EQ(text(v), "ORD.REPLY.TOPIC.0001");
    ASSERT_TRUE(r.getPair<39>(v));
    EXPECT_EQ(text(v), "1");
    EXPECT_TRUE(r.getPair<10914>(u) && u == order);
    EXPECT_TRUE(r.getPair<10916>(vid) && vid == 3u);
    EXPECT_TRUE(r.getPair<38>(qty) && qty == 500.0);
    EXPECT_TRUE(r.getPair<32>(last) && last == 100.0);
    EXPECT_TRUE(r.getPair<31>(px) && px == 10.125);
    EXPECT_TRUE(r.getPair<52>(t) && t == 1700000000123UL);
    EXPECT_TRUE(r.getPair<37>(n) && n == -12);
    EXPECT_FALSE(r.hasTag<150>());
    EXPECT_FALSE(r.getPair<150>(v));
    EXPECT_FALSE(r.hasTag<54>());

    // Answering the received message in place keeps it in its buffer.
    const size_t len = received.getTagsBuffLen();
    ASSERT_TRUE(r.setPair<39>(view("2")));
    ASSERT_TRUE(r.setPair<32>(400.0));
    ASSERT_TRUE(r.setPair<11>(view("CLORD-0000002")));
    EXPECT_EQ(received.getTagsBuffLen(), len);
}

// The order path: a received order read, and a report built and written, in
// warm groups.
TEST(TagValueGroupProxyAllocation, WarmReadsAndBuildsDoNotAllocate)
{
    if (!kre::utility::testsupport::allocationsCounted())
        GTEST_SKIP() << "allocations are counted only without sanitizers";
    TagValueGroup order;
    Proxy o(order);
    const QVUuid id = someUuid();
    o.setPair<35>(view("D"));
    o.setPair<11>(view("CLORD-0000001"));
    o.setPair<10914>(id);
    o.setPair<10916>(1u);
    o.setPair<38>(500.0);
    o.setPair<44>(10.25);
    o.setPair<54>(view("1"));
    o.setPair<59>(view("0"));
    o.setPair<7202>(view("ORD.REPLY.TOPIC.0001"));
    order.setPair(55, "IBM"); // not common: the pair set
    const std::string wire = message(order);

    TagValueGroup in;
    Proxy r(in);
    TagValueGroup report;
    Proxy w(report);
    TagValueGroup::OBuffer out;
    auto cycle = [&] {
        bool ok = in.setBinBuffer(wire.data(), wire.size(), true, true);
        TagValueBuffer clOrdId{}, side{}, tif{}, topic{};
        QVUuid u;
        unsigned vid = 0;
        double qty = 0, px = 0;
        ok = ok && r.getPair<11>(clOrdId) && r.getPair<54>(side) && r.getPair<59>(tif) && r.getPair<7202>(topic);
        ok = ok && r.getPair<10914>(u) && r.getPair<10916>(vid) && r.getPair<38>(qty) && r.getPair<44>(px);
        report.reset();
        ok = ok && w.setPair<35>(view("8")) && w.setPair<11>(clOrdId) && w.setPair<10914>(u) &&
             w.setPair<10916>(vid) && w.setPair<38>(qty) && w.setPair<31>(px) && w.setPair<32>(qty) &&
             w.setPair<39>(view("2")) && w.setPair<150>(view("F")) && w.setPair<7202>(topic) &&
             w.setPair<52>(1700000000123UL);
        // Answering again in place.
        ok = ok && w.setPair<39>(view("1")) && w.setPair<32>(qty / 2) && w.eraseTag<150>();
        out.reset();
        return ok && report.asBinBuffer(out);
    };
    ASSERT_TRUE(cycle()); // warms the pair set and the report's buffer

    // The counter is live: a deliberate allocation shows.
    ASSERT_TRUE(kre::utility::testsupport::countsAnAllocation());

    const AllocationScope scope;
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(cycle());
    EXPECT_EQ(scope.count(), 0);
}

// The proxy's writes leave the same bytes as the group's own writes by tag,
// whatever state the group is in (GroupStates).
TEST(TagValueGroupProxyStates, WritesLeaveTheBytesOfTheGroupsOwn)
{
    const std::string longText(40, 'L');
    auto viaProxy = [&](TagValueGroup& g) {
        Proxy p(g);
        EXPECT_TRUE(p.setPair<35>(view("8")));
        EXPECT_TRUE(p.setPair<38>(500.0));
        EXPECT_TRUE(p.setPair<11>(view("CLORD-0000001")));
        EXPECT_TRUE(p.setPair<10914>(someUuid()));
        EXPECT_TRUE(p.setPair<10916>(7u));
        EXPECT_TRUE(p.setPair<7202>(TagValueBuffer{longText.data(), longText.size()}));
        EXPECT_TRUE(p.setPair<44>(10.25));
        EXPECT_TRUE(p.setPair<17>(view("E")));
        EXPECT_TRUE(p.setPair<54>(view("2")));
        EXPECT_TRUE(p.setPair<31>(view("10.5")));
        EXPECT_TRUE(p.setPair<31>(9.5));
        EXPECT_TRUE(p.setPair<10914>(view("uuid-as-text")));
        EXPECT_TRUE(p.setPair<10914>(someUuid()));
    };
    auto byTag = [&](TagValueGroup& g) {
        EXPECT_TRUE(g.setPair(35, "8"));
        EXPECT_TRUE(g.setPair(38, 500.0));
        EXPECT_TRUE(g.setPair(11, "CLORD-0000001"));
        EXPECT_TRUE(g.setPair(10914, someUuid()));
        EXPECT_TRUE(g.setPair(10916, 7u));
        EXPECT_TRUE(g.setPair(7202, longText));
        EXPECT_TRUE(g.setPair(44, 10.25));
        EXPECT_TRUE(g.setPair(17, "E"));
        EXPECT_TRUE(g.setPair(54, "2"));
        EXPECT_TRUE(g.setPair(31, "10.5"));
        EXPECT_TRUE(g.setPair(31, 9.5));
        EXPECT_TRUE(g.setPair(10914, "uuid-as-text"));
        EXPECT_TRUE(g.setPair(10914, someUuid()));
    };
    const GroupStates states(byTag);
    for (const auto& s : states) {
        SCOPED_TRACE(s.name);
        TagValueGroup a, b;
        s.prepare(a, states.ascii, states.binary);
        s.prepare(b, states.ascii, states.binary);
        viaProxy(a);
        byTag(b);
        EXPECT_EQ(hex(a.asBinBuffer()), hex(b.asBinBuffer()));
        EXPECT_EQ(a.asString(), b.asString());
    }
}

// A prepared text's write leaves the bytes and the answer of the write of its
// view, in every state, for lengths at each edge of the block's copy and of
// the short forms, the texts the block does not hold (empty, a first byte
// NUL, too long), a rewrite of a bound slot (shorter, same, longer) and the
// pair appended after it.
TEST(TagValueGroupProxyStates, PreparedTextWritesAsItsView)
{
    const std::string texts[] = {"A", "AB", "ABC", "ABCD", "ABCDE", "admin:9000", std::string(15, 'p'),
                                 std::string(16, 'q'), std::string(30, 'r'), std::string(31, 's'),
                                 std::string(32, 't'), std::string(300, 'u'), "", std::string("\0x", 2)};
    auto write = [](TagValueGroup& g, const std::string& t, bool prepared) {
        Proxy p(g);
        const kre::fix::bin::PreparedText pt(t);
        const TagValueBuffer v{t.data(), t.size()};
        std::string answers;
        answers += prepared ? p.setPair<11>(pt) : p.setPair<11>(v);
        answers += p.setPair<17>(view("E1"));
        answers += prepared ? p.setPair<10916>(pt) : p.setPair<10916>(v);
        // Rewrites of the bound slot, then the appends behind.
        answers += p.setPair<11>(view("Z"));
        answers += prepared ? p.setPair<11>(pt) : p.setPair<11>(v);
        answers += p.setPair<11>(view("a longer text than the last"));
        answers += prepared ? p.setPair<11>(pt) : p.setPair<11>(v);
        answers += p.setPair<38>(5.0);
        return answers;
    };
    const GroupStates states([](TagValueGroup& g) {
        g.setPair(11, "C1");
        g.setPair(10916, "Z");
    });
    for (const std::string& t : texts) {
        const kre::fix::bin::PreparedText pt(t);
        EXPECT_EQ(text(pt.view()), t);
        EXPECT_EQ(pt.blockLength(), !t.empty() && t[0] != '\0' && t.size() <= 31 ? t.size() : 0u) << t;
        for (const auto& s : states) {
            SCOPED_TRACE(std::string(s.name) + ", length " + std::to_string(t.size()));
            TagValueGroup a, b;
            s.prepare(a, states.ascii, states.binary);
            s.prepare(b, states.ascii, states.binary);
            EXPECT_EQ(write(a, t, true), write(b, t, false));
            EXPECT_EQ(hex(a.asBinBuffer()), hex(b.asBinBuffer()));
            EXPECT_EQ(a.asString(), b.asString());
        }
    }
}

// The proxy's transfer gives the result and the bytes of the group's own,
// for every kind of source value, onto a destination with and without one.
TEST(TagValueGroupProxyStates, TransferLeavesTheBytesOfTheGroupsOwn)
{
    const struct {
        const char* name;
        void (*source)(TagValueGroup&);
    } sources[] = {
        {"short text", [](TagValueGroup& g) { g.setPair(54, "2"); }},
        {"longer text", [](TagValueGroup& g) { g.setPair(54, std::string(300, 's')); }},
        {"empty text", [](TagValueGroup& g) { g.setPairHelper(g.getTVPairReference(54), 54, TagValueBuffer{"", 0}); }},
        {"text starting with NUL",
         [](TagValueGroup& g) { g.setPairHelper(g.getTVPairReference(54), 54, TagValueBuffer{"\0x", 2}); }},
        {"number", [](TagValueGroup& g) { g.setPair(54, 2.0); }},
        {"three-byte text", [](TagValueGroup& g) { g.setPair(54, "XYZ"); }},
        {"char", [](TagValueGroup& g) { g.setPair(54, 'A'); }},
        {"char read from a text, in its pair",
         [](TagValueGroup& g) {
             char c = 0;
             g.setPair(54, "1"), g.getPair(54, c);
         }},
        {"int", [](TagValueGroup& g) { g.setPair(54, -7); }},
        {"long", [](TagValueGroup& g) { g.setPair(54, 123456789012L); }},
        {"float", [](TagValueGroup& g) { g.setPair(54, 2.5f); }},
        {"uuid", [](TagValueGroup& g) { g.setPair(54, someUuid()); }},
        {"erased", [](TagValueGroup& g) { g.setPair(54, "1"), g.eraseTag(54); }},
        {"erased number", [](TagValueGroup& g) { g.setPair(54, 2.0), g.eraseTag(54); }},
        {"absent", [](TagValueGroup&) {}},
    };
    const struct {
        const char* name;
        void (*dest)(TagValueGroup&);
    } dests[] = {
        {"no value", [](TagValueGroup&) {}},
        {"a short text", [](TagValueGroup& g) { g.setPair(7202, "ABC"); }},
        {"a number", [](TagValueGroup& g) { g.setPair(7202, 7u); }},
        {"a char", [](TagValueGroup& g) { g.setPair(7202, 'C'); }},
        {"a wide number", [](TagValueGroup& g) { g.setPair(7202, 1.5); }},
        {"an erased value", [](TagValueGroup& g) { g.setPair(7202, 1.5), g.eraseTag(7202); }},
        {"a full main buffer",
         [](TagValueGroup& g) {
             const std::string filler(200, 'f');
             for (int tag = 9000; g.getExtraBuffers().empty(); ++tag) g.setPair(tag, filler);
         }},
    };
    for (const auto& s : sources)
        for (const auto& d : dests) {
            SCOPED_TRACE(std::string(s.name) + " onto " + d.name);
            TagValueGroup from;
            s.source(from);
            TagValueGroup a, b;
            d.dest(a);
            d.dest(b);
            Proxy f(from), to(a);
            const bool viaProxy = f.transferTag<54, 7202>(to);
            EXPECT_EQ(viaProxy, from.transferTag(b, 54, 7202, true));
            EXPECT_EQ(hex(a.asBinBuffer()), hex(b.asBinBuffer()));
            EXPECT_EQ(a.asString(), b.asString());
        }
}
