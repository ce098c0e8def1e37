// The order path reads and answers messages in warm groups: no allocation.
#include "BinTestUtil.h"

#include <ZV/fixMessage/fixBinMessage/Message.h>
#include <ZV/fixMessage/fixBinMessage/RecycledMemory.h>
#include <ZV/fixMessage/fixBinMessage/RepeatingGroup.h>
#include <ZV/fixMessage/fixBinMessage/TagValueGroup.h>

#include <ZV/utility/core/test-support/AllocationCount.h>

#include <gtest/gtest.h>

#include <vector>

using kre::utility::testsupport::AllocationScope;
using kre::utility::testsupport::allocationsCounted;

using kre::fix::bin::TagValueBuffer;
using kre::fix::bin::TagValueGroup;
using kre::fix::bin::TagValuePair;

TEST(TagValueGroupAllocation, WarmReadsAndWritesDoNotAllocate)
{
    if (!allocationsCounted()) GTEST_SKIP() << "allocations are counted only without sanitizers";
    if (TagValuePair::abortsOnTypeMismatch()) GTEST_SKIP() << "this host aborts on a type mismatch";
    TagValueGroup src;
    src.setPair(44, 10.25);
    src.setPair(38, 100.0);
    src.setPair(11, "CLORD-1");
    src.setPair(58, "some text");
    src.setPair(1000, 5);
    const std::string wire = bfixtest::message(src);

    TagValueGroup g;
    ASSERT_TRUE(g.setBinBuffer(wire, true, true)); // warms the pair set
    const AllocationScope scope;
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(g.setBinBuffer(wire.data(), wire.size(), true, true));
        double px = 0, qty = 0;
        int n = 0;
        TagValueBuffer text{};
        ASSERT_TRUE(g.getPair(44, px) && g.getPair(38, qty) && g.getPair(1000, n) && g.getPair(58, text));
        ASSERT_TRUE(g.setPair(44, px + 1) && g.setPair(11, "CLORD-2") && g.setPair(58, "short"));
        ASSERT_TRUE(g.setPair(1000, 6) && g.eraseTag(38));
        g.reset();
        ASSERT_TRUE(g.setPair(44, 1.0) && g.setPair(11, "X") && g.setPair(1000, 7));
    }
    EXPECT_EQ(scope.count(), 0);
}

// A report built from a warm request and written with its repeating groups
// into a reused output buffer.
TEST(TagValueGroupAllocation, WarmBinaryWritesDoNotAllocate)
{
    if (!allocationsCounted()) GTEST_SKIP() << "allocations are counted only without sanitizers";
    using kre::fix::bin::RepeatingGroupEntry;
    using kre::fix::bin::RepeatingGroupEntryPtr;
    TagValueGroup request;
    request.setPair(11, "CLORD-1");
    request.setPair(44, 10.25);
    request.setPair(58, "text");
    request.setPair(1000, 5);
    const std::string wire = request.asBinBuffer();

    TagValueGroup in, report;
    RepeatingGroupEntryPtr party(new RepeatingGroupEntry(448), QVExplicitInit());
    party->setPair(448, "PARTY");
    party->setPair(452, 3);
    RepeatingGroupEntryPtr sub(new RepeatingGroupEntry(523), QVExplicitInit());
    sub->setPair(523, "SUB");
    party->addEntryByNoTag(802, sub);
    report.addEntryByNoTag(453, party);
    const ZVFixContentTransfer::TagSet keep{11, 44, 58};
    TagValueGroup::OBuffer out;
    auto round = [&](int i) {
        ASSERT_TRUE(in.setBinBuffer(wire.data(), wire.size(), true, true));
        in.copyTagsInSet(report, keep, true);
        in.transferTag(report, 1000, 1001, true);
        ASSERT_TRUE(report.setPair(38, 100.0 + i));
        ASSERT_TRUE(party->setPair(452, i));
        report.compact();
        out.reset();
        ASSERT_TRUE(report.asBinBuffer(out));
        ASSERT_EQ(out.pcount(), report.getOutputBuffLen() + 8);
    };
    round(0); // warms the pair sets
    const AllocationScope scope;
    for (int i = 1; i < 100; ++i) round(i);
    EXPECT_EQ(scope.count(), 0);
}

// Orders read from text and reports written as text in warm groups and a
// reused output buffer.
TEST(TagValueGroupAllocation, WarmTextParseAndWriteDoNotAllocate)
{
    if (!allocationsCounted()) GTEST_SKIP() << "allocations are counted only without sanitizers";
    const std::string order =
        "8=FIX.4.2\x01" "9=0\x01" "35=D\x01" "34=12\x01" "49=CLIENT\x01" "56=POOL\x01" "52=20240102-03:04:05.006\x01"
        "11=ORD-1\x01" "1=ACC\x01" "55=IBM\x01" "54=1\x01" "38=100\x01" "40=2\x01" "44=101.25\x01" "59=0\x01"
        "60=20240102-03:04:05.006\x01" "10=000\x01";
    TagValueGroup lazy(true, TagValueGroup::DEFAULT_RESERVED_BUFF_LEN, TagValueGroup::DEFAULT_NON_COMMON_TAGS_NUM);
    TagValueGroup full;
    kre::fix::bin::Message report;
    TagValueGroup::OBuffer out;
    auto round = [&] {
        ASSERT_TRUE(lazy.setAsciiBufferLite(order.data(), order.size(), '=', '\x01'));
        ASSERT_TRUE(full.setAsciiBufferLite(order.data(), order.size(), '=', '\x01'));
        ASSERT_TRUE(full.setAsciiBuffer(order.data(), order.size(), '=', '\x01', false));
        out.reset();
        full.writeAscii(out, '=', '\x01', false, nullptr);
        ASSERT_GT(out.pcount(), 100u);
        ASSERT_TRUE(report.setAsciiBufferLite(order.data(), order.size(), '=', '\x01'));
        ASSERT_TRUE(report.setPair(39, '2') && report.setPair(14, 100) && report.setPair(6, 101.25));
        out.reset();
        report.writeAscii(out, '=', '\x01', false, nullptr);
        ASSERT_GT(out.pcount(), 100u);
    };
    round(); // warms the pair set
    const AllocationScope scope;
    for (int i = 0; i < 100; ++i) round();
    EXPECT_EQ(scope.count(), 0);
}

namespace {
struct TestPieces {};
using Pieces = kre::fix::bin::RecycledMemory<TestPieces, 4>;
}

// A piece freed on this thread comes back for the next allocation of its
// size, up to the capacity; a piece of another size than the kept ones
// goes to the allocator, and an empty cache takes the size of the next.
TEST(RecycledMemory, KeepsPiecesOfOneSizeUpToItsCapacity)
{
    if (!allocationsCounted()) GTEST_SKIP() << "allocations are counted only without sanitizers";
    void* made[5];
    for (void*& p : made) p = Pieces::allocate(3000);
    for (void* p : made) Pieces::release(p, 3000); // the fifth is freed
    void* other = Pieces::allocate(5000);
    Pieces::release(other, 5000); // freed: four of 3000 are kept
    const AllocationScope scope;
    void* again[4];
    for (void*& p : again) p = Pieces::allocate(3000);
    EXPECT_EQ(scope.count(), 0) << "four kept";
    EXPECT_EQ(again[0], made[3]) << "the last kept is the first handed back";
    void* fifth = Pieces::allocate(3000);
    EXPECT_EQ(scope.count(), 1);
    void* bigger = Pieces::allocate(5000);
    EXPECT_EQ(scope.count(), 2);
    Pieces::release(bigger, 5000); // kept: none was
    EXPECT_EQ(Pieces::allocate(5000), bigger);
    EXPECT_EQ(scope.count(), 2);
    Pieces::release(bigger, 5000);
    for (void* p : again) Pieces::release(p, 3000); // freed: one of 5000 is kept
    Pieces::release(fifth, 3000);
    void* small = Pieces::allocate(3000);
    EXPECT_EQ(scope.count(), 3);
    Pieces::release(small, 3000);
    Pieces::release(Pieces::allocate(5000), 5000);
    EXPECT_EQ(scope.count(), 3);
}

// A message freed leaves its object and the block of its slots and buffer
// for the next message: only the pair set's table is allocated again.
TEST(RecycledMemory, AMessageFreedIsMadeAgainInItsMemory)
{
    if (!allocationsCounted()) GTEST_SKIP() << "allocations are counted only without sanitizers";
    using kre::fix::bin::Message;
    long fresh = 0;
    {
        std::vector<Message*> many;
        for (int i = 0; i < 70; ++i) many.push_back(new Message()); // past what a thread keeps
        const AllocationScope scope;
        Message* m = new Message();
        fresh = scope.count();
        many.push_back(m);
        for (Message* x : many) delete x;
    }
    const AllocationScope scope;
    Message* m = new Message();
    EXPECT_TRUE(m->setPair(11, "CLORD-1"));
    EXPECT_EQ(scope.count(), fresh - 2);
    // A message of another reserve takes its block from the allocator.
    Message* sized = new Message(4096, 47);
    EXPECT_EQ(scope.count(), fresh - 2 + fresh - 1);
    delete sized;
    delete m;
}
