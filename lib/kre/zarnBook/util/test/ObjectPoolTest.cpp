#include <kre/zarnBook/util/ObjectPool.h>

#include <gtest/gtest.h>

#include <vector>

using namespace kre::pool::OM;

namespace {

struct Item
{
  unsigned _leaves = 0;
  int _id = 0;
  unsigned leavesQuantity() const { return _leaves; }
};

typedef ObjectPool<Item, 4, NoLeavesIsFreePolicy> Pool;

std::vector<int> ids(Pool& p)
{
  std::vector<int> v;
  for (Item& i : p)
    v.push_back(i._id);
  return v;
}

TEST(BookObjectPool, AllocatesUntilFullAndReusesTheLastFreed)
{
  Pool p;
  EXPECT_TRUE(p.empty());
  EXPECT_EQ(p.begin(), p.end());
  Item* items[4];
  for (int i = 0; i < 4; ++i)
  {
    items[i] = p.allocate(Item{10, i});
    ASSERT_NE(items[i], nullptr);
  }
  EXPECT_EQ(p.allocate(Item{10, 9}), nullptr);
  EXPECT_EQ(p.size(), 4u);
  EXPECT_EQ(ids(p), (std::vector<int>{0, 1, 2, 3}));

  items[1]->_leaves = 0;
  p.free(items[1]);
  items[2]->_leaves = 0;
  p.free(items[2]);
  EXPECT_EQ(ids(p), (std::vector<int>{0, 3})) << "slot order, free ones skipped";
  EXPECT_EQ(p.allocate(Item{5, 7}), items[2]);
  EXPECT_EQ(ids(p), (std::vector<int>{0, 7, 3}));

  const Pool& cp = p;
  int n = 0;
  for (const Item& i : cp)
    n += i._id;
  EXPECT_EQ(n, 10);
}

TEST(BookObjectPool, IterationStopsAtTheLastObjectInUse)
{
  Pool p;
  Item* a = p.allocate(Item{1, 0});
  p.allocate(Item{1, 1});
  a->_leaves = 0;
  p.free(a);
  // One in use, in slot 1: the walk must not go on into free slots 2 and 3.
  EXPECT_EQ(ids(p), (std::vector<int>{1}));
}

} // namespace
