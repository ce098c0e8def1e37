#include <kre/zarnEngine/endpointOM/OrderStore.h>
#include <kre/zarnEngine/endpointOM/test/OMTestSupport.h>
#include <ZV/utility/core/test-support/AllocationCount.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

namespace {

using Store = kre::pool::OM::OrderStore<std::pair<uint32_t, int*>>;

using kre::pool::OM::test::randomUuids;

TEST(OrderStoreTest, Sizing)
{
    EXPECT_EQ(Store().bucket_count(), 16u);
    const struct {
        size_t requests, buckets;
    } sizes[] = {{0, 1}, {1, 1}, {2, 2}, {5, 8}, {10, 16}, {16, 16}, {17, 32}, {1000000, 1048576}};
    for (const auto& s : sizes) {
        const Store store(s.requests);
        EXPECT_EQ(store.bucket_count(), s.buckets) << s.requests;
        EXPECT_GE(store.node_capacity(), s.buckets) << "the sized requests need no block of their own";
        EXPECT_TRUE(store.empty());
        EXPECT_TRUE(store.begin() == store.end());
    }
}

// As many new entries as the store was sized for: not one allocation.
TEST(OrderStoreTest, SizedRequestsAllocateNothing)
{
    namespace alloc = kre::utility::testsupport;
    if (!alloc::allocationsCounted()) GTEST_SKIP() << "allocations are not counted in this build";
    const std::vector<QVUuid> keys = randomUuids(1000, 21);
    Store store(keys.size());
    const alloc::AllocationScope scope;
    for (const QVUuid& u : keys) store.insert({u, {1u, nullptr}});
    size_t found = 0;
    for (const QVUuid& u : keys) found += store.count(u);
    const long allocated = scope.count();
    EXPECT_EQ(allocated, 0);
    EXPECT_EQ(found, keys.size());
    EXPECT_EQ(store.bucket_count(), 1024u);
}

TEST(OrderStoreTest, InsertKeepsThePresentEntry)
{
    Store store;
    const QVUuid u = randomUuids(1, 7)[0];
    int order = 0;
    auto first = store.insert({u, {3u, nullptr}});
    EXPECT_TRUE(first.second);
    first.first->second.second = &order;
    auto again = store.insert({u, {9u, nullptr}});
    EXPECT_FALSE(again.second);
    EXPECT_TRUE(again.first == first.first);
    EXPECT_EQ(again.first->second.first, 3u);
    EXPECT_EQ(again.first->second.second, &order);
    EXPECT_EQ(store.size(), 1u);
    EXPECT_EQ(store.count(u), 1u);
    EXPECT_TRUE(store.find(randomUuids(1, 8)[0]) == store.end());
    EXPECT_TRUE(store.find(QVUuid()) == store.end());
}

// Far past the sized count: the bucket count doubles when an entry brings
// the store above four entries per bucket, every entry stays findable with
// its value, entries reached before a growth are still the same entries
// after it, and a walk visits each once.
TEST(OrderStoreTest, GrowsAndKeepsEveryEntry)
{
    const std::vector<QVUuid> keys = randomUuids(5000, 11);
    Store store(4);
    EXPECT_EQ(store.bucket_count(), 4u);
    std::vector<Store::iterator> held;
    for (size_t i = 0; i < keys.size(); ++i) {
        const size_t before = store.bucket_count();
        auto r = store.insert({keys[i], {static_cast<uint32_t>(i), nullptr}});
        ASSERT_TRUE(r.second) << i;
        EXPECT_EQ(store.bucket_count(), i + 1 > 4 * before ? 2 * before : before) << i;
        EXPECT_EQ(r.first->second.first, i);
        if (i % 500 == 0) held.push_back(r.first);
    }
    EXPECT_EQ(store.size(), keys.size());
    EXPECT_EQ(store.bucket_count(), 2048u);
    for (size_t i = 0; i < keys.size(); ++i) {
        auto it = store.find(keys[i]);
        ASSERT_FALSE(it == store.end()) << i;
        EXPECT_EQ(it->second.first, i);
    }
    for (size_t h = 0; h < held.size(); ++h) EXPECT_EQ(held[h]->first, keys[h * 500]);

    std::set<uint32_t> seen;
    for (auto& e : store) EXPECT_TRUE(seen.insert(e.second.first).second);
    EXPECT_EQ(seen.size(), keys.size());
}

TEST(OrderStoreTest, GrowthPoints)
{
    Store small;
    const std::vector<QVUuid> keys = randomUuids(65, 3);
    for (size_t i = 0; i < 64; ++i) small.insert({keys[i], {1u, nullptr}});
    EXPECT_EQ(small.bucket_count(), 16u) << "64 entries fit 16 buckets";
    small.insert({keys[64], {1u, nullptr}});
    EXPECT_EQ(small.bucket_count(), 32u) << "the 65th entry doubles the store";

    // From 2^19 buckets on the table is never rebuilt: the chains grow.
    Store large(524288);
    const size_t n = 4 * 524288 + 1;
    QVUuid u;
    for (size_t i = 0; i < n; ++i) {
        const uint64_t a = i * 0x9E3779B97F4A7C15ULL, b = ~i;
        std::memcpy(u.data, &a, 8);
        std::memcpy(u.data + 8, &b, 8);
        large.insert({u, {1u, nullptr}});
    }
    EXPECT_EQ(large.size(), n);
    EXPECT_EQ(large.bucket_count(), 524288u);
    EXPECT_EQ(large.count(u), 1u);
}

// A new entry goes to the head of its bucket's chain, so a walk meets the
// entries of one bucket newest first.
TEST(OrderStoreTest, WalkIsBucketOrderNewestFirstInAChain)
{
    Store store(1);
    const std::vector<QVUuid> keys = randomUuids(4, 9);
    for (size_t i = 0; i < keys.size(); ++i) store.insert({keys[i], {static_cast<uint32_t>(i), nullptr}});
    ASSERT_EQ(store.bucket_count(), 1u);
    std::vector<uint32_t> order;
    for (const auto& e : store) order.push_back(e.second.first);
    EXPECT_EQ(order, (std::vector<uint32_t>{3, 2, 1, 0}));
}

// Identifiers that differ in one byte only hash alike in many bits: they
// share chains and still come apart.
TEST(OrderStoreTest, NearIdenticalIdentifiers)
{
    Store store(1);
    std::vector<QVUuid> keys;
    for (int pos : {0, 7, 15})
        for (int b = 0; b < 256; ++b) {
            QVUuid u;
            u.data[pos] = static_cast<uint8_t>(b);
            keys.push_back(u);
        }
    size_t added = 0;
    for (const QVUuid& u : keys) added += store.insert({u, {1u, nullptr}}).second;
    EXPECT_EQ(added, 3u * 256u - 2u) << "the null identifier is in each run of 256";
    for (const QVUuid& u : keys) EXPECT_EQ(store.count(u), 1u);
}

TEST(OrderStoreTest, WalkAfterSwap)
{
    Store sized(64);
    Store other;
    const std::vector<QVUuid> keys = randomUuids(40, 5);
    for (const QVUuid& u : keys) other.insert({u, {2u, nullptr}});
    sized.swap(other);
    EXPECT_EQ(sized.size(), 40u);
    EXPECT_EQ(other.bucket_count(), 64u);
    EXPECT_TRUE(other.empty());
    size_t n = 0;
    for (const auto& e : static_cast<const Store&>(sized)) n += e.second.first == 2u;
    EXPECT_EQ(n, 40u);
    for (const QVUuid& u : keys) EXPECT_EQ(other.count(u), 0u);
}


// Prefetches, of the key that comes next or of another, change nothing that
// inserts, finds and walks see: the same answers and the same store order.
TEST(OrderStoreTest, PrefetchChangesNoAnswer)
{
    const std::vector<QVUuid> keys = randomUuids(600, 46);
    Store plain(64), hinted(64);
    for (size_t i = 0; i < keys.size(); ++i) {
        const QVUuid& k = keys[i % 400];  // the last 200 are known already
        hinted.prefetch(i % 3 == 2 ? keys[(i * 7) % keys.size()] : k);
        const auto a = plain.insert({k, {uint32_t(i), nullptr}});
        const auto b = hinted.insert({k, {uint32_t(i), nullptr}});
        ASSERT_EQ(a.second, b.second) << i;
        EXPECT_EQ(a.first->second.first, b.first->second.first) << i;
        hinted.prefetch(keys[(i + 1) % keys.size()]);
        EXPECT_EQ(plain.count(keys[(i + 1) % keys.size()]), hinted.count(keys[(i + 1) % keys.size()])) << i;
        EXPECT_EQ(plain.find(keys[(i + 1) % keys.size()]) == plain.end(),
                  hinted.find(keys[(i + 1) % keys.size()]) == hinted.end()) << i;
    }
    std::vector<QVUuid> a, b;
    for (const auto& e : plain) a.push_back(e.first);
    for (const auto& e : hinted) b.push_back(e.first);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.size(), 400u);
}
}
