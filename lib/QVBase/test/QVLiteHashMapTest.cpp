#include <QVBase/QVLiteHashMap.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <rw/RWCString.h>

namespace {

// Puts key k in bucket k & (buckets - 1), so tests can aim at buckets.
struct IdentityHash {
    size_t operator()(int k) const { return static_cast<size_t>(k); }
};

using IntMap = QVLiteHashMap<int, int, IdentityHash>;

// Counts live copies, so destruction can be checked for exactly-once.
struct Tracked {
    static std::atomic<int> live;
    std::string text; // long enough to live on the heap
    int id;
    explicit Tracked(int i) : text(40, 'x'), id(i) { ++live; }
    Tracked(const Tracked& o) : text(o.text), id(o.id) { ++live; }
    Tracked& operator=(const Tracked&) = delete;
    ~Tracked() { --live; }
};
std::atomic<int> Tracked::live{0};

TEST(QVLiteHashMap, InsertKeepsFirstValue)
{
    QVLiteHashMap<std::string, int> map(16);
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(map._find(std::string("IBM")), nullptr);
    EXPECT_TRUE(map.begin() == map.end());

    auto [it, inserted] = map.insert({"IBM", 1});
    EXPECT_TRUE(inserted);
    EXPECT_EQ(it->first, "IBM");
    EXPECT_EQ(it->second, 1);

    auto [again, insertedAgain] = map.insert({"IBM", 2});
    EXPECT_FALSE(insertedAgain);
    EXPECT_TRUE(again == it);
    EXPECT_EQ(again->second, 1);
    EXPECT_EQ(map.size(), 1u);

    EXPECT_TRUE(map.insert({"MSFT", 3}).second);
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(map.count("MSFT"), 1u);
    EXPECT_EQ(map.count("AAPL"), 0u);
    EXPECT_TRUE(map.find("AAPL") == map.end());
    EXPECT_EQ(map.find("MSFT")->second, 3);

    // Values may be changed in place; the map does not guard them.
    map.find("IBM")->second = 7;
    const auto& cmap = map;
    EXPECT_EQ(cmap.find("IBM")->second, 7);
}

TEST(QVLiteHashMap, FindTakesConvertibleKeys)
{
    QVLiteHashMap<RWCString, int, QVHash<RWCString>> map(16);
    map.insert({RWCString("GOOG"), 5});
    const char* probe = "GOOG";
    ASSERT_NE(map._find(probe), nullptr);
    EXPECT_EQ(map._find(probe)->_pair.second, 5);
    EXPECT_EQ(map._find("GOO"), nullptr);
}

// Iteration walks buckets in ascending order and each chain from its most
// recent node, so the order of keys 0..2n-1 betrays the bucket count.
std::vector<int> expectedOrder(int buckets, int keys)
{
    std::vector<int> order;
    for (int b = 0; b < buckets; ++b)
        for (int k = keys - 1; k >= 0; --k)
            if ((k & (buckets - 1)) == b)
                order.push_back(k);
    return order;
}

TEST(QVLiteHashMap, BucketCountRoundsUpToPowerOfTwo)
{
    struct Case {
        size_t requested;
        int buckets;
    };
    for (const Case& c : {Case{16, 16}, Case{100, 128}, Case{1, 1}, Case{0, 1}, Case{17, 32}}) {
        SCOPED_TRACE(c.requested);
        IntMap map(c.requested);
        const int keys = 2 * c.buckets + 3;
        for (int k = 0; k < keys; ++k)
            map.insert({k, k});
        std::vector<int> order;
        for (const auto& e : map)
            order.push_back(e.first);
        EXPECT_EQ(order, expectedOrder(c.buckets, keys));
    }
}

TEST(QVLiteHashMap, IterationVisitsEveryEntryOnce)
{
    QVLiteHashMap<int, int> map(16);
    for (int k = 0; k < 1000; ++k)
        map.insert({k * 7, k});
    std::multiset<int> seen;
    const auto& cmap = map;
    for (auto it = cmap.begin(); it != cmap.end(); it++)
        seen.insert(it->first);
    ASSERT_EQ(seen.size(), 1000u);
    for (int k = 0; k < 1000; ++k)
        EXPECT_EQ(seen.count(k * 7), 1u);
    QVLiteHashMap<int, int>::const_iterator converted = map.begin();
    EXPECT_TRUE(converted == cmap.begin());
}

// Nodes of one buffer are handed out from the front, so the entries of one
// buffer sit at consecutive node addresses; a jump marks a new buffer.
TEST(QVLiteHashMap, NodeBuffersGrowWithTheMap)
{
    IntMap map(64);
    std::vector<size_t> runs;
    const IntMap::HashMapNode* last = nullptr;
    const int entries = 32 + 64 + 192 + 576 + 1728 + 2592 + 1;
    for (int k = 0; k < entries; ++k) {
        map.insert({k, k});
        const IntMap::HashMapNode* n = map._find(k);
        if (last && n == last + 1)
            ++runs.back();
        else
            runs.push_back(1);
        last = n;
    }
    // 32 while small, then twice the entry count, then the entry count from 1024 on.
    EXPECT_EQ(runs, (std::vector<size_t>{32, 64, 192, 576, 1728, 2592, 1}));
}

TEST(QVLiteHashMap, DestructionDestroysEachValueOnce)
{
    {
        QVLiteHashMap<int, Tracked> map(4);
        for (int k = 0; k < 45; ++k) // the second buffer is partly used
            map.insert({k, Tracked(k)});
        for (int k = 0; k < 45; ++k)
            EXPECT_FALSE(map.insert({k, Tracked(-k)}).second);
        EXPECT_EQ(Tracked::live.load(), 45);
        EXPECT_EQ(map.find(44)->second.id, 44);
    }
    EXPECT_EQ(Tracked::live.load(), 0);
    {
        QVLiteHashMap<int, Tracked> empty(4);
    }
    EXPECT_EQ(Tracked::live.load(), 0);
}

// --- several threads ---

struct Gate {
    std::atomic<bool> open{false};
    void wait() const
    {
        while (!open.load())
            std::this_thread::yield();
    }
};

TEST(QVLiteHashMapConcurrency, SameKeyInsertsHaveOneWinner)
{
    constexpr int kThreads = 8;
    constexpr int kKeys = 400;
    constexpr int kRounds = 40; // a fresh start line each round keeps the threads colliding
    for (int round = 0; round < kRounds; ++round) {
        {
            QVLiteHashMap<int, Tracked> map(16); // long chains: many lost races
            std::vector<std::vector<const std::pair<const int, Tracked>*>> entries(kThreads);
            std::vector<std::vector<char>> won(kThreads, std::vector<char>(kKeys, 0));
            Gate gate;
            std::vector<std::thread> threads;
            for (int t = 0; t < kThreads; ++t)
                threads.emplace_back([&, t] {
                    gate.wait();
                    for (int k = 0; k < kKeys; ++k) {
                        auto [it, inserted] = map.insert({k, Tracked(t)});
                        entries[t].push_back(&*it);
                        won[t][k] = inserted;
                    }
                });
            gate.open = true;
            for (auto& th : threads)
                th.join();

            ASSERT_EQ(map.size(), size_t(kKeys));
            ASSERT_EQ(Tracked::live.load(), kKeys);
            for (int k = 0; k < kKeys; ++k) {
                int winners = 0;
                int winner = -1;
                for (int t = 0; t < kThreads; ++t)
                    if (won[t][k]) {
                        ++winners;
                        winner = t;
                    }
                ASSERT_EQ(winners, 1) << "key " << k;
                const auto* entry = map._find(k);
                ASSERT_NE(entry, nullptr);
                ASSERT_EQ(entry->_pair.second.id, winner);
                for (int t = 0; t < kThreads; ++t)
                    ASSERT_EQ(entries[t][k], &entry->_pair) << "key " << k << " thread " << t;
            }
        }
        ASSERT_EQ(Tracked::live.load(), 0);
    }
}

TEST(QVLiteHashMapConcurrency, DifferentKeysIntoOneBucket)
{
    constexpr int kThreads = 6;
    constexpr int kPerThread = 500;
    IntMap map(1);
    Gate gate;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            gate.wait();
            for (int i = 0; i < kPerThread; ++i) {
                const int k = i * kThreads + t;
                EXPECT_TRUE(map.insert({k, -k}).second);
            }
        });
    gate.open = true;
    for (auto& th : threads)
        th.join();
    ASSERT_EQ(map.size(), size_t(kThreads * kPerThread));
    for (int k = 0; k < kThreads * kPerThread; ++k) {
        auto it = map.find(k);
        ASSERT_TRUE(it != map.end()) << k;
        EXPECT_EQ(it->second, -k);
    }
}

TEST(QVLiteHashMapConcurrency, LookupsDuringInserts)
{
    constexpr int kWriters = 3;
    constexpr int kReaders = 4;
    constexpr int kKeys = 4000;
    QVLiteHashMap<std::string, std::string> map(16);
    auto valueOf = [](int k) { return "value-of-key-" + std::to_string(k); };
    Gate gate;
    std::atomic<int> writersLeft{kWriters};
    std::atomic<long> badReads{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w)
        threads.emplace_back([&, w] {
            gate.wait();
            // Overlapping ranges, different orders: same keys race too.
            for (int i = 0; i < kKeys; ++i) {
                const int k = (w % 2) ? kKeys - 1 - i : i;
                map.insert({std::to_string(k), valueOf(k)});
            }
            writersLeft.fetch_sub(1);
        });
    for (int r = 0; r < kReaders; ++r)
        threads.emplace_back([&, r] {
            gate.wait();
            std::vector<char> seen(kKeys, 0);
            unsigned x = 12345u + r;
            do {
                for (int i = 0; i < 200; ++i) {
                    x = x * 1103515245u + 12345u;
                    const int k = int((x >> 8) % kKeys);
                    auto it = map.find(std::to_string(k));
                    if (it == map.end()) {
                        badReads += seen[k]; // once found, always found
                        continue;
                    }
                    seen[k] = 1;
                    badReads += (it->second != valueOf(k));
                }
                size_t walked = 0;
                for (const auto& e : map)
                    walked += !e.first.empty();
                badReads += (walked > size_t(kKeys));
            } while (writersLeft.load() > 0);
        });
    gate.open = true;
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(badReads.load(), 0);
    ASSERT_EQ(map.size(), size_t(kKeys));
    for (int k = 0; k < kKeys; ++k)
        EXPECT_EQ(map.find(std::to_string(k))->second, valueOf(k));
}

} // namespace
