#include <kre/wlt/core/WLTAdminMgrTraits.h>
#include <kre/wlt/core/WLTBarrierList.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(WLTIOU, SlotOutcomes)
{
    WLTIOU<std::string> fresh;
    EXPECT_FALSE(fresh.closed());
    EXPECT_FALSE(fresh.redeemable());
    EXPECT_FALSE(fresh.error());
    EXPECT_FALSE(fresh.exception());
    EXPECT_FALSE(fresh.cmdNotPresent());

    // What a slot ends up as, whatever comes after its first outcome.
    enum Step { Close, Fail, NotPresent };
    struct Case {
        Step first;
        bool secondCloseTaken;
        bool redeemable;
        bool exception;
        bool cmdNotPresent;
    };
    const Case cases[] = {
        {Close, false, true, false, false},
        {Fail, false, false, true, false},
        {NotPresent, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        WLTIOU<std::string> s;
        switch (c.first) {
        case Close:
            EXPECT_TRUE(s.close("first"));
            break;
        case Fail:
            s.setException();
            break;
        case NotPresent:
            s.setCmdNotPresent();
            break;
        }
        EXPECT_EQ(s.close("second"), c.secondCloseTaken);
        EXPECT_EQ(s.redeemable(), c.redeemable);
        EXPECT_EQ(s.error(), c.exception || c.cmdNotPresent);
        EXPECT_EQ(s.exception(), c.exception);
        EXPECT_EQ(s.cmdNotPresent(), c.cmdNotPresent);
        if (c.redeemable)
            EXPECT_EQ(s.redeem(), "first");
        else
            EXPECT_FALSE(s.closed());
    }
}

using Tuple = WLTAdminMgrTraits::Tuple;
using Barrier = WLTBarrierList<Tuple, std::string>;

// What the completion saw, copied out of the list.
struct Seen {
    enum State { Value, Failed, NotPresent };
    struct Slot {
        State state;
        std::string value;
        bool operator==(const Slot&) const = default;
    };
    struct Entry {
        std::string command;
        QVAdminCommandArgList args;
        std::vector<Slot> slots;
        bool operator==(const Entry&) const = default;
    };
    int calls = 0;
    std::thread::id thread;
    std::vector<Entry> entries;

    // The slots of the only entry.
    const std::vector<Slot>& slots() const { return entries.at(0).slots; }

    Barrier::Function completion()
    {
        return [this](Barrier::ResultList& l) {
            ++calls;
            thread = std::this_thread::get_id();
            for (const auto& e : l) {
                Entry entry{boost::get<0>(e).get<0>().std(), boost::get<0>(e).get<1>(), {}};
                for (const auto& s : boost::get<1>(e)) {
                    if (s.redeemable())
                        entry.slots.push_back({Value, s.redeem()});
                    else
                        entry.slots.push_back({s.exception() ? Failed : NotPresent, ""});
                }
                entries.push_back(entry);
            }
        };
    }
};

Barrier::Ptr makeList(Seen& seen, const char* command = "disp_book")
{
    Barrier::Ptr list = Barrier::makePtr(seen.completion());
    list->addTuple(Tuple(command, QVAdminCommandArgList{"--mdSymbol", "XYZ"}));
    return list;
}

TEST(WLTBarrierList, CompletesOnceWithEverySlotInAssignmentOrder)
{
    Seen seen;
    Barrier::Ptr list = makeList(seen);
    EXPECT_EQ(list.references(), 1);
    Barrier::ElementPtr a = Barrier::assignElementPtr(list);
    Barrier::ElementPtr b = Barrier::assignElementPtr(list);
    Barrier::ElementPtr c = Barrier::assignElementPtr(list);
    Barrier::ElementPtr d = Barrier::assignElementPtr(list);
    EXPECT_EQ(list.references(), 5);
    EXPECT_EQ(a.references(), 1);

    EXPECT_TRUE(c->close("c"));
    EXPECT_FALSE(c->close("again"));
    EXPECT_TRUE(a->close("a"));
    b->iou().setCmdNotPresent();
    // d never answers.

    list.unset();
    Barrier::ElementPtr aCopy(a);
    a.unset();
    b.unset();
    c.unset();
    d.unset();
    EXPECT_EQ(seen.calls, 0);
    aCopy.unset();
    EXPECT_EQ(seen.calls, 1);
    const std::vector<Seen::Slot> expected = {
        {Seen::Value, "a"}, {Seen::NotPresent, ""}, {Seen::Value, "c"}, {Seen::Failed, ""}};
    EXPECT_EQ(seen.slots(), expected);
    EXPECT_EQ(seen.entries[0].command, "disp_book");
    EXPECT_EQ(seen.entries[0].args, (QVAdminCommandArgList{"--mdSymbol", "XYZ"}));
}

// Slots always go to the entry added last; an entry may keep none.
TEST(WLTBarrierList, SlotsBelongToTheLastTupleAdded)
{
    Seen seen;
    {
        Barrier::Ptr list = makeList(seen, "first");
        Barrier::assignElementPtr(list)->close("1a");
        list->addTuple(Tuple("second", QVAdminCommandArgList{}));
        list->addTuple(Tuple("third", QVAdminCommandArgList{"x"}));
        Barrier::assignElementPtr(list)->close("3a");
        Barrier::assignElementPtr(list)->close("3b");
    }
    ASSERT_EQ(seen.calls, 1);
    const std::vector<Seen::Entry> expected = {
        {"first", {"--mdSymbol", "XYZ"}, {{Seen::Value, "1a"}}},
        {"second", {}, {}},
        {"third", {"x"}, {{Seen::Value, "3a"}, {Seen::Value, "3b"}}},
    };
    EXPECT_EQ(seen.entries, expected);
}

// Every element gone before the fan-out lets go: the completion runs there.
TEST(WLTBarrierList, ElementsFirstThenFanOut)
{
    Seen seen;
    Barrier::Ptr list = makeList(seen);
    Barrier::assignElementPtr(list)->close("x");
    Barrier::assignElementPtr(list);
    EXPECT_EQ(seen.calls, 0);
    EXPECT_EQ(list.references(), 1);
    list.unset();
    EXPECT_EQ(seen.calls, 1);
    const std::vector<Seen::Slot> expected = {{Seen::Value, "x"}, {Seen::Failed, ""}};
    EXPECT_EQ(seen.slots(), expected);
}

TEST(WLTBarrierList, NoElementsStillCompletes)
{
    Seen seen;
    makeList(seen).unset();
    EXPECT_EQ(seen.calls, 1);
    ASSERT_EQ(seen.entries.size(), 1u);
    EXPECT_TRUE(seen.slots().empty());

    Seen empty;
    Barrier::makePtr(empty.completion()).unset();
    EXPECT_EQ(empty.calls, 1);
    EXPECT_TRUE(empty.entries.empty());
}

// A marked slot keeps its mark when its element goes, and takes no answer.
TEST(WLTBarrierList, NotPresentSurvivesRelease)
{
    Seen seen;
    {
        Barrier::Ptr list = makeList(seen);
        Barrier::ElementPtr e = Barrier::assignElementPtr(list);
        e->iou().setCmdNotPresent();
        EXPECT_FALSE(e->close("late"));
    }
    const std::vector<Seen::Slot> expected = {{Seen::NotPresent, ""}};
    EXPECT_EQ(seen.slots(), expected);
}

// Answer values are destroyed with the list, with or without a completion.
struct Counted {
    static inline int alive = 0;
    Counted() { ++alive; }
    Counted(const Counted&) { ++alive; }
    ~Counted() { --alive; }
};

TEST(WLTBarrierList, ListFreesAnswersWithoutCompletion)
{
    using B = WLTBarrierList<Tuple, Counted>;
    {
        B::Ptr list = B::makePtr(B::Function());
        list->addTuple(Tuple("t", QVAdminCommandArgList{}));
        for (int i = 0; i < 3; ++i)
            B::assignElementPtr(list)->close(Counted());
        EXPECT_EQ(Counted::alive, 3);
    }
    EXPECT_EQ(Counted::alive, 0);

    int callsWithAnswers = 0;
    {
        B::Ptr list = B::makePtr([&](B::ResultList& l) {
            callsWithAnswers += Counted::alive == 2 && l.size() == 1 && boost::get<1>(l.front()).size() == 2;
        });
        list->addTuple(Tuple("t", QVAdminCommandArgList{}));
        B::assignElementPtr(list)->close(Counted());
        B::assignElementPtr(list)->close(Counted());
    }
    EXPECT_EQ(callsWithAnswers, 1);
    EXPECT_EQ(Counted::alive, 0);
}

constexpr int kHandlers = 6;

// One handler keeps its element and answers last from its own thread: the
// aggregation runs on that thread, after the fan-out has let go.
TEST(WLTBarrierListConcurrency, AggregatesOnThreadOfLastElement)
{
    Seen seen;
    Barrier::Ptr list = makeList(seen);
    std::vector<Barrier::ElementPtr> elements;
    for (int i = 0; i < kHandlers; ++i)
        elements.push_back(Barrier::assignElementPtr(list));

    std::atomic<bool> lateGo{false};
    std::thread::id lateThread;
    std::vector<std::thread> threads;
    for (int i = 0; i < kHandlers; ++i) {
        threads.emplace_back([&, i, e = elements[i]]() mutable {
            if (i == kHandlers - 1) {
                lateThread = std::this_thread::get_id();
                while (!lateGo) {
                }
            }
            e->close(std::to_string(i));
            e.unset();
        });
    }
    elements.clear();
    for (int i = 0; i < kHandlers - 1; ++i)
        threads[i].join();
    list.unset();
    EXPECT_EQ(seen.calls, 0);
    lateGo = true;
    threads.back().join();

    ASSERT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.thread, lateThread);
    ASSERT_EQ(seen.slots().size(), static_cast<size_t>(kHandlers));
    for (int i = 0; i < kHandlers; ++i)
        EXPECT_EQ(seen.slots()[i], (Seen::Slot{Seen::Value, std::to_string(i)}));
}

// Handlers answer and let go all at once, some without answering: the
// completion runs once, on a handler's thread, and sees every answer.
TEST(WLTBarrierListConcurrency, RacingHandlersCompleteOnce)
{
    for (int round = 0; round < 200; ++round) {
        Seen seen;
        std::vector<std::thread::id> ids(kHandlers);
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        {
            Barrier::Ptr list = makeList(seen);
            for (int i = 0; i < kHandlers; ++i) {
                threads.emplace_back([&ids, &go, i, e = Barrier::assignElementPtr(list)]() mutable {
                    ids[i] = std::this_thread::get_id();
                    while (!go) {
                    }
                    if (i % 3 != 0)
                        e->close(std::to_string(i));
                    e.unset();
                });
            }
        }
        go = true;
        for (auto& t : threads)
            t.join();
        ASSERT_EQ(seen.calls, 1);
        EXPECT_NE(std::find(ids.begin(), ids.end(), seen.thread), ids.end());
        ASSERT_EQ(seen.slots().size(), static_cast<size_t>(kHandlers));
        for (int i = 0; i < kHandlers; ++i) {
            Seen::Slot want = i % 3 != 0 ? Seen::Slot{Seen::Value, std::to_string(i)} : Seen::Slot{Seen::Failed, ""};
            EXPECT_EQ(seen.slots()[i], want);
        }
    }
}

} // namespace
