#include <kre/zarnBook/util/KeyHeaps.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace kre::pool::OM;

namespace {

constexpr std::size_t Slots = 2000;
typedef KeyHeaps<Slots, 3> Heaps;
typedef std::set<std::pair<sort_key_t, std::size_t>> Model;

constexpr sort_key_t Above = ~sort_key_t(0);

std::vector<std::size_t> walked(Heaps& heaps, std::size_t heap, std::size_t limit = Slots, sort_key_t bound = Above)
{
  std::vector<std::size_t> out;
  heaps.walk(heap, bound, [&](std::size_t slot) {
    out.push_back(slot);
    return out.size() < limit;
  });
  return out;
}

std::vector<std::size_t> slotsOf(const Model& model, std::size_t limit = Slots, sort_key_t bound = Above)
{
  std::vector<std::size_t> out;
  for (const auto& k : model)
    if (out.size() < limit && k.first < bound)
      out.push_back(k.second);
  return out;
}

// Random inserts and erases, many equal high halves, against ordered sets;
// a walk after every step, cut short or bounded, must give each set's order.
TEST(KeyHeaps, WalksEveryHeapInKeyOrderThroughInsertsAndErases)
{
  auto heaps = std::make_unique<Heaps>();
  Model model[3];
  sort_key_t keyOf[Slots] = {};
  std::vector<std::size_t> free;
  for (std::size_t s = 0; s < Slots; ++s)
    free.push_back(s);
  std::vector<std::size_t> held;
  std::mt19937 rng(7);
  auto below = [&rng](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };

  for (int step = 0; step < 20000; ++step)
  {
    const bool grow = held.empty() || (!free.empty() && below(100) < (step % 4000 < 2000 ? 70 : 30));
    if (!grow && below(100) < 3)
    {
      // Many at once, few or a large share of some heap.
      std::vector<std::size_t> batch;
      const std::size_t n = below(2) == 0 ? 1 + below(8) : 8 + below(held.size() / 3 + 1);
      for (std::size_t i = 0; i < n && !held.empty(); ++i)
      {
        const std::size_t k = below(held.size());
        batch.push_back(held[k]);
        held.erase(held.begin() + static_cast<std::ptrdiff_t>(k));
      }
      for (std::size_t slot : batch)
      {
        ASSERT_EQ(model[heaps->heapOf(slot)].erase({keyOf[slot], slot}), 1u);
        free.push_back(slot);
      }
      heaps->eraseMany(batch.size(), [&](std::size_t i) { return batch[i]; });
      for (std::size_t slot : batch)
        ASSERT_EQ(heaps->heapOf(slot), Heaps::NoHeap);
      ASSERT_TRUE(heaps->consistent()) << "step " << step;
    }
    else if (grow)
    {
      const std::size_t k = below(free.size());
      const std::size_t slot = free[k];
      free.erase(free.begin() + static_cast<std::ptrdiff_t>(k));
      const std::size_t heap = below(3);
      keyOf[slot] = makeSortKey(below(20), (std::uint64_t(below(4)) << 32) | std::uint64_t(step));
      heaps->insert(heap, keyOf[slot], slot);
      model[heap].insert({keyOf[slot], slot});
      held.push_back(slot);
    }
    else
    {
      const std::size_t k = below(held.size());
      const std::size_t slot = held[k];
      held.erase(held.begin() + static_cast<std::ptrdiff_t>(k));
      const std::uint8_t heap = heaps->heapOf(slot);
      ASSERT_LT(heap, 3u);
      ASSERT_EQ(model[heap].erase({keyOf[slot], slot}), 1u);
      heaps->erase(slot);
      EXPECT_EQ(heaps->heapOf(slot), Heaps::NoHeap);
      heaps->erase(slot); // not held: nothing happens
      free.push_back(slot);
    }
    const std::size_t heap = below(3);
    const std::size_t limit = 1 + below(8);
    const sort_key_t bound = makeSortKey(below(22), std::uint64_t(below(4)) << 32);
    ASSERT_EQ(walked(*heaps, heap, limit), slotsOf(model[heap], limit)) << "step " << step;
    ASSERT_EQ(walked(*heaps, heap, Slots, bound), slotsOf(model[heap], Slots, bound)) << "step " << step;
    ASSERT_EQ(heaps->leadsBelow(heap, bound), !slotsOf(model[heap], 1, bound).empty()) << "step " << step;
    // Every heap at once, against high halves only.
    const std::uint64_t highs[3] = {below(22), below(22), below(22)};
    unsigned heads = 0;
    for (std::size_t h = 0; h < 3; ++h)
      heads |= unsigned(!slotsOf(model[h], 1, makeSortKey(highs[h], 0)).empty()) << h;
    ASSERT_EQ(heaps->headsBelow([&](std::size_t h) { return highs[h]; }), heads) << "step " << step;
    ASSERT_EQ(heaps->size(heap), model[heap].size());
    if (step % 500 == 0)
    {
      ASSERT_TRUE(heaps->consistent());
      for (std::size_t h = 0; h < 3; ++h)
        ASSERT_EQ(walked(*heaps, h), slotsOf(model[h]));
    }
  }
}

// A heap filled in key order keeps a long walk's frontier sorted; one
// filled the other way round, or shuffled, turns it into a heap midway.
TEST(KeyHeaps, WalksInKeyOrderHowEverTheHeapWasFilled)
{
  std::mt19937 rng(11);
  for (int fill = 0; fill < 3; ++fill)
  {
    SCOPED_TRACE(fill);
    auto heaps = std::make_unique<Heaps>();
    Model model;
    std::vector<std::size_t> order(Slots);
    for (std::size_t i = 0; i < Slots; ++i)
      order[i] = fill == 1 ? Slots - 1 - i : i;
    if (fill == 2)
      std::shuffle(order.begin(), order.end(), rng);
    for (std::size_t slot : order)
    {
      const sort_key_t key = makeSortKey(slot / 3, slot);
      heaps->insert(0, key, slot);
      model.insert({key, slot});
    }
    EXPECT_EQ(walked(*heaps, 0), slotsOf(model));
    EXPECT_EQ(walked(*heaps, 0, 700), slotsOf(model, 700));
    const sort_key_t bound = makeSortKey(400, 0);
    EXPECT_EQ(walked(*heaps, 0, Slots, bound), slotsOf(model, Slots, bound));
  }
}

// Slots that come in ahead of all others, as the best of a side does, and
// leave from the lead or from the middle: each scenario keeps one heap's
// lead busy in its own way, with equal high halves so that the low half
// (time order) decides. Checked against the ordered set after every step.
TEST(KeyHeaps, KeepsOrderWhereSlotsComeAndGoAheadOfAllOthers)
{
  enum Leave
  {
    FromTheLead,
    FromTheMiddle,
    FromAnywhere,
    ManyAtOnce
  };
  struct Scenario
  {
    const char* name;
    std::size_t rest; // slots held at random keys behind the lead
    int aheadOf;      // where newcomers go: -1 ahead of all, else among the first aheadOf high halves
    Leave leave;
  };
  const Scenario scenarios[] = {
    {"an empty heap, its best leaving first", 0, -1, FromTheLead},
    {"ahead of a large heap, best leaving first", 500, -1, FromTheLead},
    {"ahead of a large heap, leaving from the middle", 500, -1, FromTheMiddle},
    {"ties with the heap's best, leaving anywhere", 300, 2, FromAnywhere},
    {"few behind, leaving in batches", 5, 3, ManyAtOnce},
    {"many behind, leaving in batches", 900, -1, ManyAtOnce},
  };
  for (const Scenario& sc : scenarios)
  {
    SCOPED_TRACE(sc.name);
    auto heaps = std::make_unique<Heaps>();
    Model model;
    sort_key_t keyOf[Slots] = {};
    std::vector<std::size_t> free;
    for (std::size_t s = Slots; s-- > 0;)
      free.push_back(s);
    std::mt19937 rng(17);
    auto below = [&rng](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    std::uint64_t time = 0;
    auto put = [&](std::uint64_t high) {
      const std::size_t slot = free.back();
      free.pop_back();
      keyOf[slot] = makeSortKey(high, ++time);
      heaps->insert(0, keyOf[slot], slot);
      model.insert({keyOf[slot], slot});
    };
    auto check = [&](int step) {
      ASSERT_EQ(walked(*heaps, 0), slotsOf(model)) << "step " << step;
      ASSERT_EQ(heaps->size(0), model.size());
      ASSERT_TRUE(heaps->consistent()) << "step " << step;
      const sort_key_t bound = makeSortKey(1000000 - 3, 0);
      ASSERT_EQ(walked(*heaps, 0, Slots, bound), slotsOf(model, Slots, bound)) << "step " << step;
      ASSERT_EQ(heaps->leadsBelow(0, bound), !slotsOf(model, 1, bound).empty());
      ASSERT_EQ(heaps->occupied() & 1u, model.empty() ? 0u : 1u);
    };
    for (std::size_t i = 0; i < sc.rest; ++i)
      put(1000000 + below(1000));
    std::uint64_t lead = 1000000;
    for (int step = 0; step < 600; ++step)
    {
      if (below(3) != 0)
        put(sc.aheadOf < 0 ? --lead : 1000000 - below(static_cast<std::size_t>(sc.aheadOf)));
      else if (!model.empty())
      {
        std::vector<std::size_t> gone;
        const std::size_t n = sc.leave == ManyAtOnce ? std::min<std::size_t>(model.size(), 1 + below(12)) : 1;
        for (std::size_t k = 0; k < n; ++k)
        {
          // The lead, or one of the first few, or any.
          const std::size_t depth = sc.leave == FromTheLead ? 0
                                    : sc.leave == FromTheMiddle ? below(std::min<std::size_t>(model.size(), 8))
                                                                : below(model.size());
          auto it = std::next(model.begin(), static_cast<std::ptrdiff_t>(depth));
          gone.push_back(it->second);
          model.erase(it);
        }
        if (sc.leave == ManyAtOnce)
          heaps->eraseMany(gone.size(), [&](std::size_t i) { return gone[i]; });
        else
          heaps->erase(gone[0]);
        for (std::size_t slot : gone)
        {
          ASSERT_EQ(heaps->heapOf(slot), Heaps::NoHeap);
          free.push_back(slot);
        }
      }
      check(step);
    }
    // Emptied from the lead: the heap stays usable.
    while (!model.empty())
    {
      const std::size_t slot = model.begin()->second;
      model.erase(model.begin());
      heaps->erase(slot);
      free.push_back(slot);
    }
    check(-1);
    put(5);
    check(-2);
  }
}

TEST(KeyHeaps, BulkFillingOrdersEveryHeapAtOnce)
{
  auto heaps = std::make_unique<Heaps>();
  heaps->insert(0, 5, 9);
  heaps->clear();
  EXPECT_EQ(heaps->heapOf(9), Heaps::NoHeap);

  Model model[3];
  std::mt19937 rng(3);
  for (std::size_t slot = 0; slot < Slots; ++slot)
  {
    const std::size_t heap = rng() % 3;
    const sort_key_t key = makeSortKey(rng() % 50, rng());
    heaps->append(heap, key, slot);
    model[heap].insert({key, slot});
  }
  heaps->order();
  EXPECT_TRUE(heaps->consistent());
  for (std::size_t h = 0; h < 3; ++h)
    EXPECT_EQ(walked(*heaps, h), slotsOf(model[h]));
  EXPECT_TRUE(walked(*heaps, 0, 1) == slotsOf(model[0], 1)) << "a walk may stop at once";
}

// A lead leaving a heap of every size from one to a few full levels: the
// hole it leaves sinks through full levels of four children and ends on a
// last level of one to four, or on a leaf. Bulk-ordered heaps of the same
// sizes sink every inner node once.
TEST(KeyHeaps, TheLeadLeavesAHeapOfEverySize)
{
  auto heaps = std::make_unique<Heaps>();
  std::mt19937 rng(11);
  for (std::size_t size = 1; size <= 90; ++size)
  {
    SCOPED_TRACE(size);
    for (bool bulk : {false, true})
    {
      heaps->clear();
      Model model;
      for (std::size_t slot = 0; slot < size; ++slot)
      {
        // Few high halves: ties are decided by the low ones, which differ as
        // the book's do.
        const sort_key_t key = makeSortKey(rng() % 4, (rng() % 8) << 16 | slot);
        if (bulk)
          heaps->append(0, key, slot);
        else
          heaps->insert(0, key, slot);
        model.insert({key, slot});
      }
      if (bulk)
        heaps->order();
      while (!model.empty())
      {
        ASSERT_TRUE(heaps->consistent());
        ASSERT_EQ(walked(*heaps, 0), slotsOf(model));
        heaps->erase(model.begin()->second);
        model.erase(model.begin());
      }
      ASSERT_EQ(heaps->occupied(), 0u);
    }
  }
}

// A taking walk: heads taken leave at once and the walk goes on from the
// next head; from the first slot that stays on, taken slots stay for the
// caller. Each case is the visits' answers in turn ('t' take, 'T' take and
// stop, 'k' keep, 's' keep and stop; keep once they run out), over heaps of
// a few sizes, whole or cut by a bound.
TEST(KeyHeaps, ATakingWalkTakesOffOnlyTheHeadsItTakes)
{
  struct Case
  {
    const char* answers;
    std::size_t leftAtOnce; // of a heap large enough
  };
  const Case cases[] = {
    {"", 0},    {"k", 0},     {"s", 0},      {"t", 1},       {"T", 1},     {"tttt", 4},
    {"ttT", 3}, {"kt", 0},    {"tkt", 1},    {"ttkTt", 2},   {"tts", 2},   {"ttttttttttttttttttttttttt", 25},
  };
  auto heaps = std::make_unique<Heaps>();
  std::mt19937 rng(5);
  for (std::size_t size : {1u, 5u, 17u, 200u})
    for (bool bounded : {false, true})
      for (const Case& c : cases)
      {
        SCOPED_TRACE(testing::Message() << c.answers << " of " << size << (bounded ? " bounded" : ""));
        heaps->clear();
        Model model;
        for (std::size_t slot = 0; slot < size; ++slot)
        {
          const sort_key_t key = makeSortKey(rng() % 8, (rng() % 16) << 16 | slot);
          heaps->insert(1, key, slot);
          model.insert({key, slot});
        }
        const sort_key_t bound = bounded ? makeSortKey(4, 0) : Above;
        const std::vector<std::size_t> inReach = slotsOf(model, Slots, bound);
        const std::string answers = c.answers;

        std::vector<std::size_t> visited;
        const std::size_t left = heaps->walkTaking(1, bound, [&](std::size_t slot) {
          const char a = visited.size() < answers.size() ? answers[visited.size()] : 'k';
          visited.push_back(slot);
          return (a == 't' || a == 'k' ? Heaps::Next : 0u) | (a == 't' || a == 'T' ? Heaps::Taken : 0u);
        });

        // Every answer after a stop is never asked.
        std::size_t asked = answers.find_first_of("Ts");
        asked = asked == std::string::npos ? inReach.size() : std::min(asked + 1, inReach.size());
        ASSERT_EQ(visited, std::vector<std::size_t>(inReach.begin(), inReach.begin() + asked));
        const std::size_t heads = std::min(std::min(answers.find_first_not_of("tT"), answers.size()), asked);
        ASSERT_EQ(left, heads);
        if (size == 200 && !bounded)
        {
          EXPECT_EQ(left, c.leftAtOnce);
        }

        for (std::size_t i = 0; i < left; ++i)
        {
          EXPECT_EQ(heaps->heapOf(inReach[i]), Heaps::NoHeap);
          model.erase({*std::find_if(model.begin(), model.end(), [&](const auto& k) { return k.second == inReach[i]; })});
        }
        ASSERT_TRUE(heaps->consistent());
        EXPECT_EQ(walked(*heaps, 1), slotsOf(model));
        EXPECT_EQ(heaps->size(1), model.size());
        EXPECT_EQ((heaps->occupied() >> 1) & 1u, model.empty() ? 0u : 1u);
      }
}

} // namespace
