#include <app/base/QVNetPersistence.h>
#include <toolkit/QVLog.h>

#include "PersistenceTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string readBack(const QVNetPersistenceInterface& q, unsigned int seq)
{
    const unsigned long size = q.getSize(seq);
    std::string scratch(size, '\0');
    char* p = scratch.data();
    if (!q.getData(seq, &p, size)) return "<absent>";
    return std::string(p, size);
}

unsigned int store(QVNetPersistenceInterface& q, const std::string& bytes)
{
    return q.persist(bytes.data(), bytes.size());
}

std::string randomBytes(size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(gen());
    return s;
}

bool anyContains(const std::vector<std::string>& texts, const std::string& part)
{
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(part) != t.npos; });
}

class QVNetPersistence : public testing::Test {
protected:
    TempDir dir;
};

TEST_F(QVNetPersistence, WritesReadsAndDiscardsInSequenceOrder)
{
    auto q = openQueue(dir.path());
    ASSERT_TRUE(q);
    EXPECT_TRUE(q->allSequenceNumbers().empty());
    std::vector<unsigned int> seqs;
    for (int i = 1; i <= 5; ++i) seqs.push_back(store(*q, "event " + std::to_string(i)));
    EXPECT_EQ((std::vector<unsigned int>{1, 2, 3, 4, 5}), seqs);
    EXPECT_EQ(7u, q->getSize(3));
    EXPECT_EQ("event 3", readBack(*q, 3));

    EXPECT_TRUE(q->discard(2));
    EXPECT_TRUE(q->discard(4));
    EXPECT_EQ((std::set<unsigned int>{1, 3, 5}), q->allSequenceNumbers());
    EXPECT_EQ(0u, q->getSize(2));
    EXPECT_EQ(0u, q->getSize(0));
    EXPECT_EQ("<absent>", readBack(*q, 4));
    // Numbers freed by a discard are not handed out again.
    EXPECT_EQ(6u, store(*q, "event 6"));

    QVScopedLogCapture capture;
    EXPECT_FALSE(q->discard(2));
    ASSERT_EQ(1u, capture.size());
    EXPECT_EQ(QVLog::Warning, capture.records()[0].priority);
    EXPECT_NE(std::string::npos, capture.texts()[0].find("{2}"));
}

TEST_F(QVNetPersistence, EmptyRecordIsStoredAndReadsAsSizeZero)
{
    auto q = openQueue(dir.path());
    ASSERT_TRUE(q);
    const unsigned int seq = q->persist(nullptr, 0);
    ASSERT_NE(0u, seq);
    EXPECT_EQ((std::set<unsigned int>{seq}), q->allSequenceNumbers());
    EXPECT_EQ(0u, q->getSize(seq));
    EXPECT_NE(std::string::npos, q->getInfoMsg().find("Records used {1} of"));
}

TEST_F(QVNetPersistence, GetDataIntoShortScratchCopiesOnlyItsLength)
{
    auto q = openQueue(dir.path());
    ASSERT_TRUE(q);
    const unsigned int seq = store(*q, "0123456789");
    std::string scratch(4, '.');
    scratch += "guard";
    char* p = scratch.data();
    EXPECT_FALSE(q->getData(seq, &p, 4));
    EXPECT_EQ("0123guard", scratch);
}

TEST_F(QVNetPersistence, RecordSpanningManyUnitsRoundTripsByteForByte)
{
    auto q = openQueue(dir.path(), {.recordSize = 16, .maxRecords = 20000});
    ASSERT_TRUE(q);
    const std::string big = randomBytes(100000, 7); // 6250 units, zero bytes included
    const unsigned int seq = store(*q, big);
    ASSERT_NE(0u, seq);
    EXPECT_EQ(big.size(), q->getSize(seq));
    EXPECT_EQ(big, readBack(*q, seq));
    EXPECT_NE(std::string::npos, q->getInfoMsg().find("Records used {6250} of {20000}"));
    q->discard(seq);
    EXPECT_NE(std::string::npos, q->getInfoMsg().find("Records used {0} of {20000}"));
}

TEST_F(QVNetPersistence, GrowthCallsTheCallbackOncePerIncrementWithTheName)
{
    auto q = openQueue(dir.path(), {.name = "GrowEventQueue", .recordSize = 100, .maxRecords = 4, .autoIncrement = 2});
    ASSERT_TRUE(q);
    std::vector<std::string> calls;
    std::vector<std::string> infos;
    q->storeFullCallback([&](QVNetID const& name) {
        calls.push_back(name.asString());
        infos.push_back(q->getInfoMsg()); // the store's lock is not held here
    });

    for (int i = 0; i < 4; ++i) ASSERT_NE(0u, store(*q, std::string(100, 'a')));
    EXPECT_TRUE(calls.empty());
    ASSERT_NE(0u, store(*q, "x")); // 5 of 4: one increment
    EXPECT_EQ((std::vector<std::string>{"GrowEventQueue"}), calls);
    EXPECT_NE(std::string::npos, infos[0].find("Records used {5} of {6}"));

    calls.clear();
    ASSERT_NE(0u, store(*q, std::string(350, 'b'))); // 4 units: 9 of 6 needs two increments
    EXPECT_EQ(2u, calls.size());
    EXPECT_EQ("Name {GrowEventQueue}; Path {" + dir.path() +
                  "}; Records used {9} of {10}; Record size {100}; Increment {2}; Events {6}; Set aside {0}",
              q->getInfoMsg());

    calls.clear();
    for (unsigned int seq : q->allSequenceNumbers()) q->discard(seq);
    ASSERT_NE(0u, store(*q, std::string(1000, 'c'))); // fits the grown capacity again
    EXPECT_TRUE(calls.empty());
}

TEST_F(QVNetPersistence, FullStoreWithoutIncrementRefusesTheWrite)
{
    auto q = openQueue(dir.path(), {.maxRecords = 2, .autoIncrement = 0});
    ASSERT_TRUE(q);
    ASSERT_NE(0u, store(*q, "a"));
    ASSERT_NE(0u, store(*q, "b"));
    QVScopedLogCapture capture;
    EXPECT_EQ(0u, store(*q, "c"));
    ASSERT_EQ(1u, capture.size());
    EXPECT_EQ(QVLog::Error, capture.records()[0].priority);
    EXPECT_EQ(2u, q->allSequenceNumbers().size());
}

TEST_F(QVNetPersistence, ReopenKeepsRecordsAndContinuesSequenceNumbers)
{
    {
        auto q = openQueue(dir.path());
        ASSERT_TRUE(q);
        for (int i = 1; i <= 4; ++i) store(*q, "r" + std::to_string(i));
        q->discard(1);
        q->discard(3);
    }
    auto q = openQueue(dir.path());
    ASSERT_TRUE(q);
    EXPECT_EQ((std::set<unsigned int>{2, 4}), q->allSequenceNumbers());
    EXPECT_EQ("r2", readBack(*q, 2));
    EXPECT_EQ("r4", readBack(*q, 4));
    EXPECT_EQ(5u, store(*q, "r5"));
    EXPECT_NE(std::string::npos, q->getInfoMsg().find("Records used {3} of {100}"));
}

TEST_F(QVNetPersistence, ReopenWithLessCapacityThanStoredGrowsToHoldIt)
{
    QueueParams params;
    params.recordSize = 10;
    {
        auto q = openQueue(dir.path(), params);
        ASSERT_TRUE(q);
        store(*q, std::string(95, 'z')); // 10 units
    }
    params.maxRecords = 3;
    params.autoIncrement = 4;
    auto q = openQueue(dir.path(), params);
    ASSERT_TRUE(q);
    EXPECT_NE(std::string::npos, q->getInfoMsg().find("Records used {10} of {11}"));
}

TEST_F(QVNetPersistence, EverySafetyLevelKeepsItsRecordsAcrossReopen)
{
    for (int level : {0, 1, 2, 5}) {
        SCOPED_TRACE(level);
        QueueParams params;
        params.name = "Level" + std::to_string(level);
        params.safetyLevel = level;
        {
            auto q = openQueue(dir.path(), params);
            ASSERT_TRUE(q);
            store(*q, "kept");
            store(*q, "gone");
            q->discard(2);
        }
        auto q = openQueue(dir.path(), params);
        ASSERT_TRUE(q);
        EXPECT_EQ((std::set<unsigned int>{1}), q->allSequenceNumbers());
        EXPECT_EQ("kept", readBack(*q, 1));
    }
}

TEST_F(QVNetPersistence, SetAsideMovesTheRecordOutOfTheMainStore)
{
    auto q = openQueue(dir.path());
    ASSERT_TRUE(q);
    store(*q, "one");
    store(*q, std::string("t\0wo", 4));
    store(*q, "three");
    q->incrementReplayCount(2);
    q->incrementReplayCount(2);

    ASSERT_TRUE(q->setAside(2, "replayed without being discarded"));
    EXPECT_EQ((std::set<unsigned int>{1, 3}), q->allSequenceNumbers());
    EXPECT_EQ((std::set<unsigned int>{2}), q->setAsideSequenceNumbers());
    EXPECT_EQ(0u, q->getSize(2));
    EXPECT_EQ(0u, q->replayCount(2));
    EXPECT_NE(std::string::npos, q->getInfoMsg().find("Events {2}; Set aside {1}"));

    std::string data, reason;
    unsigned int count = 0;
    ASSERT_TRUE(q->getSetAside(2, data, reason, count));
    EXPECT_EQ(std::string("t\0wo", 4), data);
    EXPECT_EQ("replayed without being discarded", reason);
    EXPECT_EQ(2u, count);
    EXPECT_FALSE(q->getSetAside(1, data, reason, count));

    {
        QVScopedLogCapture capture;
        EXPECT_FALSE(q->setAside(2, "again"));
        EXPECT_FALSE(q->discard(2));
    }

    q.reset();
    q = openQueue(dir.path());
    ASSERT_TRUE(q);
    EXPECT_EQ((std::set<unsigned int>{1, 3}), q->allSequenceNumbers());
    EXPECT_EQ((std::set<unsigned int>{2}), q->setAsideSequenceNumbers());
    ASSERT_TRUE(q->getSetAside(2, data, reason, count));
    EXPECT_EQ("replayed without being discarded", reason);
}

TEST_F(QVNetPersistence, NumbersContinueAboveASetAsideHighest)
{
    {
        auto q = openQueue(dir.path());
        ASSERT_TRUE(q);
        store(*q, "a");
        store(*q, "b");
        q->discard(1);
        q->setAside(2, "poison");
    }
    auto q = openQueue(dir.path());
    ASSERT_TRUE(q);
    EXPECT_TRUE(q->allSequenceNumbers().empty());
    EXPECT_EQ(3u, store(*q, "c"));
}

TEST_F(QVNetPersistence, SetAsideBeyondTheMapGrowsIt)
{
    // Set-aside records are outside the capacity accounting, so only the
    // map's own growth makes room for them.
    auto q = openQueue(dir.path(), {.recordSize = 1024, .maxRecords = 1, .autoIncrement = 1});
    ASSERT_TRUE(q);
    std::vector<std::string> images;
    for (unsigned i = 0; i < 12; ++i) {
        images.push_back(randomBytes(1 << 20, i));
        const unsigned int seq = store(*q, images.back());
        ASSERT_NE(0u, seq);
        ASSERT_TRUE(q->setAside(seq, "r" + std::to_string(i)));
    }
    std::string data, reason;
    unsigned int count = 0;
    for (unsigned i = 0; i < images.size(); ++i) {
        ASSERT_TRUE(q->getSetAside(i + 1, data, reason, count));
        EXPECT_EQ(images[i], data);
    }
}

TEST_F(QVNetPersistence, ReplayCountIsKeptWithTheRecordAcrossReopen)
{
    {
        auto q = openQueue(dir.path());
        ASSERT_TRUE(q);
        store(*q, "a");
        store(*q, "b");
        EXPECT_EQ(0u, q->replayCount(1));
        EXPECT_EQ(1u, q->incrementReplayCount(1));
        EXPECT_EQ(2u, q->incrementReplayCount(1));
        EXPECT_EQ(0u, q->incrementReplayCount(9));
        EXPECT_EQ(0u, q->replayCount(9));
        // Rewriting the bytes keeps the count.
        EXPECT_TRUE(q->persist(1, "A2", 2));
        QVScopedLogCapture capture;
        EXPECT_FALSE(q->persist(9, "x", 1));
    }
    auto q = openQueue(dir.path());
    ASSERT_TRUE(q);
    EXPECT_EQ(2u, q->replayCount(1));
    EXPECT_EQ(0u, q->replayCount(2));
    EXPECT_EQ("A2", readBack(*q, 1));
    EXPECT_EQ(3u, q->incrementReplayCount(1));
}

struct Refusal {
    const char* what;
    std::string name;
    std::string subPath; // appended to the temp dir; "-" for an empty path
    unsigned long recordSize;
    int maxRecords;
    int autoIncrement;
    int safetyLevel;
};

TEST_F(QVNetPersistence, RefusesBadNamesAndArguments)
{
    {
        std::ofstream(dir.path() + "/plainfile") << "x";
    }
    const Refusal cases[] = {
        {"empty name", "", "", 64, 10, 1, 2},
        {"name with slash", "a/b", "", 64, 10, 1, 2},
        {"parent name", "..", "", 64, 10, 1, 2},
        {"name climbing out", "..escape", "/inner", 64, 10, 1, 2},
        {"empty path", "Q", "-", 64, 10, 1, 2},
        {"zero record size", "Q", "", 0, 10, 1, 2},
        {"zero records", "Q", "", 64, 0, 1, 2},
        {"negative records", "Q", "", 64, -5, 1, 2},
        {"negative increment", "Q", "", 64, 10, -1, 2},
        {"negative safety level", "Q", "", 64, 10, 1, -1},
        {"path through a plain file", "Q", "/plainfile/sub", 64, 10, 1, 2},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = c.subPath == "-" ? "" : dir.path() + c.subPath;
        QVScopedLogCapture capture;
        QVNetLmdbPersistence q;
        EXPECT_FALSE(q.initialize(QVNetID(c.name), path, c.recordSize, c.maxRecords, c.autoIncrement,
                                  c.safetyLevel, 0));
        const auto records = capture.records();
        ASSERT_EQ(1u, records.size());
        EXPECT_EQ(QVLog::Error, records[0].priority);
        EXPECT_NE(std::string::npos, records[0].text.find("Cannot open persistent queue {" + c.name + "}"));
        EXPECT_EQ(0u, q.persist("x", 1));
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/escape"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/inner"));
}

TEST_F(QVNetPersistence, SecondOpenOfTheSameQueueIsRefusedWhileOpen)
{
    auto first = openQueue(dir.path());
    ASSERT_TRUE(first);
    {
        QVScopedLogCapture capture;
        EXPECT_FALSE(openQueue(dir.path()));
        EXPECT_TRUE(anyContains(capture.texts(), "open elsewhere"));
    }
    QueueParams other;
    other.name = "OtherEventQueue";
    EXPECT_TRUE(openQueue(dir.path(), other));
    first->close();
    EXPECT_TRUE(openQueue(dir.path()));
}

TEST_F(QVNetPersistence, ClosedStoreAnswersEmpty)
{
    auto q = openQueue(dir.path());
    ASSERT_TRUE(q);
    store(*q, "a");
    q->close();
    QVScopedLogCapture capture;
    EXPECT_EQ(0u, store(*q, "b"));
    EXPECT_FALSE(q->discard(1));
    EXPECT_EQ(0u, q->getSize(1));
    EXPECT_TRUE(q->allSequenceNumbers().empty());
    EXPECT_FALSE(q->setAside(1, "r"));
    EXPECT_EQ(0u, q->incrementReplayCount(1));
    ASSERT_TRUE(q->initialize(QVNetID("TestEventQueue"), dir.path(), 64, 100, 10, 2, 0));
    EXPECT_EQ("a", readBack(*q, 1));
}

// Writers persist while one thread discards what they report and another reads.
TEST(QVNetPersistenceConcurrency, WritersAndADiscarderShareTheStore)
{
    TempDir dir;
    // Flushes would add time, not interleavings.
    auto q = openQueue(dir.path(), {.recordSize = 32, .maxRecords = 50, .autoIncrement = 50, .safetyLevel = 0});
    ASSERT_TRUE(q);
    std::atomic<int> growths{0};
    q->storeFullCallback([&](QVNetID const&) { growths.fetch_add(1); });

    constexpr int kWriters = 4;
    constexpr int kPerWriter = 300;
    std::mutex m;
    std::condition_variable cv;
    std::deque<unsigned int> toDiscard;
    std::map<unsigned int, std::string> written;
    std::atomic<bool> failed{false};
    int writersDone = 0;

    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([&, w] {
            unsigned int last = 0;
            for (int i = 0; i < kPerWriter; ++i) {
                const std::string bytes = "w" + std::to_string(w) + "-" + std::to_string(i) + std::string(i % 70, 'p');
                const unsigned int seq = store(*q, bytes);
                if (seq == 0 || seq <= last) failed = true;
                last = seq;
                std::lock_guard<std::mutex> lock(m);
                if (!written.emplace(seq, bytes).second) failed = true;
                toDiscard.push_back(seq);
                cv.notify_one();
            }
            std::lock_guard<std::mutex> lock(m);
            ++writersDone;
            cv.notify_one();
        });
    }
    std::thread discarder([&] {
        for (;;) {
            unsigned int seq;
            {
                std::unique_lock<std::mutex> lock(m);
                cv.wait(lock, [&] { return !toDiscard.empty() || writersDone == kWriters; });
                if (toDiscard.empty()) return;
                seq = toDiscard.front();
                toDiscard.pop_front();
            }
            // Keep every seventh to read back afterwards.
            if (seq % 7 != 0 && !q->discard(seq)) failed = true;
        }
    });
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop) {
            for (unsigned int seq : q->allSequenceNumbers()) (void)q->getSize(seq);
            (void)q->getInfoMsg();
        }
    });
    for (auto& t : threads) t.join();
    discarder.join();
    stop = true;
    reader.join();

    EXPECT_FALSE(failed);
    ASSERT_EQ(size_t(kWriters * kPerWriter), written.size());
    std::set<unsigned int> kept;
    for (const auto& [seq, bytes] : written)
        if (seq % 7 == 0) kept.insert(seq);
    EXPECT_EQ(kept, q->allSequenceNumbers());
    for (unsigned int seq : kept) EXPECT_EQ(written[seq], readBack(*q, seq));
    EXPECT_NE(std::string::npos, q->getInfoMsg().find("Events {" + std::to_string(kept.size()) + "}"));
}

// What the child reports after each completed step.
struct Progress {
    char op; // 'W' written, 'D' discarded, 'F' failed to open
    uint32_t seq;
    uint32_t index;
};

std::string imageOf(uint32_t index)
{
    return "record " + std::to_string(index) + std::string(index % 300, char('a' + index % 26));
}

[[noreturn]] void runKilledChild(const std::string& path, int safetyLevel, int fd)
{
    auto q = openQueue(path, {.recordSize = 128, .safetyLevel = safetyLevel});
    if (!q) {
        Progress p{'F', 0, 0};
        (void)!::write(fd, &p, sizeof p);
        _exit(1);
    }
    std::vector<uint32_t> seqs;
    for (uint32_t i = 0;; ++i) {
        const std::string image = imageOf(i);
        const uint32_t seq = q->persist(image.data(), image.size());
        if (seq == 0) _exit(2);
        Progress w{'W', seq, i};
        if (::write(fd, &w, sizeof w) != sizeof w) _exit(3);
        seqs.push_back(seq);
        if (i % 3 == 2) {
            const uint32_t victim = seqs[i - 1];
            if (!q->discard(victim)) _exit(4);
            Progress d{'D', victim, 0};
            if (::write(fd, &d, sizeof d) != sizeof d) _exit(3);
        }
    }
}

TEST_F(QVNetPersistence, KilledWriterLosesNoConfirmedStep)
{
    for (int level : {0, 2}) {
        SCOPED_TRACE(level);
        const std::string path = dir.path() + "/level" + std::to_string(level);
        int fds[2];
        ASSERT_EQ(0, ::pipe(fds));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            runKilledChild(path, level, fds[1]);
        }
        ::close(fds[1]);

        std::map<uint32_t, uint32_t> confirmedWrites; // seq -> index
        std::set<uint32_t> confirmedDiscards;
        auto readOne = [&]() {
            Progress p;
            size_t got = 0;
            while (got < sizeof p) {
                const ssize_t n = ::read(fds[0], reinterpret_cast<char*>(&p) + got, sizeof p - got);
                if (n <= 0) return false;
                got += size_t(n);
            }
            EXPECT_NE('F', p.op);
            if (p.op == 'W') confirmedWrites[p.seq] = p.index;
            if (p.op == 'D') confirmedDiscards.insert(p.seq);
            return true;
        };
        while (confirmedWrites.size() < 300 && readOne()) {
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(child, ::waitpid(child, &status, 0));
        ASSERT_TRUE(WIFSIGNALED(status)) << "child ended on its own with " << WEXITSTATUS(status);
        while (readOne()) { // what the child confirmed before it died
        }
        ::close(fds[0]);
        ASSERT_GE(confirmedWrites.size(), 300u);

        auto q = openQueue(path, {.recordSize = 128});
        ASSERT_TRUE(q);
        const std::set<unsigned int> stored = q->allSequenceNumbers();
        ASSERT_FALSE(stored.empty());
        // The discard in flight when the child died, if any: the one that
        // follows the last confirmed write of every third record.
        uint32_t lastIndex = 0;
        for (const auto& [seq, index] : confirmedWrites) lastIndex = std::max(lastIndex, index);
        uint32_t inFlightVictim = 0;
        for (const auto& [seq, index] : confirmedWrites)
            if (lastIndex % 3 == 2 && index == lastIndex - 1) inFlightVictim = seq;
        for (const auto& [seq, index] : confirmedWrites) {
            if (confirmedDiscards.count(seq)) {
                EXPECT_EQ(0u, stored.count(seq)) << seq;
            } else if (stored.count(seq)) {
                EXPECT_EQ(imageOf(index), readBack(*q, seq)) << seq;
            } else {
                EXPECT_EQ(inFlightVictim, seq) << "confirmed write lost";
            }
        }
        // Beyond the confirmed ones, at most the write in flight.
        size_t unconfirmed = 0;
        for (unsigned int seq : stored) unconfirmed += confirmedWrites.count(seq) == 0;
        EXPECT_LE(unconfirmed, 1u);
        // The store stays writable after the kill.
        EXPECT_GT(store(*q, "after"), *stored.rbegin());
    }
}

} // namespace
