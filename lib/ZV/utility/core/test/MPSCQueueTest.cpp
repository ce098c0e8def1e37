#include <ZV/utility/core/MPSCQueue.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <thread>
#include <vector>

using kre::utility::MPSCQueue;

namespace {

// An 8-byte handle whose empty state is all zero bits; destroying a full one
// counts, so that leaked or doubly destroyed items show.
struct Handle {
    static inline std::atomic<int> destroyed{0};
    uintptr_t v = 0;
    Handle() = default;
    explicit Handle(uintptr_t x) : v(x) {}
    Handle(Handle&& o) noexcept : v(o.v) { o.v = 0; }
    Handle& operator=(Handle&& o) noexcept { std::swap(v, o.v); return *this; }
    ~Handle() { if (v) destroyed.fetch_add(1); }
};

TEST(MPSCQueue, TicketPlacement)
{
    struct Case { size_t capacity; uint64_t ticket; size_t item; };
    const Case cases[] = {
        {8, 0, 0}, {8, 1, 1}, {8, 7, 7}, {8, 8, 0},
        {1024, 0, 0}, {1024, 1, 8}, {1024, 2, 16}, {1024, 127, 1016}, {1024, 128, 1}, {1024, 1023, 1023},
    };
    for (const auto& c : cases) {
        MPSCQueue<uintptr_t> q(c.capacity);
        EXPECT_EQ(q.index(c.ticket), c.item) << c.capacity << " ticket " << c.ticket;
    }

    MPSCQueue<uintptr_t> q(1024);
    for (uintptr_t i = 1; i <= 3; ++i) { uintptr_t x = i; q.write(x); EXPECT_EQ(x, 0u); }
    EXPECT_EQ(q.slotBits(0), 1u);
    EXPECT_EQ(q.slotBits(8), 2u);
    EXPECT_EQ(q.slotBits(16), 3u);
}

TEST(MPSCQueue, BadCapacities)
{
    EXPECT_THROW(MPSCQueue<uintptr_t>(4), std::invalid_argument);
    EXPECT_THROW(MPSCQueue<uintptr_t>(24), std::invalid_argument);
    EXPECT_THROW(MPSCQueue<uintptr_t>(size_t(1) << 33), std::bad_alloc);
}

TEST(MPSCQueue, EmptyReadTimesOut)
{
    MPSCQueue<uintptr_t> q(8);
    uintptr_t x = 42;
    EXPECT_FALSE(q.read(x, 0));
    EXPECT_EQ(x, 42u);
}

// A closed ring holding the items 1 to n gives them in order, then reports its close.
void expectDrainThenClosed(MPSCQueue<uintptr_t>& q, uintptr_t n)
{
    for (uintptr_t i = 1; i <= n; ++i) {
        uintptr_t x = 0;
        ASSERT_TRUE(q.read(x, 0));
        EXPECT_EQ(x, i);
    }
    uintptr_t x = 0;
    try {
        q.read(x, 0);
        FAIL() << "expected the closed-queue exception";
    } catch (const RWTHRClosedException& e) {
        EXPECT_STREQ(e.why(), "Buffer is closed");
    }
}

TEST(MPSCQueue, CloseDrainsThenThrows)
{
    MPSCQueue<uintptr_t> q(8);
    for (uintptr_t i = 1; i <= 3; ++i) { uintptr_t x = i; q.write(x); }
    q.close();
    q.close(); // keeps the first count

    uintptr_t late = 99;
    q.write(late);
    EXPECT_EQ(late, 99u) << "a write after close stays with the writer";
    EXPECT_EQ(q.size(), 3u) << "a refused write is not counted";

    expectDrainThenClosed(q, 3);
}

TEST(MPSCQueue, LowerBoundMovesEveryHalfRing)
{
    MPSCQueue<uintptr_t> q(16);
    std::vector<uint64_t> bounds;
    for (uintptr_t i = 1; i <= 24; ++i) {
        uintptr_t x = i;
        q.write(x);
        uintptr_t y = 0;
        ASSERT_TRUE(q.read(y, 0));
        ASSERT_EQ(y, i);
        bounds.push_back(q.lowerBound());
    }
    EXPECT_EQ(bounds[6], 0u);
    EXPECT_EQ(bounds[7], 8u);   // after 8 reads
    EXPECT_EQ(bounds[14], 8u);
    EXPECT_EQ(bounds[15], 16u); // after 16 reads
    EXPECT_EQ(bounds[23], 24u);
}

TEST(MPSCQueue, ItemsLeftAreDestroyedOnce)
{
    Handle::destroyed = 0;
    {
        MPSCQueue<Handle> q(8);
        for (uintptr_t i = 1; i <= 5; ++i) { Handle h(i); q.write(h); EXPECT_EQ(h.v, 0u); }
        Handle out;
        ASSERT_TRUE(q.read(out, 0));
        EXPECT_EQ(out.v, 1u);
        EXPECT_EQ(Handle::destroyed.load(), 0);
    }
    // `out` and the four items still in the ring.
    EXPECT_EQ(Handle::destroyed.load(), 5);
}

TEST(MPSCQueueConcurrency, NinthWriteWaitsForFirstRead)
{
    MPSCQueue<uintptr_t> q(8);
    for (uintptr_t i = 1; i <= 8; ++i) { uintptr_t x = i; q.write(x); }
    std::atomic<bool> written{false};
    std::thread producer([&] { uintptr_t x = 9; q.write(x); written = true; });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(written.load()) << "the ring is full";
    uintptr_t y = 0;
    ASSERT_TRUE(q.read(y, 0));
    EXPECT_EQ(y, 1u);
    producer.join();
    EXPECT_EQ(q.slotBits(0), 9u);
    for (uintptr_t i = 2; i <= 9; ++i) {
        ASSERT_TRUE(q.read(y, ~uint64_t(0)));
        EXPECT_EQ(y, i);
    }
}

TEST(MPSCQueueConcurrency, CloseRefusesAWriterWaitingOnAFullRing)
{
    MPSCQueue<uintptr_t> q(8);
    for (uintptr_t i = 1; i <= 8; ++i) { uintptr_t x = i; q.write(x); }
    std::atomic<bool> returned{false};
    uintptr_t waiting = 9;
    std::thread producer([&] { q.write(waiting); returned = true; });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(returned.load()) << "the ring is full";
    q.close();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!returned.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    if (!returned.load()) {
        ADD_FAILURE() << "the writer still waits after the close";
        std::terminate();
    }
    producer.join();
    EXPECT_EQ(waiting, 9u) << "the refused item stays with its writer";
    EXPECT_EQ(q.size(), 8u) << "its ticket is not counted";
    // What was accepted is drained; the refused ticket ends the drain instead of being waited for.
    expectDrainThenClosed(q, 8);
}

// Writers racing the close on a full ring: each item is either refused and
// kept by its writer, or accepted and then read or left in the ring; the
// reader's drain ends.
TEST(MPSCQueueConcurrency, CloseUnderWritersOnAFullRing)
{
    constexpr int kProducers = 4;
    constexpr uintptr_t kPerProducer = 64;
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        Handle::destroyed = 0;
        std::atomic<int> refused{0};
        int read = 0;
        {
            MPSCQueue<Handle> q(8);
            std::vector<std::thread> producers;
            for (int p = 0; p < kProducers; ++p) {
                producers.emplace_back([&q, &refused] {
                    for (uintptr_t i = 1; i <= kPerProducer; ++i) {
                        Handle h(i);
                        q.write(h);
                        if (h.v != 0) {
                            ++refused;
                            h.v = 0;
                        }
                    }
                });
            }
            auto take = [&q, &read] {
                Handle h;
                if (!q.read(h, ~uint64_t(0))) return;
                ++read;
                h.v = 0;
            };
            for (int n = 0; n < round % 32; ++n) take();
            q.close();
            try {
                for (;;) take();
            } catch (const RWTHRClosedException&) {
            }
            for (auto& t : producers) t.join();
            EXPECT_EQ(Handle::destroyed.load(), 0);
        }
        // Destroyed now: the items accepted and left in the ring.
        EXPECT_EQ(read + Handle::destroyed.load() + refused.load(), int(kProducers * kPerProducer));
    }
}

TEST(MPSCQueueConcurrency, ManyProducersKeepTheirOrderAndCloseDrains)
{
    constexpr int kProducers = 4;
    constexpr uintptr_t kPerProducer = 20000;
    MPSCQueue<uintptr_t> q(64);
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&q, p] {
            for (uintptr_t i = 1; i <= kPerProducer; ++i) {
                uintptr_t x = (uintptr_t(p) << 32) | i;
                q.write(x);
            }
        });
    }
    std::vector<uintptr_t> last(kProducers, 0);
    size_t received = 0;
    while (received < kProducers * kPerProducer) {
        uintptr_t x = 0;
        if (!q.read(x, 1000000)) continue;
        int p = static_cast<int>(x >> 32);
        uintptr_t i = x & 0xffffffff;
        ASSERT_EQ(i, last[p] + 1) << "producer " << p;
        last[p] = i;
        ++received;
    }
    for (auto& t : producers) t.join();

    // Items written before close are still delivered, then the queue reports closed.
    uintptr_t x = 7;
    q.write(x);
    q.close();
    uintptr_t y = 0;
    ASSERT_TRUE(q.read(y, 0));
    EXPECT_EQ(y, 7u);
    EXPECT_THROW(q.read(y, 0), RWTHRClosedException);
}

} // namespace
