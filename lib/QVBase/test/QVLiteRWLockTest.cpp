#include <QVBase/QVLiteRWLock.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

static_assert(QVLiteRWLock::WRITERS_STATE_MASK == 0x400003FF);
static_assert(QVLiteRWLock::READERS_STATE_MASK == 0x3FF00000);
static_assert(QVLiteRWLock::ANY_READER_MASK == 0xFFFFF);
static_assert(QVLiteRWLock::QUEUED_READERS_BIT == QVLiteRWLock::READERS_MASK + 1);
static_assert(std::is_standard_layout_v<QVLiteRWLock> && sizeof(QVLiteRWLock) == 8);

// The state word is the lock's first member, so the two addresses coincide.
QVLiteRWLock::State stateOf(const QVLiteRWLock& lock)
{
    return reinterpret_cast<const QVLiteRWLock::Word*>(&lock)->load();
}

void waitForState(const QVLiteRWLock& lock, QVLiteRWLock::State expected)
{
    while (stateOf(lock) != expected)
        std::this_thread::yield();
}

// A lock whose destructor runs only when a test asks for it: a misused lock
// is left corrupt and would throw from an ordinary destructor.
class RawLock {
public:
    RawLock() { new (_storage) QVLiteRWLock; }
    QVLiteRWLock& operator*() { return *std::launder(reinterpret_cast<QVLiteRWLock*>(_storage)); }
    QVLiteRWLock* operator->() { return &**this; }
    void destroy() { (**this).~QVLiteRWLock(); }

private:
    alignas(QVLiteRWLock) unsigned char _storage[sizeof(QVLiteRWLock)];
};

std::string logicErrorText(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::logic_error& e) {
        return e.what();
    }
    return "<nothing thrown>";
}

struct MisuseCase {
    const char* name;
    std::function<void(RawLock&)> misuse;
    const char* text;
};

TEST(QVLiteRWLock, MisuseTexts)
{
    const std::vector<MisuseCase> cases = {
        {"read release under write hold", [](RawLock& l) { l->acquireWrite(); l->releaseRead(); },
         "QVLiteRWLock::releaseRead - unexpected state (0x40100000)"},
        {"write release of idle lock", [](RawLock& l) { l->releaseWrite(); },
         "QVLiteRWLock::releaseWrite - unexpected state (0x0)"},
        {"write release under one reader", [](RawLock& l) { l->acquireRead(); l->releaseWrite(); },
         "QVLiteRWLock::releaseWrite - unexpected state (0x1)"},
        {"write release under two readers",
         [](RawLock& l) { l->acquireRead(); l->tryAcquireRead(); l->releaseWrite(); },
         "QVLiteRWLock::releaseWrite - unexpected state (0x2)"},
        {"second write release", [](RawLock& l) { l->acquireWrite(); l->releaseWrite(); l->releaseWrite(); },
         "QVLiteRWLock::releaseWrite - unexpected state (0x0)"},
        {"destroy read-held", [](RawLock& l) { l->acquireRead(); l.destroy(); },
         "QVLiteRWLock::~QVLiteRWLock() - unexpected state (0x1)"},
        {"destroy write-held", [](RawLock& l) { l->acquireWrite(); l.destroy(); },
         "QVLiteRWLock::~QVLiteRWLock() - unexpected state (0x40100000)"},
        // A failed release leaves the state as it changed it.
        {"destroy after failed read release",
         [](RawLock& l) {
             l->acquireWrite();
             EXPECT_THROW(l->releaseRead(), std::logic_error);
             l.destroy();
         },
         "QVLiteRWLock::~QVLiteRWLock() - unexpected state (0x400FFFFF)"},
        // An unmatched read release goes unnoticed until the lock dies.
        {"destroy after unmatched read release",
         [](RawLock& l) {
             l->releaseRead();
             l.destroy();
         },
         "QVLiteRWLock::~QVLiteRWLock() - unexpected state (0xFFFFFFFF)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawLock lock;
        EXPECT_EQ(logicErrorText([&] { c.misuse(lock); }), c.text);
    }
}

TEST(QVLiteRWLock, StateWordAndIdleDestruction)
{
    RawLock lock;
    EXPECT_EQ(stateOf(*lock), 0);
    lock->acquireRead();
    lock->acquireRead();
    EXPECT_EQ(stateOf(*lock), 2);
    lock->releaseRead();
    lock->releaseRead();
    lock->acquireWrite();
    EXPECT_EQ(stateOf(*lock), 0x40100000);
    lock->releaseWrite();
    EXPECT_EQ(stateOf(*lock), 0);
    EXPECT_NO_THROW(lock.destroy());
}

TEST(QVLiteRWLock, TryForms)
{
    QVLiteRWLock lock;
    EXPECT_TRUE(lock.tryAcquireRead());
    EXPECT_TRUE(lock.try_lock_shared());
    EXPECT_FALSE(lock.tryAcquireWrite());
    lock.unlock_shared();
    lock.releaseRead();

    EXPECT_TRUE(lock.try_lock());
    EXPECT_FALSE(lock.tryAcquireRead());
    EXPECT_FALSE(lock.tryAcquireWrite());
    lock.unlock();
    EXPECT_EQ(stateOf(lock), 0);
}

TEST(QVLiteRWLock, Guards)
{
    QVLiteRWLock lock;
    {
        QVLiteRWLock::WriteLockGuard g(lock);
        EXPECT_TRUE(g.isAcquired());
        EXPECT_EQ(&g.resource(), &lock);
        EXPECT_FALSE(lock.tryAcquireRead());
        g.release();
        EXPECT_FALSE(g.isAcquired());
        EXPECT_EQ(stateOf(lock), 0);
        g.acquire();
        EXPECT_EQ(stateOf(lock), 0x40100000);
    }
    EXPECT_EQ(stateOf(lock), 0);
    {
        QVLiteRWLock::ReadLockGuard g(lock);
        QVLiteRWLock::TryReadLockGuard t(lock);
        EXPECT_TRUE(t.isAcquired());
        EXPECT_EQ(stateOf(lock), 2);
        EXPECT_FALSE(lock.tryAcquireWrite());
        t.release();
        EXPECT_TRUE(t.tryAcquire());
        EXPECT_EQ(stateOf(lock), 2);
    }
    EXPECT_EQ(stateOf(lock), 0);
    {
        QVLiteRWLock::LockGuard w(lock);
        QVLiteRWLock::TryReadLockGuard t(lock);
        EXPECT_FALSE(t.isAcquired()); // and its destructor must not release
    }
    EXPECT_EQ(stateOf(lock), 0);
}

TEST(QVLiteRWLock, GuardPassesOnReleaseError)
{
    RawLock lock;
    EXPECT_EQ(logicErrorText([&] {
                  QVLiteRWLock::LockGuard g(*lock);
                  lock->releaseWrite();
              }),
              "QVLiteRWLock::releaseWrite - unexpected state (0x0)");
}

TEST(QVLiteRWLock, BoostMutexGuard)
{
    boost::mutex m;
    {
        QVLockGuard<boost::mutex> g(m);
        EXPECT_TRUE(g.isAcquired());
        EXPECT_FALSE(m.try_lock());
    }
    EXPECT_TRUE(m.try_lock());
    m.unlock();
}

// --- several threads ---

TEST(QVLiteRWLockConcurrency, ReadersHoldTogether)
{
    constexpr int kReaders = 4;
    QVLiteRWLock lock;
    std::atomic<int> holding{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kReaders; ++i)
        threads.emplace_back([&] {
            QVLiteRWLock::ReadLockGuard g(lock);
            holding.fetch_add(1);
            while (holding.load() < kReaders) // only possible if all hold at once
                std::this_thread::yield();
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(stateOf(lock), 0);
}

TEST(QVLiteRWLockConcurrency, WriterWaitsForLastReader)
{
    QVLiteRWLock lock;
    lock.acquireRead();
    lock.acquireRead();
    std::atomic<bool> written{false};
    std::thread writer([&] {
        QVLiteRWLock::WriteLockGuard g(lock);
        written = true;
    });
    waitForState(lock, 0x100002);
    EXPECT_FALSE(lock.tryAcquireRead()); // a waiting writer shuts readers out
    lock.releaseRead();
    EXPECT_FALSE(written.load());
    EXPECT_EQ(stateOf(lock), 0x100001);
    lock.releaseRead();
    writer.join();
    EXPECT_TRUE(written.load());
    EXPECT_EQ(stateOf(lock), 0);
}

TEST(QVLiteRWLockConcurrency, ArrivingReaderYieldsToWaitingWriter)
{
    QVLiteRWLock lock;
    std::atomic<int> sequence{0};
    int writerTurn = -1;
    int readerTurn = -1;
    lock.acquireRead();
    std::thread writer([&] {
        lock.acquireWrite();
        writerTurn = sequence.fetch_add(1);
        lock.releaseWrite();
    });
    waitForState(lock, 0x100001);
    // The lock is only read-held, yet the new reader must sleep behind the writer.
    std::thread reader([&] {
        lock.acquireRead();
        readerTurn = sequence.fetch_add(1);
        lock.releaseRead();
    });
    waitForState(lock, 0x100401);
    EXPECT_FALSE(lock.tryAcquireRead());
    lock.releaseRead();
    writer.join();
    reader.join();
    EXPECT_EQ(writerTurn, 0);
    EXPECT_EQ(readerTurn, 1);
    EXPECT_EQ(stateOf(lock), 0);
}

TEST(QVLiteRWLockConcurrency, WritersHandOverBeforeReadersWake)
{
    QVLiteRWLock lock;
    std::atomic<int> sequence{0};
    int turns[3] = {-1, -1, -1};
    lock.acquireWrite();
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([&, i] {
            QVLiteRWLock::LockGuard g(lock);
            turns[i] = sequence.fetch_add(1);
        });
    waitForState(lock, 0x40300000);
    threads.emplace_back([&] {
        QVLiteRWLock::ReadLockGuard g(lock);
        turns[2] = sequence.fetch_add(1);
    });
    waitForState(lock, 0x40300400);
    lock.releaseWrite();
    for (auto& t : threads)
        t.join();
    EXPECT_LT(turns[0], 2);
    EXPECT_LT(turns[1], 2);
    EXPECT_EQ(turns[2], 2);
    EXPECT_EQ(stateOf(lock), 0);
}

TEST(QVLiteRWLockConcurrency, HammeredInvariant)
{
    constexpr int kWriters = 3;
    constexpr int kReaders = 5;
    constexpr int kWrites = 3000;
    constexpr int kReads = 6000;
    QVLiteRWLock lock;
    // Plain data: a broken lock shows as a data race or a torn pair.
    long a = 0;
    long b = 0;
    std::atomic<bool> go{false};
    std::atomic<long> badReads{0};
    std::atomic<long> reads{0};

    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w)
        threads.emplace_back([&, w] {
            while (!go.load())
                std::this_thread::yield();
            for (int i = 0; i < kWrites; ++i) {
                if ((i + w) % 3 == 0) {
                    QVLiteRWLock::WriteLockGuard g(lock);
                    ++a;
                    b = -a;
                } else if ((i + w) % 3 == 1) {
                    if (!lock.tryAcquireWrite())
                        lock.acquireWrite();
                    ++a;
                    b = -a;
                    lock.releaseWrite();
                } else {
                    lock.acquireWrite();
                    ++a;
                    b = -a;
                    lock.releaseWrite();
                }
            }
        });
    for (int r = 0; r < kReaders; ++r)
        threads.emplace_back([&, r] {
            while (!go.load())
                std::this_thread::yield();
            for (int i = 0; i < kReads; ++i) {
                switch ((i + r) % 3) {
                case 0: {
                    QVLiteRWLock::ReadLockGuard g(lock);
                    badReads += (a != -b);
                    break;
                }
                case 1: {
                    QVLiteRWLock::TryReadLockGuard g(lock);
                    if (!g.isAcquired())
                        continue;
                    badReads += (a != -b);
                    break;
                }
                default:
                    lock.acquireRead();
                    badReads += (a != -b);
                    lock.releaseRead();
                }
                reads.fetch_add(1);
            }
        });
    go = true;
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(badReads.load(), 0);
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(a, kWriters * kWrites);
    EXPECT_EQ(b, -a);
    EXPECT_EQ(stateOf(lock), 0);
}

} // namespace
