#include <QVBase/QVPCQueue.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Long enough that only a missed wake-up could use it up.
constexpr unsigned long kLongTimeout = 60000;

// Gives a thread time to block; no assertion depends on whether it did.
void letThreadReachItsWait() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

template <class F>
std::string closedMessage(F f) {
    try {
        f();
    } catch (const QVPCQueueClosedException& e) {
        return e.what();
    }
    return "no exception";
}

struct CopyError {};

struct ThrowingCopy {
    static inline bool throwNext = false;
    int v;
    explicit ThrowingCopy(int x = 0) : v(x) {}
    ThrowingCopy(const ThrowingCopy& o) : v(o.v) {
        if (throwNext) {
            throwNext = false;
            throw CopyError();
        }
    }
    ThrowingCopy& operator=(const ThrowingCopy&) = default;
};

}  // namespace

TEST(QVPCQueue, CapacityZeroMeansMaxInt) {
    const std::pair<size_t, size_t> cases[] = {{0, 2147483647}, {1, 1}, {2, 2}, {1000, 1000}};
    for (const auto& [given, expected] : cases) {
        QVPCQueue<int> q(given, 0);
        EXPECT_EQ(q.maxElements(), expected) << "capacity " << given;
        EXPECT_EQ(q.minElements(), 0u);
        EXPECT_EQ(q.size(), 0u);
        EXPECT_TRUE(q.isOpen());
    }
    QVPCQueue<int> q(0, 3);
    EXPECT_EQ(q.minElements(), 3u);
}

TEST(QVPCQueue, WriteReturnsCountAndReadIsFifo) {
    QVPCQueue<int> q(0, 0);
    EXPECT_EQ(q.write(10), 1u);
    EXPECT_EQ(q.write(20), 2u);
    EXPECT_EQ(q.write(30), 3u);
    EXPECT_EQ(q.size(), 3u);
    int item = 0;
    for (int expected : {10, 20, 30}) {
        ASSERT_TRUE(q.read(item, 0));
        EXPECT_EQ(item, expected);
    }
    EXPECT_EQ(q.size(), 0u);
    EXPECT_TRUE(q.empty());
    EXPECT_EQ(q.write(40), 1u);
}

TEST(QVPCQueue, ReadTimesOutOnEmptyQueue) {
    QVPCQueue<int> q(0, 0);
    for (unsigned long timeout : {0ul, 20ul}) {
        int item = 77;
        EXPECT_FALSE(q.read(item, timeout)) << "timeout " << timeout;
        EXPECT_EQ(item, 77);
    }
}

TEST(QVPCQueueConcurrency, FullQueueBlocksWriterUntilRead) {
    QVPCQueue<int> q(2, 0);
    q.write(1);
    q.write(2);
    std::atomic<bool> done{false};
    size_t count = 0;
    std::thread writer([&] {
        count = q.write(3);
        done = true;
    });
    letThreadReachItsWait();
    EXPECT_FALSE(done);
    EXPECT_EQ(q.size(), 2u);

    int item = 0;
    ASSERT_TRUE(q.read(item, kLongTimeout));
    EXPECT_EQ(item, 1);
    writer.join();
    EXPECT_EQ(count, 2u);
    for (int expected : {2, 3}) {
        ASSERT_TRUE(q.read(item, 0));
        EXPECT_EQ(item, expected);
    }
}

TEST(QVPCQueueConcurrency, ReadReturnsAsSoonAsAWriterAdds) {
    QVPCQueue<int> q(0, 0);
    bool got = false;
    int item = 0;
    std::thread reader([&] { got = q.read(item, kLongTimeout); });
    letThreadReachItsWait();
    q.write(42);
    reader.join();
    EXPECT_TRUE(got);
    EXPECT_EQ(item, 42);
    EXPECT_EQ(q.size(), 0u);
}

TEST(QVPCQueueConcurrency, CloseWakesWaitingReader) {
    QVPCQueue<int> q(0, 0);
    std::string message;
    std::thread reader([&] {
        message = closedMessage([&] {
            int item;
            q.read(item, kLongTimeout);
        });
    });
    letThreadReachItsWait();
    q.close();
    reader.join();
    EXPECT_EQ(message, "QVPCQueue is closed");
}

TEST(QVPCQueueConcurrency, CloseWakesWaitingWriter) {
    QVPCQueue<int> q(1, 0);
    q.write(1);
    std::string message;
    std::thread writer([&] { message = closedMessage([&] { q.write(2); }); });
    letThreadReachItsWait();
    q.close();
    writer.join();
    EXPECT_EQ(message, "QVPCQueue is closed");
    EXPECT_EQ(q.size(), 1u);
}

TEST(QVPCQueue, ClosedQueueThrowsAndKeepsItsItems) {
    QVPCQueue<int> q(0, 0);
    q.write(1);
    q.write(2);
    q.close();
    q.close();
    EXPECT_FALSE(q.isOpen());
    int item = 5;
    EXPECT_EQ(closedMessage([&] { q.read(item, 0); }), "QVPCQueue is closed");
    EXPECT_EQ(item, 5);
    EXPECT_EQ(closedMessage([&] { q.write(3); }), "QVPCQueue is closed");
    EXPECT_EQ(q.size(), 2u);
    EXPECT_THROW(q.read(item, 0), QVBaseException);
    EXPECT_THROW(q.write(3), std::exception);
}

TEST(QVPCQueue, ThrowingCopyInWriteLeavesQueueUnchanged) {
    QVPCQueue<ThrowingCopy> q(0, 0);
    q.write(ThrowingCopy(1));
    ThrowingCopy::throwNext = true;
    EXPECT_THROW(q.write(ThrowingCopy(2)), CopyError);
    ThrowingCopy::throwNext = false;
    EXPECT_EQ(q.size(), 1u);
    EXPECT_EQ(q.write(ThrowingCopy(3)), 2u);
    ThrowingCopy item;
    for (int expected : {1, 3}) {
        ASSERT_TRUE(q.read(item, 0));
        EXPECT_EQ(item.v, expected);
    }
}

TEST(QVPCQueue, DestructorDestroysQueuedItems) {
    auto p = std::make_shared<int>(1);
    {
        QVPCQueue<std::shared_ptr<int>> q(0, 0);
        for (int i = 0; i < 3; ++i)
            q.write(p);
        EXPECT_EQ(p.use_count(), 4);
    }
    EXPECT_EQ(p.use_count(), 1);
}

// Several writers into a small queue, two readers: every item arrives once,
// and each reader sees each writer's items in the order they were written.
TEST(QVPCQueueConcurrency, ManyWritersKeepTheirOrder) {
    constexpr int kWriters = 4;
    constexpr int kPerWriter = 5000;
    constexpr int kReaders = 2;
    typedef std::pair<int, int> Item;  // writer, sequence; writer -1 stops a reader
    QVPCQueue<Item> q(8, 0);

    std::vector<std::vector<Item>> seen(kReaders);
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r) {
        readers.emplace_back([&q, &out = seen[r]] {
            Item item;
            while (q.read(item, kLongTimeout) && item.first >= 0)
                out.push_back(item);
        });
    }
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&q, w] {
            for (int i = 0; i < kPerWriter; ++i)
                q.write(Item(w, i));
        });
    }
    for (auto& t : writers)
        t.join();
    for (int r = 0; r < kReaders; ++r)
        q.write(Item(-1, 0));
    for (auto& t : readers)
        t.join();

    std::vector<std::vector<int>> hits(kWriters, std::vector<int>(kPerWriter, 0));
    for (const auto& items : seen) {
        std::vector<int> last(kWriters, -1);
        for (const auto& [w, i] : items) {
            ASSERT_GT(i, last[w]) << "writer " << w;
            last[w] = i;
            ++hits[w][i];
        }
    }
    for (int w = 0; w < kWriters; ++w)
        for (int i = 0; i < kPerWriter; ++i)
            ASSERT_EQ(hits[w][i], 1) << "writer " << w << " item " << i;
    EXPECT_EQ(q.size(), 0u);
}
