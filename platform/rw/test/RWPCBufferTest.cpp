#include <rw/RWTPCValQueuePrioritized.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

namespace {

using Queue = RWTPCValQueuePrioritized<int>;

std::vector<int> drain(Queue& q)
{
    std::vector<int> out;
    int v = 0;
    while (q.read(v, 0) == RW_THR_COMPLETED) out.push_back(v);
    return out;
}

TEST(RWTPCValQueuePrioritized, HigherPriorityFirstEqualPrioritiesAsWritten)
{
    struct Case {
        const char* name;
        std::vector<std::pair<long, int>> writes; // priority, value
        std::vector<int> reads;
    };
    const Case cases[] = {
        {"mixed priorities", {{1, 10}, {5, 11}, {3, 12}, {5, 13}}, {11, 13, 12, 10}},
        {"all equal", {{0, 1}, {0, 2}, {0, 3}}, {1, 2, 3}},
        {"ascending", {{1, 1}, {2, 2}, {3, 3}}, {3, 2, 1}},
        {"negative", {{-5, 1}, {0, 2}, {-5, 3}, {-10, 4}}, {2, 1, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Queue q;
        for (const auto& [priority, value] : c.writes) q.write(priority, value);
        EXPECT_EQ(q.entries(), c.writes.size());
        EXPECT_EQ(drain(q), c.reads);
        EXPECT_EQ(q.entries(), 0u);
    }
}

TEST(RWTPCValQueuePrioritized, TimedReadOfAnEmptyBufferTimesOut)
{
    Queue q;
    int v = 42;
    EXPECT_EQ(q.read(v, 0), RW_THR_TIMEOUT);
    EXPECT_EQ(q.read(v, 5), RW_THR_TIMEOUT);
    EXPECT_EQ(v, 42);
    EXPECT_EQ(RW_THR_TIMEOUT, 0);
}

TEST(RWTPCValQueuePrioritized, ClosedBufferRefusesWritesAndGivesWhatIsLeft)
{
    Queue q;
    q.write(RWTPriorityDecorator<int>(7, 1));
    q.close();
    EXPECT_FALSE(q.isOpen());
    try {
        q.write(0, 8);
        FAIL() << "no exception";
    } catch (const RWTHRClosedException& e) {
        EXPECT_STREQ(e.why(), "Buffer is closed");
    }
    EXPECT_EQ(q.entries(), 1u);
    int v = 0;
    EXPECT_EQ(q.read(v, 0), RW_THR_COMPLETED);
    EXPECT_EQ(v, 7);
    EXPECT_THROW(q.read(v, 0), RWTHRClosedException);
    EXPECT_THROW(q.read(), RWTHRClosedException);
}

TEST(RWTPCValQueuePrioritized, Capacity)
{
    Queue q(2);
    EXPECT_EQ(q.capacity(), 2u);
    q.setCapacity(0);
    EXPECT_EQ(q.capacity(), 0u);
    for (int i = 0; i < 1000; ++i) q.write(0, i);
    EXPECT_EQ(q.entries(), 1000u) << "capacity 0: no limit";
}

TEST(RWTPCValQueuePrioritizedConcurrency, WriterWaitsWhileFull)
{
    Queue q(1);
    q.write(0, 1);
    std::atomic<bool> written{false};
    std::thread writer([&] {
        q.write(0, 2);
        written = true;
    });
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(written.load());
    EXPECT_EQ(q.read(), 1);
    writer.join();
    EXPECT_TRUE(written.load());
    EXPECT_EQ(q.read(), 2);
}

TEST(RWTPCValQueuePrioritizedConcurrency, RaisingTheCapacityLetsAWaitingWriterGo)
{
    Queue q(1);
    q.write(0, 1);
    std::thread writer([&] { q.write(0, 2); });
    std::this_thread::sleep_for(20ms);
    q.setCapacity(2);
    writer.join();
    EXPECT_EQ(q.entries(), 2u);
}

TEST(RWTPCValQueuePrioritizedConcurrency, CloseWakesWaitingReadersAndWriters)
{
    Queue full(1);
    full.write(0, 1);
    Queue empty;
    std::atomic<int> thrown{0};
    std::thread writer([&] {
        try {
            full.write(0, 2);
        } catch (const RWTHRClosedException&) {
            ++thrown;
        }
    });
    std::thread reader([&] {
        try {
            int v;
            empty.read(v, 60000);
        } catch (const RWTHRClosedException&) {
            ++thrown;
        }
    });
    std::this_thread::sleep_for(20ms);
    full.close();
    empty.close();
    writer.join();
    reader.join();
    EXPECT_EQ(thrown.load(), 2);
    EXPECT_EQ(full.entries(), 1u);
}

TEST(RWTPCValQueuePrioritizedConcurrency, ManyWritersOneReaderLoseNothing)
{
    Queue q(8);
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w) {
        writers.emplace_back([&q, w] {
            for (int i = 0; i < 1000; ++i) q.write(i % 5, w * 1000 + i);
        });
    }
    std::vector<bool> seen(4000, false);
    for (int n = 0; n < 4000; ++n) {
        int v = -1;
        ASSERT_EQ(q.read(v, 20000), RW_THR_COMPLETED);
        ASSERT_FALSE(seen[v]);
        seen[v] = true;
    }
    for (auto& t : writers) t.join();
    EXPECT_EQ(q.entries(), 0u);
}

} // namespace
