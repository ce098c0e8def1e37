#include <QVBase/QVFastList.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <iterator>
#include <list>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

template <std::size_t N>
struct Blob {
    unsigned char bytes[N];
};

struct CopyError {};
struct DestroyError {};

// Counts live instances; can be armed to throw from a copy or from a destructor.
struct Tracked {
    static constexpr int kNever = INT_MIN;
    static inline int live = 0;
    static inline int copiesBeforeThrow = -1;  // -1: never throw
    static inline int throwOnDestroy = kNever;  // the value whose destructor throws, once
    static inline std::vector<int> destroyed;

    int v;

    explicit Tracked(int x = 0) : v(x) { ++live; }
    Tracked(const Tracked& o) : v(o.v) {
        if (copiesBeforeThrow == 0) {
            copiesBeforeThrow = -1;
            throw CopyError();
        }
        if (copiesBeforeThrow > 0)
            --copiesBeforeThrow;
        ++live;
    }
    Tracked& operator=(const Tracked&) = default;
    ~Tracked() noexcept(false) {
        if (v == throwOnDestroy) {
            throwOnDestroy = kNever;
            throw DestroyError();
        }
        destroyed.push_back(v);
        --live;
    }
    bool operator==(const Tracked& o) const { return v == o.v; }
};

class QVFastListTracked : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        Tracked::live = 0;
        Tracked::copiesBeforeThrow = -1;
        Tracked::throwOnDestroy = Tracked::kNever;
        Tracked::destroyed.clear();
    }
};

template <class L>
std::vector<int> values(const L& l) {
    std::vector<int> out;
    for (const auto& t : l)
        out.push_back(t.v);
    return out;
}

template <class L>
void fill(L& l, int n) {
    for (int i = 0; i < n; ++i)
        l.push_back(Tracked(i));
}

}  // namespace

TEST(QVFastList, DefaultCapIsNodesPerPage) {
    // Element sizes chosen to give the nodes of the system's lists.
    EXPECT_EQ(sizeof(QVBaseInternal::ListNode<Blob<8>>), 24u);
    EXPECT_EQ(sizeof(QVBaseInternal::ListNode<Blob<32>>), 48u);
    EXPECT_EQ(QVFastList<Blob<8>>().getMaxNodes(), 170u);
    EXPECT_EQ(QVFastList<Blob<16>>().getMaxNodes(), 128u);
    EXPECT_EQ(QVFastList<Blob<24>>().getMaxNodes(), 102u);
    EXPECT_EQ(QVFastList<Blob<32>>().getMaxNodes(), 85u);
    EXPECT_EQ(QVFastList<Blob<80>>().getMaxNodes(), 42u);
    EXPECT_EQ((QVFastList<Blob<32>, QVFastListO1Splice>().getMaxNodes()), 85u);
}

TEST(QVFastList, NewListIsEmpty) {
    QVFastList<int> a;
    const QVFastList<int, QVFastListO1Splice> b;
    EXPECT_TRUE(a.begin() == a.end());
    EXPECT_TRUE(a.rbegin() == a.rend());
    EXPECT_TRUE(QVFastList<int>::const_iterator(a.begin()) == a.end());
    EXPECT_TRUE(b.begin() == b.end());
    EXPECT_TRUE(a.empty());
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(a.size(), 0u);
    EXPECT_EQ(b.size(), 0u);
    EXPECT_EQ(a.cachedNodes(), 0u);
    EXPECT_EQ(b.cachedNodes(), 0u);
}

struct CacheCase {
    int cap;  // -1: the default cap
    int released;
    unsigned cached;
    friend std::ostream& operator<<(std::ostream& os, const CacheCase& c) {
        return os << "cap " << c.cap << " released " << c.released << " cached " << c.cached;
    }
};

class QVFastListCache : public ::testing::TestWithParam<CacheCase> {};

TEST_P(QVFastListCache, KeepsAtMostCapPlusOne) {
    const CacheCase c = GetParam();
    // Nodes released by clear and by single removals follow the same rule.
    QVFastList<Blob<32>> byClear;
    QVFastList<Blob<32>> byPop;
    if (c.cap >= 0) {
        byClear.setMaxNodes(c.cap);
        byPop.setMaxNodes(c.cap);
    }
    for (int i = 0; i < c.released; ++i) {
        byClear.push_back(Blob<32>{});
        byPop.push_back(Blob<32>{});
    }
    byClear.clear();
    while (!byPop.empty())
        byPop.pop_back();
    EXPECT_EQ(byClear.cachedNodes(), c.cached);
    EXPECT_EQ(byPop.cachedNodes(), c.cached);
    EXPECT_EQ(byClear.size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Caps, QVFastListCache,
                         ::testing::Values(CacheCase{-1, 1, 1}, CacheCase{-1, 85, 85},
                                           CacheCase{-1, 86, 86}, CacheCase{-1, 87, 86},
                                           CacheCase{-1, 200, 86}, CacheCase{0, 1, 1},
                                           CacheCase{0, 3, 1}, CacheCase{3, 10, 4},
                                           CacheCase{500, 300, 300}));

TEST(QVFastList, LoweringTheCapGivesBackTheSurplus) {
    QVFastList<Blob<32>> l;
    for (int i = 0; i < 100; ++i)
        l.push_back(Blob<32>{});
    l.clear();
    ASSERT_EQ(l.cachedNodes(), 86u);
    l.setMaxNodes(10);
    EXPECT_EQ(l.getMaxNodes(), 10u);
    EXPECT_EQ(l.cachedNodes(), 11u);
    l.setMaxNodes(50);
    EXPECT_EQ(l.cachedNodes(), 11u);
}

TEST(QVFastList, PushAfterPopReusesTheCachedNode) {
    QVFastList<int> l;
    l.push_back(1);
    const int* first = &l.back();
    l.pop_back();
    ASSERT_EQ(l.cachedNodes(), 1u);
    l.push_front(2);
    EXPECT_EQ(&l.front(), first);
    EXPECT_EQ(l.cachedNodes(), 0u);

    for (int i = 0; i < 5; ++i)
        l.push_back(i);
    l.clear();
    ASSERT_EQ(l.cachedNodes(), 6u);
    l.push_back(7);
    l.insert(l.begin(), 8);
    EXPECT_EQ(l.cachedNodes(), 4u);
    // The steady state draws only on the cache.
    for (int round = 0; round < 100; ++round) {
        for (int i = 0; i < 4; ++i)
            l.push_back(i);
        EXPECT_EQ(l.cachedNodes(), 0u);
        for (int i = 0; i < 4; ++i)
            l.pop_front();
        EXPECT_EQ(l.cachedNodes(), 4u);
    }
}

TEST(QVFastList, CopyHasEmptyCacheSameCapSameOrder) {
    QVFastList<int, QVFastListO1Splice> src;
    src.setMaxNodes(7);
    for (int i = 0; i < 10; ++i)
        src.push_back(i);
    for (int i = 0; i < 3; ++i)
        src.pop_front();
    ASSERT_EQ(src.cachedNodes(), 3u);
    const std::vector<int> expected{3, 4, 5, 6, 7, 8, 9};

    QVFastList<int, QVFastListO1Splice> same(src);
    QVFastList<int> other(src);
    EXPECT_EQ(same.cachedNodes(), 0u);
    EXPECT_EQ(other.cachedNodes(), 0u);
    EXPECT_EQ(same.getMaxNodes(), 7u);
    EXPECT_EQ(other.getMaxNodes(), 7u);
    EXPECT_EQ(std::vector<int>(same.begin(), same.end()), expected);
    EXPECT_EQ(std::vector<int>(other.begin(), other.end()), expected);
    EXPECT_EQ(same.size(), 7u);
    EXPECT_EQ(other.size(), 7u);

    const std::list<int> std_src(expected.begin(), expected.end());
    QVFastList<int> fromStd(std_src);
    EXPECT_EQ(std::vector<int>(fromStd.begin(), fromStd.end()), expected);
    EXPECT_EQ(fromStd.size(), 7u);
    EXPECT_EQ(fromStd.getMaxNodes(), 4096u / sizeof(QVBaseInternal::ListNode<int>));
}

TEST_F(QVFastListTracked, ThrowingCopyLeavesListUnchanged) {
    struct Op {
        const char* name;
        int copiesBeforeThrow;
        unsigned cachedAfter;  // nodes taken for the failed operation end up cached
        std::function<void(QVFastList<Tracked>&, const Tracked&)> run;
    };
    const std::vector<Op> ops = {
        {"push_back", 0, 1, [](auto& l, const Tracked& t) { l.push_back(t); }},
        {"push_front", 0, 1, [](auto& l, const Tracked& t) { l.push_front(t); }},
        {"insert", 0, 1, [](auto& l, const Tracked& t) { l.insert(std::next(l.begin()), t); }},
        {"insert n", 2, 3, [](auto& l, const Tracked& t) { l.insert(std::next(l.begin()), 5, t); }},
        {"resize", 1, 2, [](auto& l, const Tracked& t) { l.resize(6, t); }},
    };
    for (const Op& op : ops) {
        SCOPED_TRACE(op.name);
        QVFastList<Tracked> l;
        fill(l, 3);
        const Tracked value(9);
        const int live = Tracked::live;
        Tracked::copiesBeforeThrow = op.copiesBeforeThrow;
        EXPECT_THROW(op.run(l, value), CopyError);
        EXPECT_EQ(values(l), (std::vector<int>{0, 1, 2}));
        EXPECT_EQ(l.size(), 3u);
        EXPECT_EQ(l.cachedNodes(), op.cachedAfter);
        EXPECT_EQ(Tracked::live, live);
    }
}

TEST_F(QVFastListTracked, ThrowingCopyInCopyConstructionDestroysWhatWasBuilt) {
    QVFastList<Tracked> src;
    fill(src, 5);
    const int live = Tracked::live;
    Tracked::copiesBeforeThrow = 3;
    EXPECT_THROW(QVFastList<Tracked> copy(src), CopyError);
    EXPECT_EQ(Tracked::live, live);
}

TEST_F(QVFastListTracked, ThrowingDestructorInClearEmptiesTheList) {
    QVFastList<Tracked> l;
    fill(l, 6);
    Tracked::destroyed.clear();
    Tracked::throwOnDestroy = 2;
    EXPECT_THROW(l.clear(), DestroyError);
    EXPECT_TRUE(l.empty());
    EXPECT_TRUE(l.begin() == l.end());
    EXPECT_EQ(l.size(), 0u);
    EXPECT_EQ(Tracked::destroyed, (std::vector<int>{0, 1}));  // 3, 4, 5 never destroyed
    EXPECT_EQ(l.cachedNodes(), 6u);

    // Still usable, and fed from the cache.
    l.push_back(Tracked(7));
    EXPECT_EQ(values(l), std::vector<int>{7});
    EXPECT_EQ(l.cachedNodes(), 5u);
}

TEST_F(QVFastListTracked, ThrowingDestructorInPopLeavesNodeUnlinked) {
    QVFastList<Tracked, QVFastListO1Splice> l;
    fill(l, 3);
    Tracked::throwOnDestroy = 0;
    EXPECT_THROW(l.pop_front(), DestroyError);
    EXPECT_EQ(values(l), (std::vector<int>{1, 2}));
    EXPECT_EQ(l.size(), 2u);
    EXPECT_EQ(l.cachedNodes(), 1u);
}

TEST_F(QVFastListTracked, DestructionReleasesElementsAndCache) {
    {
        QVFastList<Tracked> l;
        fill(l, 20);
        for (int i = 0; i < 8; ++i)
            l.pop_back();
        ASSERT_EQ(l.cachedNodes(), 8u);
        QVFastList<Tracked> copy(l);
        QVFastList<Tracked> n(4, Tracked(1));
        n = copy;
        EXPECT_EQ(values(n), values(l));
    }
    EXPECT_EQ(Tracked::live, 0);
}

// Random operations checked step by step against the standard list.
template <class Policy>
class QVFastListModel : public ::testing::Test {};

typedef ::testing::Types<QVFastListO1Size, QVFastListO1Splice> Policies;
TYPED_TEST_SUITE(QVFastListModel, Policies);

TYPED_TEST(QVFastListModel, MatchesStdList) {
    typedef QVFastList<int, TypeParam> L;
    L a, b;
    a.setMaxNodes(5);
    std::list<int> ma, mb;
    std::mt19937 rng(12345);
    auto rnd = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto at = [&](auto& l, int k) {
        auto i = l.begin();
        std::advance(i, k);
        return i;
    };

    for (int step = 0; step < 4000; ++step) {
        const int sa = static_cast<int>(ma.size());
        const int sb = static_cast<int>(mb.size());
        const int v = rnd(6);
        const int op = rnd(20);
        SCOPED_TRACE(::testing::Message() << "step " << step << " op " << op);
        switch (op) {
        case 0: a.push_back(v); ma.push_back(v); break;
        case 1: a.push_front(v); ma.push_front(v); break;
        case 2: if (sa) { a.pop_back(); ma.pop_back(); } break;
        case 3: if (sa) { a.pop_front(); ma.pop_front(); } break;
        case 4: { int k = rnd(sa + 1); EXPECT_EQ(*a.insert(at(a, k), v), v); ma.insert(at(ma, k), v); } break;
        case 5: { int k = rnd(sa + 1), n = rnd(4); a.insert(at(a, k), n, v); ma.insert(at(ma, k), n, v); } break;
        case 6: if (sa) { int k = rnd(sa); auto r = a.erase(at(a, k)); auto mr = ma.erase(at(ma, k));
                          EXPECT_EQ(std::distance(a.begin(), r), std::distance(ma.begin(), mr)); } break;
        case 7: { int k1 = rnd(sa + 1), k2 = rnd(sa + 1); if (k1 > k2) std::swap(k1, k2);
                  a.erase(at(a, k1), at(a, k2)); ma.erase(at(ma, k1), at(ma, k2)); } break;
        case 8: a.remove(v); ma.remove(v); break;
        case 9: if (sa) { int k = rnd(sa); a.remove(*at(a, k)); int x = *at(ma, k); ma.remove(x); } break;
        case 10: a.unique(); ma.unique(); break;
        case 11: a.reverse(); ma.reverse(); break;
        case 12: { int n = rnd(12); a.resize(n, v); ma.resize(n, v); } break;
        case 13: { int n = rnd(10); a.assign(n, v); ma.assign(n, v); } break;
        case 14: { int k = rnd(sa + 1); a.splice(at(a, k), b); ma.splice(at(ma, k), mb); } break;
        case 15: if (sb) { int k = rnd(sa + 1), j = rnd(sb); a.splice(at(a, k), b, at(b, j)); ma.splice(at(ma, k), mb, at(mb, j)); } break;
        case 16: { int k = rnd(sa + 1), j1 = rnd(sb + 1), j2 = rnd(sb + 1); if (j1 > j2) std::swap(j1, j2);
                   a.splice(at(a, k), b, at(b, j1), at(b, j2)); ma.splice(at(ma, k), mb, at(mb, j1), at(mb, j2)); } break;
        case 17: a.swap(b); ma.swap(mb); break;
        case 18: if (rnd(2)) { b = a; mb = ma; } else { a = b; ma = mb; } break;
        case 19: for (int i = rnd(8); i > 0; --i) { b.push_back(v + i); mb.push_back(v + i); } break;
        }
        ASSERT_EQ(std::vector<int>(a.begin(), a.end()), std::vector<int>(ma.begin(), ma.end()));
        ASSERT_EQ(std::vector<int>(a.rbegin(), a.rend()), std::vector<int>(ma.rbegin(), ma.rend()));
        ASSERT_EQ(std::vector<int>(b.begin(), b.end()), std::vector<int>(mb.begin(), mb.end()));
        ASSERT_EQ(a.size(), ma.size());
        ASSERT_EQ(b.size(), mb.size());
        ASSERT_EQ(a.empty(), ma.empty());
        ASSERT_LE(a.cachedNodes(), a.getMaxNodes() + 1);
        ASSERT_LE(b.cachedNodes(), b.getMaxNodes() + 1);
        if (!ma.empty()) {
            ASSERT_EQ(a.front(), ma.front());
            ASSERT_EQ(a.back(), ma.back());
        }
    }
}
