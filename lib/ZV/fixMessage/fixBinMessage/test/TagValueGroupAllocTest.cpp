// The order path reads and answers messages in warm groups: no allocation.
#include "BinTestUtil.h"

#include <ZV/fixMessage/fixBinMessage/TagValueGroup.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace {
thread_local long allocations = 0;
}

// Counts every allocation of this test program; the rest of it is unaffected.
// Sanitizer builds keep their own allocator (and its checks) instead.
#ifndef __SANITIZE_ADDRESS__
void* operator new(std::size_t n)
{
    ++allocations;
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#endif

using kre::fix::bin::TagValueBuffer;
using kre::fix::bin::TagValueGroup;
using kre::fix::bin::TagValuePair;

TEST(TagValueGroupAllocation, WarmReadsAndWritesDoNotAllocate)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "allocations are counted only without the address sanitizer";
#endif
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
    const long before = allocations;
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
    EXPECT_EQ(allocations - before, 0);
}
