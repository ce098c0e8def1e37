#include <fix/TagValuePairSet.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

struct FakePair {
    int _tag;
    long _value;
};

using Set = kre::fix::bin::BasicTagValuePairSet<FakePair>;

std::vector<std::pair<int, long>> contents(const Set& s)
{
    std::vector<std::pair<int, long>> out;
    s.foreach([&out](int tag, const FakePair& p) { out.emplace_back(tag, p._value); });
    return out;
}

TEST(TagValuePairSet, CreatesEmptyEntriesAndFindsThem)
{
    Set s(47);
    const Set& cs = s;
    EXPECT_EQ(cs.find(5001), nullptr);
    FakePair& p = s[5001];
    EXPECT_EQ(p._tag, 0);
    EXPECT_EQ(p._value, 0);
    p = {5001, 7};
    EXPECT_EQ(&s[5001], &p);
    EXPECT_EQ(cs.find(5001), &p);
    EXPECT_EQ(s.size(), 1u);
    EXPECT_EQ(cs.find(5002), nullptr);
    EXPECT_EQ(s.size(), 1u) << "find creates nothing";
}

TEST(TagValuePairSet, CollidingTagsKeepTheirEntriesAndReferences)
{
    // 47 rounds up to 64 main buckets: these tags share one bucket.
    Set s(47);
    std::vector<FakePair*> refs;
    for (int i = 0; i < 200; ++i) {
        FakePair& p = s[100 + 64 * i];
        p = {100 + 64 * i, i};
        refs.push_back(&p);
    }
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(s.find(100 + 64 * i), refs[i]) << i;
        EXPECT_EQ(refs[i]->_value, i);
    }
    EXPECT_EQ(s.size(), 200u);
}

// `made` of the inline entry: true only for an entry made in its main
// bucket, where it is the empty entry; the same entry as operator[] gives.
TEST(TagValuePairSet, InlineEntryTellsAnEntryMadeInItsMainBucket)
{
    Set s(47);
    bool made = false;
    FakePair& p = s.entry(100, made);
    EXPECT_TRUE(made);
    EXPECT_EQ(p._value, 0);
    p = {100, 5};
    EXPECT_EQ(&s.entry(100, made), &p);
    EXPECT_FALSE(made);
    // A tag of the same main bucket goes to a chain.
    FakePair& chained = s.entry(164, made);
    EXPECT_FALSE(made);
    EXPECT_EQ(&s[164], &chained);
    EXPECT_EQ(s.size(), 2u);
    s.clear();
    EXPECT_EQ(s.entry(100, made)._value, 0);
    EXPECT_TRUE(made);
}

TEST(TagValuePairSet, IteratesMainBucketsThenOverflowInOrder)
{
    Set s(16);
    for (int tag : {20, 3, 36, 52, 17, 1}) s[tag] = {tag, tag * 10};
    // 16 main buckets: 17, 3 and 20 own buckets 1, 3 and 4; 36, 52 (bucket
    // 4) and 1 (bucket 1) overflow in the order they came.
    EXPECT_EQ(contents(s), (std::vector<std::pair<int, long>>{
                               {17, 170}, {3, 30}, {20, 200}, {36, 360}, {52, 520}, {1, 10}}));
}

// every: the entries in foreach's order, up to and with the one its
// function refuses; one word of used buckets and several, overflow too.
TEST(TagValuePairSet, EveryVisitsAsForeachAndStopsWhereRefused)
{
    struct Case {
        unsigned short size;
        std::vector<int> tags;
        std::vector<int> refused; // 0: none
    };
    const Case cases[] = {
        {16, {20, 3, 36, 52, 17, 1}, {0, 17, 3, 36, 1}},
        {200, {3, 70, 130, 250, 506, 70 + 256}, {0, 3, 130, 250, 506, 70 + 256}},
    };
    for (const Case& c : cases) {
        Set s(c.size);
        for (int tag : c.tags) s[tag] = {tag, tag * 10};
        const auto all = contents(s);
        for (int refused : c.refused) {
            std::vector<std::pair<int, long>> seen;
            const bool whole = s.every([&](int tag, const FakePair& p) {
                seen.emplace_back(tag, p._value);
                return tag != refused;
            });
            auto end = std::find_if(all.begin(), all.end(), [&](const auto& e) { return e.first == refused; });
            if (end != all.end()) ++end;
            EXPECT_EQ(whole, refused == 0) << c.size << " refused " << refused;
            EXPECT_EQ(seen, (std::vector<std::pair<int, long>>(all.begin(), end))) << c.size << " refused " << refused;
        }
    }
    for (unsigned short size : {16, 200})
        EXPECT_TRUE(Set(size).every([](int, const FakePair&) { return false; })) << size << ": an empty set calls nothing";
}

TEST(TagValuePairSet, CopyIsIndependentAndKeepsOrder)
{
    // Mostly overflow buckets; main buckets in every word of used bits.
    for (const auto& [size, tags] : {std::pair{8, 40}, std::pair{200, 300}}) {
        Set s(static_cast<unsigned short>(size));
        for (int tag = 1; tag <= tags; ++tag) s[tag] = {tag, tag};
        Set c(s);
        EXPECT_EQ(contents(c), contents(s)) << size;
        c[1]._value = 99;
        c[tags + 1] = {tags + 1, tags + 1};
        EXPECT_EQ(s.find(1)->_value, 1) << size;
        EXPECT_EQ(s.find(tags + 1), nullptr) << size;
        EXPECT_EQ(c.size(), size_t(tags + 1)) << size;
        Set a(2);
        a = s;
        EXPECT_EQ(contents(a), contents(s)) << size;
    }
}

TEST(TagValuePairSet, ClearEmptiesForReuse)
{
    // Mostly overflow buckets; main buckets in every word of used bits.
    for (const auto& [size, tags] : {std::pair{4, 30}, std::pair{200, 300}}) {
        Set s(static_cast<unsigned short>(size));
        for (int tag = 1; tag <= tags; ++tag) s[tag] = {tag, tag};
        s.clear();
        EXPECT_EQ(s.size(), 0u) << size;
        EXPECT_TRUE(contents(s).empty()) << size;
        for (int tag = 1; tag <= tags; ++tag) EXPECT_EQ(s.find(tag), nullptr) << size << " " << tag;
        FakePair& p = s[9];
        EXPECT_EQ(p._value, 0) << "a reused bucket starts empty";
        s[13] = {13, 13};
        s[tags] = {tags, 1};
        EXPECT_EQ(s[tags - 1]._value, 0) << "a reused bucket starts empty";
        auto after = contents(s);
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, (std::vector<std::pair<int, long>>{{9, 0}, {13, 13}, {tags - 1, 0}, {tags, 1}})) << size;
    }
}

}

namespace {

// Counts its default constructions: a value-initialized table of main
// buckets makes one per bucket.
struct CountedPair {
    static inline int made = 0;
    CountedPair() { ++made; }
    int _tag = 0;
};

}

// A set that is never given an entry makes no table, in every use; the
// first entry makes it, and the set then behaves as one made with it.
TEST(TagValuePairSet, MakesItsTableWithTheFirstEntry)
{
    using CountedSet = kre::fix::bin::BasicTagValuePairSet<CountedPair>;
    CountedPair::made = 0;
    CountedSet s(47);
    const CountedSet& cs = s;
    EXPECT_EQ(cs.find(5001), nullptr);
    int visits = 0;
    cs.foreach([&](int, const CountedPair&) { ++visits; });
    EXPECT_TRUE(cs.every([&](int, const CountedPair&) { return ++visits, false; }));
    s.clear();
    CountedSet copy(s);
    copy = s;
    EXPECT_EQ(visits, 0);
    EXPECT_EQ(CountedPair::made, 0) << "no table before the first entry";

    s[5001]._tag = 5001;
    EXPECT_EQ(CountedPair::made, 64) << "one table of 64 main buckets";
    EXPECT_EQ(cs.find(5001)->_tag, 5001);
    CountedSet filled(s);
    EXPECT_EQ(filled.find(5001)->_tag, 5001);
    EXPECT_EQ(filled.size(), 1u);
    filled.clear();
    EXPECT_EQ(filled.find(5001), nullptr);
    filled[5001 + 64]._tag = 7;
    EXPECT_EQ(filled.find(5001 + 64)->_tag, 7);
    EXPECT_EQ(copy.find(5001), nullptr);
    copy[5001]._tag = 9;
    EXPECT_EQ(copy.find(5001)->_tag, 9);
    EXPECT_EQ(cs.find(5001)->_tag, 5001);
}
