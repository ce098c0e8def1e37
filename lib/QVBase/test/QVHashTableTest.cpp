#include <QVBase/QVHashTable.h>

#include <gtest/gtest.h>

#include <rw/RWCString.h>

#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using IntMap = QVDefaultHashMap<int, int>;
using IntSet = QVDefaultHashSet<int>;
using IntMultiMap = QVDefaultHashMultiMap<int, char>;

template <class C>
std::vector<int> keysInOrder(const C& c)
{
    std::vector<int> out;
    for (const auto& v : c) out.push_back(v.first);
    return out;
}

std::vector<int> setInOrder(const IntSet& s)
{
    return std::vector<int>(s.begin(), s.end());
}

template <class C>
std::vector<int> chain(const C& c, size_t bucket)
{
    std::vector<int> out;
    for (auto it = c.begin(bucket); it != c.end(bucket); ++it) out.push_back(it->first);
    return out;
}

// Fills with keys of every bucket except `avoid` (mod 32) until the size is n.
void fillAvoiding(IntMap& m, size_t n, int avoid)
{
    for (int k = 1000; m.size() < n; ++k) {
        if ((k & 31) != avoid) m.insert({k, k});
    }
}

// Counts allocations that pass through the container's allocator.
struct AllocCount {
    static inline size_t calls = 0;
};

template <class T>
struct CountingAllocator {
    using value_type = T;
    CountingAllocator() = default;
    template <class U>
    CountingAllocator(const CountingAllocator<U>&) noexcept
    {
    }
    T* allocate(size_t n)
    {
        ++AllocCount::calls;
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, size_t n) noexcept { std::allocator<T>().deallocate(p, n); }
    template <class U>
    bool operator==(const CountingAllocator<U>&) const noexcept
    {
        return true;
    }
};

// Counts key comparisons, to see that the stored hash is compared first.
struct CountingEqual {
    static inline size_t calls = 0;
    bool operator()(int a, int b) const noexcept
    {
        ++calls;
        return a == b;
    }
};

// A value whose copy throws once `budget` more copies have been made
// (never while the budget is negative).
struct Fragile {
    static inline int budget = -1;
    int v = 0;
    Fragile() = default;
    explicit Fragile(int x) : v(x) {}
    Fragile(const Fragile& o) : v(o.v)
    {
        if (budget == 0) throw std::runtime_error("copy");
        if (budget > 0) --budget;
    }
    Fragile& operator=(const Fragile&) = default;
};

// Keeps the last statistics record handed over.
struct RecordingLog {
    static inline QVHashStatistics last{};
    static inline int calls = 0;
    void log(const QVHashStatistics& s) const
    {
        last = s;
        ++calls;
    }
    void resize() {}
};

// ---- table core ----

TEST(QVHashTableCore, DefaultTable)
{
    IntMap m;
    EXPECT_EQ(m.bucket_count(), 16u);
    EXPECT_EQ(m.capacity(), 64u);
    EXPECT_EQ(m.resize_factor(), 4u);
    EXPECT_EQ(m.max_num_buckets(), 524288u);
    EXPECT_EQ(m.max_bucket_count(), 524288u);
    EXPECT_TRUE(m.empty());
    EXPECT_TRUE(m.begin() == m.end());
    m.clear();
    EXPECT_EQ(m.bucket_count(), 16u);
    EXPECT_TRUE(m.begin() == m.end());
}

TEST(QVHashTableCore, DefaultFrontsInAggregates)
{
    struct Owner {
        QVHashMap<std::string, int> names;
        QVHashSet<int> ids;
        QVHashMultiMap<int, int> handlers;
    };
    Owner o = {};
    EXPECT_EQ(o.names.bucket_count(), 16u);
    EXPECT_EQ(o.ids.bucket_count(), 16u);
    EXPECT_EQ(o.handlers.bucket_count(), 16u);
}

TEST(QVHashTableCore, RequestedSizeGivesPowerOfTwo)
{
    struct Case {
        size_t requested, buckets;
    };
    const Case cases[] = {{0, 1}, {1, 1}, {2, 2}, {5, 8}, {16, 16}, {17, 32}, {1000000, 1048576}};
    for (const Case& c : cases) {
        IntMap m(c.requested);
        EXPECT_EQ(m.bucket_count(), c.buckets) << "requested " << c.requested;
        EXPECT_EQ(m.capacity(), 4 * c.buckets) << "requested " << c.requested;
    }
}

TEST(QVHashTableCore, OversizedTableNeverGrows)
{
    IntMap m(1000000);
    m.resize(2 * m.bucket_count());
    EXPECT_EQ(m.bucket_count(), 1048576u);
}

TEST(QVHashTableCore, GrowthOnElementPastThreshold)
{
    struct Case {
        size_t requested, before, after;
    };
    // Buckets while the count is at the threshold, then after one more element.
    const Case cases[] = {{16, 16, 32}, {0, 1, 2}, {2, 2, 4}};
    for (const Case& c : cases) {
        IntMap m(c.requested);
        const int threshold = static_cast<int>(4 * c.before);
        for (int k = 0; k < threshold; ++k) m.insert({k, k});
        EXPECT_EQ(m.bucket_count(), c.before) << "requested " << c.requested;
        m.insert({threshold, 0});
        EXPECT_EQ(m.bucket_count(), c.after) << "requested " << c.requested;
        EXPECT_EQ(m.capacity(), 4 * c.after);
        EXPECT_EQ(m.size(), static_cast<size_t>(threshold + 1));
        for (int k = 0; k <= threshold; ++k) EXPECT_EQ(m.count(k), 1u) << k;
    }
}

TEST(QVHashTableCore, Resize)
{
    struct Case {
        size_t from, request, buckets;
    };
    const Case cases[] = {
        {16, 0, 16},        {16, 10, 16},     {16, 16, 16},    {16, 17, 32},      {16, 20, 32},
        {16, 524288, 524288}, {16, 1000000, 16}, {16, 600000, 16}, {1, 3, 4},        {1048576, 1 << 22, 1048576},
    };
    for (const Case& c : cases) {
        IntMap m(c.from);
        for (int k = 0; k < 4; ++k) m.insert({k * 7, -k * 7});
        ASSERT_EQ(m.bucket_count(), c.from);
        m.resize(c.request);
        EXPECT_EQ(m.bucket_count(), c.buckets) << c.from << " -> " << c.request;
        EXPECT_EQ(m.capacity(), 4 * c.buckets);
        ASSERT_EQ(m.size(), 4u);
        for (int k = 0; k < 28; k += 7) {
            auto it = m.find(k);
            ASSERT_TRUE(it != m.end()) << k;
            EXPECT_EQ(it->second, -k);
        }
    }
}

TEST(QVHashTableCore, IterationIsBucketOrderAndChainFromHead)
{
    IntMap m;
    for (int k : {1, 17, 33, 2, 0}) m.insert({k, 0});
    EXPECT_EQ(keysInOrder(m), (std::vector<int>{0, 33, 17, 1, 2}));
    EXPECT_EQ(m.bucket_size(1), 3u);
    EXPECT_EQ(m.bucket_size(3), 0u);
}

TEST(QVHashTableCore, GrowthReversesNodesThatStayTogether)
{
    IntMap m;
    // 1, 33 and 65 share bucket 1 in both 16 and 32 buckets.
    for (int k : {1, 33, 65}) m.insert({k, 0});
    EXPECT_EQ(chain(m, 1), (std::vector<int>{65, 33, 1}));
    fillAvoiding(m, 64, 1);
    ASSERT_EQ(m.bucket_count(), 16u);
    fillAvoiding(m, 65, 1);
    ASSERT_EQ(m.bucket_count(), 32u);
    EXPECT_EQ(chain(m, 1), (std::vector<int>{1, 33, 65}));
}

TEST(QVHashTableCore, GrowthOrderOfWholeTable)
{
    // One bucket holding 4,3,2,1; the 5th element splits it into two.
    IntMap m(0);
    for (int k = 1; k <= 4; ++k) m.insert({k, 0});
    EXPECT_EQ(keysInOrder(m), (std::vector<int>{4, 3, 2, 1}));
    m.insert({5, 0});
    ASSERT_EQ(m.bucket_count(), 2u);
    EXPECT_EQ(keysInOrder(m), (std::vector<int>{2, 4, 5, 1, 3}));
}

TEST(QVHashTableCore, GrowthKeepsNodesInPlace)
{
    IntMap m;
    int& ref = m[7];
    ref = 70;
    const auto* addr = &*m.find(7);
    for (int k = 100; k < 300; ++k) m.insert({k, k});
    ASSERT_GT(m.bucket_count(), 16u);
    EXPECT_EQ(&*m.find(7), addr);
    EXPECT_EQ(ref, 70);
}

TEST(QVHashTableCore, CopyReversesChainsAndCopyOfCopyRestores)
{
    IntMap src;
    for (int k : {1, 17, 33, 2, 18}) src.insert({k, k * 10});
    ASSERT_EQ(chain(src, 1), (std::vector<int>{33, 17, 1}));

    IntMap copy(src);
    EXPECT_EQ(copy.bucket_count(), src.bucket_count());
    EXPECT_EQ(copy.size(), src.size());
    EXPECT_EQ(chain(copy, 1), (std::vector<int>{1, 17, 33}));
    EXPECT_EQ(chain(copy, 2), (std::vector<int>{2, 18}));
    EXPECT_EQ(copy.find(17)->second, 170);

    IntMap copy2(copy);
    EXPECT_EQ(keysInOrder(copy2), keysInOrder(src));
}

TEST(QVHashTableCore, CopyKeepsGrownBucketCount)
{
    IntMap src(0);
    for (int k = 0; k < 9; ++k) src.insert({k, k});
    ASSERT_EQ(src.bucket_count(), 4u);
    IntMap copy(src);
    EXPECT_EQ(copy.bucket_count(), 4u);
    EXPECT_EQ(copy.size(), 9u);
    EXPECT_EQ(copy.resize_factor(), 4u);
    EXPECT_EQ(copy.max_num_buckets(), 524288u);
}

TEST(QVHashTableCore, AssignmentKeepsTargetBuckets)
{
    IntMap src;
    for (int k : {1, 17, 33, 5}) src.insert({k, -k});

    struct Case {
        size_t target, buckets;
    };
    // A smaller target grows only to what the element count needs.
    const Case cases[] = {{1024, 1024}, {16, 16}, {0, 1}};
    for (const Case& c : cases) {
        IntMap dst(c.target);
        dst.insert({99, 99});
        dst = src;
        EXPECT_EQ(dst.bucket_count(), c.buckets) << c.target;
        EXPECT_EQ(dst.size(), 4u);
        EXPECT_EQ(dst.count(99), 0u);
        for (int k : {1, 17, 33, 5}) EXPECT_EQ(dst.find(k)->second, -k);
    }

    IntMap same;
    same = src;
    EXPECT_EQ(chain(same, 1), (std::vector<int>{1, 17, 33}));

    // 10 elements into 1 bucket: one resize to 10 / 4 = 2 buckets, and the
    // threshold is not tested again while copying.
    IntMap small(0);
    for (int k = 0; k < 6; ++k) src.insert({100 + k, 0});
    small = src;
    EXPECT_EQ(small.bucket_count(), 2u);
    EXPECT_EQ(small.size(), 10u);
    small.insert({200, 0});
    EXPECT_EQ(small.bucket_count(), 4u);
}

TEST(QVHashTableCore, SelfAssignmentChangesNothing)
{
    IntMap m;
    for (int k : {1, 17, 33, 4}) m.insert({k, k});
    const auto before = keysInOrder(m);
    IntMap& alias = m;
    m = alias;
    EXPECT_EQ(keysInOrder(m), before);
    EXPECT_EQ(m.size(), 4u);
}

TEST(QVHashTableCore, EraseReturnsFollowingPosition)
{
    IntMap m;
    for (int k : {1, 3, 19}) m.insert({k, 0});
    // Bucket 1: [1]; bucket 3: [19, 3].
    auto it = m.begin();
    ASSERT_EQ(it->first, 1);
    it = m.erase(it);
    ASSERT_TRUE(it != m.end());
    EXPECT_EQ(it->first, 19);
    it = m.erase(it);
    EXPECT_EQ(it->first, 3);
    IntMap::const_iterator cit = it;
    cit = m.erase(cit);
    EXPECT_TRUE(cit == m.end());
    EXPECT_TRUE(m.empty());
    EXPECT_EQ(m.bucket_count(), 16u);
}

TEST(QVHashTableCore, EraseDuringIteration)
{
    IntMap m;
    for (int k = 0; k < 200; ++k) m.insert({k, k});
    const size_t buckets = m.bucket_count();
    for (auto it = m.begin(); it != m.end();) {
        if (it->first % 3 == 0)
            it = m.erase(it);
        else
            ++it;
    }
    EXPECT_EQ(m.size(), 133u);
    for (int k = 0; k < 200; ++k) EXPECT_EQ(m.count(k), k % 3 == 0 ? 0u : 1u) << k;

    m.erase(m.begin(), m.end());
    EXPECT_EQ(m.size(), 0u);
    EXPECT_TRUE(m.begin() == m.end());
    EXPECT_EQ(m.bucket_count(), buckets);
}

TEST(QVHashTableCore, EraseRangeStopsAtLast)
{
    IntMap m;
    for (int k = 0; k < 8; ++k) m.insert({k, 0});
    auto first = m.begin();
    auto last = first;
    for (int i = 0; i < 3; ++i) ++last;
    const int lastKey = last->first;
    m.erase(first, last);
    EXPECT_EQ(m.size(), 5u);
    EXPECT_EQ(m.begin()->first, lastKey);
}

TEST(QVHashTableCore, SwapExchangesTablesAndKeepsIterators)
{
    IntMap a;
    IntMap b(1000);
    a.insert({1, 10});
    b.insert({2, 20});
    b.insert({3, 30});
    auto itA = a.find(1);
    a.swap(b);
    EXPECT_EQ(a.bucket_count(), 1024u);
    EXPECT_EQ(b.bucket_count(), 16u);
    EXPECT_EQ(a.size(), 2u);
    EXPECT_EQ(b.size(), 1u);
    EXPECT_EQ(itA->second, 10);
    EXPECT_TRUE(itA == b.find(1));
}

TEST(QVHashTableCore, ClearKeepsBuckets)
{
    IntMap m;
    for (int k = 0; k < 100; ++k) m.insert({k, k});
    m.clear();
    EXPECT_EQ(m.bucket_count(), 32u);
    EXPECT_EQ(m.capacity(), 128u);
    EXPECT_TRUE(m.begin() == m.end());
    m.insert({5, 5});
    EXPECT_EQ(m.size(), 1u);
}

TEST(QVHashTableCore, AllocatesOnlyToAdd)
{
    using Map = QVDefaultHashMap<int, int, QVHash<int>, std::equal_to<int>, CountingAllocator<std::pair<const int, int>>>;
    Map m;
    for (int k = 0; k < 64; ++k) m.insert({k, k});
    const size_t before = AllocCount::calls;
    for (int k = 0; k < 64; ++k) {
        EXPECT_TRUE(m.find(k) != m.end());
        EXPECT_FALSE(m.insert({k, 0}).second);
        m[k] += 1;
    }
    EXPECT_EQ(m.count(1000), 0u);
    EXPECT_EQ(m.erase(1000), 0u);
    EXPECT_EQ(AllocCount::calls, before);
    m.insert({64, 0});  // the node and the doubled bucket array
    EXPECT_EQ(AllocCount::calls, before + 2);
}

TEST(QVHashTableCore, StoredHashComparedBeforeKey)
{
    QVDefaultHashMap<int, int, QVHash<int>, CountingEqual> m;
    for (int k : {1, 17, 33, 49}) m.insert({k, k});
    CountingEqual::calls = 0;
    EXPECT_EQ(m.find(1)->second, 1);  // last in its chain
    EXPECT_EQ(m.count(65), 0u);       // same bucket, no equal hash
    EXPECT_EQ(CountingEqual::calls, 1u);
}

TEST(QVHashTableCore, ThrowingCopyLeavesTableConsistent)
{
    using Map = QVDefaultHashMap<int, Fragile>;
    auto walk = [](const Map& m) {
        size_t n = 0;
        for (auto it = m.begin(); it != m.end(); ++it) ++n;
        return n;
    };
    Map m;
    for (int k = 0; k < 64; ++k) m.insert({k, Fragile(k)});
    const Map::value_type extra{64, Fragile(64)};

    Fragile::budget = 0;
    EXPECT_THROW(m.insert(extra), std::runtime_error);
    EXPECT_EQ(m.size(), 64u);
    EXPECT_EQ(m.count(64), 0u);
    EXPECT_EQ(walk(m), 64u);
    EXPECT_EQ(m.bucket_count(), 32u);  // the growth came first

    // Half-done copies are released (checked under the leak sanitizer).
    Fragile::budget = 30;
    EXPECT_THROW((Map(m)), std::runtime_error);

    Fragile::budget = -1;
    Map target;
    target.insert({500, Fragile(500)});
    Fragile::budget = 30;
    EXPECT_THROW(target = m, std::runtime_error);
    EXPECT_EQ(walk(target), target.size());
    EXPECT_EQ(target.size(), 30u);

    Fragile::budget = -1;
    m.insert(extra);
    EXPECT_EQ(m.size(), 65u);
}

// ---- map ----

TEST(QVHashMapTest, InsertOfPresentKeyNeitherReplacesNorGrows)
{
    QVHashMap<int, int> m;
    for (int k = 0; k < 64; ++k) m.insert({k, k});
    auto r = m.insert({5, 500});
    EXPECT_FALSE(r.second);
    EXPECT_EQ(r.first->first, 5);
    EXPECT_EQ(r.first->second, 5);
    m[6];
    EXPECT_EQ(m.size(), 64u);
    EXPECT_EQ(m.bucket_count(), 16u);

    m[64];
    EXPECT_EQ(m.bucket_count(), 32u);
    EXPECT_EQ(m.size(), 65u);
    auto r2 = m.insert({65, 650});
    EXPECT_TRUE(r2.second);
    EXPECT_EQ(r2.first->second, 650);
}

TEST(QVHashMapTest, SubscriptValueInitialises)
{
    QVHashMap<int, int> ints;
    int& v = ints[3];
    EXPECT_EQ(v, 0);
    v = 9;
    EXPECT_EQ(ints.find(3)->second, 9);

    QVHashMap<std::string, std::string> strs;
    EXPECT_EQ(strs["a"], "");
    QVHashMap<int, const char*> ptrs;
    EXPECT_EQ(ptrs[1], nullptr);
    QVHashMap<int, bool> flags;
    EXPECT_FALSE(flags[1]);
    EXPECT_EQ(flags.size(), 1u);
}

TEST(QVHashMapTest, FindCountEraseByKey)
{
    QVHashMap<std::string, int> m;
    EXPECT_TRUE(m.find("x") == m.end());
    EXPECT_EQ(m.count("x"), 0u);
    m.insert({"IBM", 1});
    m.insert({"MSFT", 2});
    EXPECT_EQ(m.count("IBM"), 1u);
    EXPECT_EQ(m.erase("AAPL"), 0u);
    EXPECT_EQ(m.size(), 2u);
    EXPECT_EQ(m.erase("IBM"), 1u);
    EXPECT_EQ(m.size(), 1u);
    EXPECT_EQ(m.bucket_count(), 16u);
    EXPECT_TRUE(m.find("IBM") == m.end());
    const auto& cm = m;
    EXPECT_EQ(cm.find("MSFT")->second, 2);
}

TEST(QVHashMapTest, EqualRangeAndBucket)
{
    IntMap m;
    m.insert({1, 1});
    m.insert({2, 2});
    auto r = m.equal_range(1);
    ASSERT_TRUE(r.first != m.end());
    EXPECT_EQ(r.first->first, 1);
    EXPECT_EQ(r.second->first, 2);
    auto none = m.equal_range(7);
    EXPECT_TRUE(none.first == m.end());
    EXPECT_TRUE(none.second == m.end());
    EXPECT_EQ(m.bucket(33), 1u);
}

TEST(QVHashMapTest, FindEquivalentWithOtherProbeType)
{
    QVDefaultHashMap<std::string, int, rwcstring_hash, std::equal_to<>> m;
    m.insert({"topic.a", 1});
    auto it = m.find_equivalent(RWCString("topic.a"));
    ASSERT_TRUE(it != m.end());
    EXPECT_EQ(it->second, 1);
    EXPECT_TRUE(m.find_equivalent(RWCString("topic.b")) == m.end());
}

TEST(QVHashMapTest, Comparison)
{
    IntMap a;
    IntMap b(1024);
    for (int k = 0; k < 20; ++k) {
        a.insert({k, k});
        b.insert({19 - k, 19 - k});
    }
    EXPECT_TRUE(a == b);
    b[3] = 30;
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a.equal_by_keys(b));
    b.erase(3);
    EXPECT_FALSE(a.equal_by_keys(b));
}

TEST(QVHashMapTest, FrontSwapAndLogging)
{
    QVHashMap<int, int> a(1000);
    QVHashMap<int, int> b;
    a[1] = 1;
    a.swap(b);
    EXPECT_EQ(b.bucket_count(), 1024u);
    EXPECT_EQ(b[1], 1);
    EXPECT_TRUE(a.empty());
    a.log_state();  // no observable effect
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(a.capacity(), 64u);
}

TEST(QVHashMapTest, LogStateCountsChainLengths)
{
    QVHashMap<int, int, QVHash<int>, std::equal_to<int>, std::allocator<std::pair<const int, int>>,
              QVDefaultHashMap<int, int>, RecordingLog>
        m(RecordingLog{});
    // Bucket 0: 10 nodes; bucket 1: 2 nodes; bucket 2: 1 node.
    for (int i = 0; i < 10; ++i) m[16 * i] = 0;
    m[1] = 0;
    m[17] = 0;
    m[2] = 0;
    m.log_state();
    const QVHashStatistics& s = RecordingLog::last;
    EXPECT_EQ(RecordingLog::calls, 1);
    EXPECT_EQ(s._lengthStats[0], 13u);
    EXPECT_EQ(s._lengthStats[1], 1u);
    EXPECT_EQ(s._lengthStats[2], 1u);
    EXPECT_EQ(s._lengthStats[9], 1u);
    EXPECT_EQ(s._elements, 13u);
    EXPECT_EQ(s._buckets, 16u);
    EXPECT_EQ(s._maxLength, 10u);
    EXPECT_EQ(s._minLength, 0u);
}

// ---- set ----

TEST(QVHashSetTest, UniqueKeys)
{
    QVHashSet<int> s;
    EXPECT_TRUE(s.insert(4).second);
    auto r = s.insert(4);
    EXPECT_FALSE(r.second);
    EXPECT_EQ(*r.first, 4);
    EXPECT_EQ(s.size(), 1u);
    EXPECT_EQ(s.count(4), 1u);
    EXPECT_EQ(s.erase(5), 0u);
    EXPECT_EQ(s.erase(4), 1u);
    EXPECT_TRUE(s.empty());
}

TEST(QVHashSetTest, OrderGrowthAndCopy)
{
    IntSet s;
    for (int k : {1, 17, 33}) s.insert(k);
    EXPECT_EQ(setInOrder(s), (std::vector<int>{33, 17, 1}));
    IntSet c(s);
    EXPECT_EQ(setInOrder(c), (std::vector<int>{1, 17, 33}));
    for (int k = 100; s.size() < 64; ++k) s.insert(k);
    EXPECT_FALSE(s.insert(1).second);
    EXPECT_EQ(s.bucket_count(), 16u);
    s.insert(7);
    EXPECT_EQ(s.bucket_count(), 32u);
    EXPECT_TRUE(s == IntSet(s));
}

TEST(QVHashSetTest, StringSetFindEquivalent)
{
    QVDefaultHashSet<std::string, rwcstring_hash, std::equal_to<>> s;
    s.insert("conn1");
    EXPECT_TRUE(s.find_equivalent(RWCString("conn1")) != s.end());
    EXPECT_TRUE(s.find("conn2") == s.end());
}

// ---- multimap ----

TEST(QVHashMultiMapTest, RunPlacement)
{
    QVHashMultiMap<int, char> m;
    m.insert({1, 'a'});
    m.insert({1, 'b'});
    m.insert({1, 'c'});
    m.insert({17, 'x'});  // same bucket, other key

    EXPECT_EQ(m.find(1)->second, 'a');
    std::string run;
    auto r = m.equal_range(1);
    for (auto it = r.first; it != r.second; ++it) run += it->second;
    EXPECT_EQ(run, "acb");
    EXPECT_TRUE(r.second == m.end());
    EXPECT_EQ(m.count(1), 3u);
    EXPECT_EQ(m.count(17), 1u);
    EXPECT_EQ(m.count(2), 0u);
    auto none = m.equal_range(2);
    EXPECT_TRUE(none.first == m.end() && none.second == m.end());
}

TEST(QVHashMultiMapTest, EqualRangeEndsAfterRun)
{
    IntMultiMap m;
    m.insert({1, 'x'});
    m.insert({3, 'a'});
    m.insert({3, 'b'});
    auto r = m.equal_range(1);
    ASSERT_TRUE(r.second != m.end());
    EXPECT_EQ(r.second->first, 3);
}

TEST(QVHashMultiMapTest, EveryInsertAtThresholdGrows)
{
    IntMultiMap m;
    for (int k = 0; k < 64; ++k) m.insert({k % 8, 'v'});
    ASSERT_EQ(m.bucket_count(), 16u);
    m.insert({0, 'w'});  // key already present
    EXPECT_EQ(m.bucket_count(), 32u);
    EXPECT_EQ(m.size(), 65u);
    EXPECT_EQ(m.count(0), 9u);
}

TEST(QVHashMultiMapTest, GrowthAndCopyReverseRuns)
{
    auto runOf = [](const IntMultiMap& m, int key) {
        std::string s;
        auto r = m.equal_range(key);
        for (auto it = r.first; it != r.second; ++it) s += it->second;
        return s;
    };
    IntMultiMap m(0);
    for (char c : {'a', 'b', 'c', 'd'}) m.insert({2, c});
    EXPECT_EQ(runOf(m, 2), "adcb");
    IntMultiMap copy(m);
    EXPECT_EQ(runOf(copy, 2), "bcda");
    m.insert({2, 'e'});  // the 5th element doubles one bucket to two
    ASSERT_EQ(m.bucket_count(), 2u);
    EXPECT_EQ(runOf(m, 2), "becda");
    EXPECT_EQ(m.find(2)->second, 'b');
}

TEST(QVHashMultiMapTest, EraseAndFindEquivalent)
{
    QVDefaultHashMultiMap<std::string, int> m;
    m.insert({"t1", 1});
    m.insert({"t1", 2});
    m.insert({"t2", 3});
    auto it = m.find_equivalent(RWCString("t1"), rwcstring_hash(), std::equal_to<>());
    ASSERT_TRUE(it != m.end());
    EXPECT_EQ(it->second, 1);
    EXPECT_EQ(m.erase("t1"), 2u);
    EXPECT_EQ(m.erase("t1"), 0u);
    EXPECT_EQ(m.size(), 1u);
    EXPECT_EQ(m.find("t2")->second, 3);
}

TEST(QVHashMultiMapTest, Comparison)
{
    IntMultiMap a;
    IntMultiMap b;
    for (char c : {'a', 'b', 'c'}) a.insert({1, c});
    for (char c : {'c', 'a', 'b'}) b.insert({1, c});
    EXPECT_TRUE(a == b);
    b.erase(b.find(1));
    b.insert({1, 'a'});
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a.equal_by_keys(b));
}

} // namespace
