#include <ZV/fr/ump/FixRtrUMPSrcLineStores.h>

#include <app/base/ProcAlert.h>
#include <toolkit/QVLog.h>

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using kre::app::proc::Manager;
using kre::app::proc::Message;
using kre::router::vumo::FixRtrUMPSrcLine;
using Store = FixRtrUMPSrcLine::Store;
using StoreGroup = FixRtrUMPSrcLine::StoreGroup;
using StoreGroups = FixRtrUMPSrcLine::StoreGroups;

// The stores s1 ... sN of the collection "coll".
void addStores(StoreGroups& set, size_t n)
{
    for (size_t i = 1; i <= n; ++i) set.addStore("coll", ("s" + std::to_string(i)).c_str());
}

std::string downText(size_t index) { return "store " + std::to_string(index) + " unresponsive"; }

// What one store event leaves behind.
struct Step {
    bool changed;  // the event changed the group
    StoreGroup::State group;
    StoreGroups::State set;
    StoreGroups::State last;
    Message::Severity alert;  // of the alert the event raised
};

void expectStep(const StoreGroups& set, bool changed, const Step& step, size_t alerts)
{
    EXPECT_EQ(changed, step.changed);
    EXPECT_EQ(set.groups()[0]->state(), step.group);
    EXPECT_EQ(set.state(), step.set);
    EXPECT_EQ(set.lastState(), step.last);
    const auto records = Manager::instance().records();
    ASSERT_EQ(records.size(), alerts);
    EXPECT_EQ(records.back().severity, step.alert);
    EXPECT_TRUE(records.back().raised);
}

class StoreGroupsTest : public ::testing::Test {
protected:
    StoreGroupsTest() { Manager::instance().reset(); }
    ~StoreGroupsTest() override { Manager::instance().reset(); }

    static std::vector<Manager::Record> alerts() { return Manager::instance().records(); }

    QVScopedLogCapture _log;
};

TEST_F(StoreGroupsTest, GroupAndSetFollowTheStoresThatAreUp)
{
    struct Case {
        size_t stores;
        size_t up;  // the first ones, brought up one by one
        StoreGroup::State group;
        StoreGroups::State set;
        bool lastChanged;             // the last markUp changed the group
        Message::Severity lastAlert;  // the alert of that markUp
    };
    const Case cases[] = {
        {1, 1, StoreGroup::AllUp, StoreGroups::All, true, Message::Cleared},
        {2, 1, StoreGroup::MajorityDown, StoreGroups::Suspended, true, Message::Critical},
        {3, 2, StoreGroup::MajorityUp, StoreGroups::Serving, true, Message::Major},
        {3, 3, StoreGroup::AllUp, StoreGroups::All, true, Message::Cleared},
        {4, 2, StoreGroup::MajorityDown, StoreGroups::Suspended, false, Message::Critical},
        {4, 3, StoreGroup::MajorityUp, StoreGroups::Serving, true, Message::Major},
        {5, 3, StoreGroup::MajorityUp, StoreGroups::Serving, true, Message::Major},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.up) + " of " + std::to_string(c.stores));
        Manager::instance().reset();
        StoreGroups set;
        addStores(set, c.stores);
        bool changed = false;
        for (uint32_t i = 0; i < c.up; ++i) changed = set.markUp(i, "storehost:14000");
        const StoreGroup& group = *set.groups().at(0);
        EXPECT_EQ(group.state(), c.group);
        EXPECT_EQ(group.size(), c.stores);
        EXPECT_EQ(group.sizeUp(), c.up);
        EXPECT_EQ(set.state(), c.set);
        EXPECT_EQ(changed, c.lastChanged);
        const auto records = alerts();
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records.back().severity, c.lastAlert);
    }
}

TEST_F(StoreGroupsTest, ThreeStoresComingUpOneByOne)
{
    StoreGroups set;
    EXPECT_EQ(set.state(), StoreGroups::Suspended);
    EXPECT_EQ(set.lastState(), StoreGroups::Unknown);
    addStores(set, 3);

    const Step steps[] = {
        {true, StoreGroup::MajorityDown, StoreGroups::Suspended, StoreGroups::Suspended, Message::Critical},
        {true, StoreGroup::MajorityUp, StoreGroups::Serving, StoreGroups::Suspended, Message::Major},
        {true, StoreGroup::AllUp, StoreGroups::All, StoreGroups::Serving, Message::Cleared},
    };
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        expectStep(set, set.markUp(i, "storehost:14000"), steps[i], i + 1);
    }
    EXPECT_EQ(_log.size(), 0u);
}

TEST_F(StoreGroupsTest, AlertNamesTheGroupAndEveryStore)
{
    StoreGroups set;
    set.addStore("coll", "s1");
    // Later collection names are not used: all stores are in group 0.
    set.addStore("other", "s2");
    set.addStore("coll", "s3");
    ASSERT_EQ(set.groups().size(), 1u);
    ASSERT_EQ(set.stores().size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(set.stores()[i]->idx(), i);
        EXPECT_EQ(set.stores()[i]->group(), 0u);
        EXPECT_EQ(set.stores()[i]->state(), Store::Down);
    }
    set.markUp(0, "storehost:1");
    set.markUp(2, "storehost:3");

    const auto records = alerts();
    ASSERT_EQ(records.size(), 2u);
    const Manager::Record& r = records.back();
    EXPECT_EQ(r.componentName, "ZuvEvozor");
    EXPECT_EQ(r.issueName, "UMPStore~coll.");
    EXPECT_EQ(r.description, "stores [s1:up s2:down s3:up] of the group [coll]");
    EXPECT_EQ(r.docLink, kre::app::proc::Constants::KREPARTS_DOC_LINK);
    EXPECT_EQ(r.secondaryKey, kre::app::proc::alert::Identifier::NULL_DATA);
    EXPECT_EQ(r.sensorType, 0);
    EXPECT_EQ(records.front().description, "stores [s1:up s2:down s3:down] of the group [coll]");

    // A drop carries the same issue.
    EXPECT_TRUE(set.markDown("store 0 unresponsive", false, "T"));
    EXPECT_EQ(alerts().back().issueName, "UMPStore~coll.");
    EXPECT_EQ(alerts().back().description, "stores [s1:down s2:down s3:up] of the group [coll]");
}

TEST_F(StoreGroupsTest, StatusText)
{
    StoreGroups set;
    EXPECT_EQ(set.toString(), "N/A");
    addStores(set, 3);
    EXPECT_EQ(set.toString(),
              "suspended: store group[coll] state[all down] - store[s1] state[down] - store[s2] state[down]"
              " - store[s3] state[down];");
    set.markUp(0, "127.0.0.1:14001");
    set.markUp(2, "127.0.0.1:14003");
    EXPECT_EQ(set.toString(), "serving: store group[coll] state[majority up] - store[s1(localhost:14001)] state[up]"
                              " - store[s2] state[down] - store[s3(localhost:14003)] state[up];");
    set.markUp(1, "storehost2:14002");
    EXPECT_EQ(set.toString(), "serving: store group[coll] state[all up] - store[s1(localhost:14001)] state[up]"
                              " - store[s2(storehost2:14002)] state[up] - store[s3(localhost:14003)] state[up];");
    // A store that goes down loses its address.
    set.markDown("store 0 unresponsive", false, "T");
    set.markDown("store 2 registration failed: store down", false, "T");
    EXPECT_EQ(set.toString(), "suspended: store group[coll] state[majority down] - store[s1] state[down]"
                              " - store[s2(storehost2:14002)] state[up] - store[s3] state[down];");
}

TEST_F(StoreGroupsTest, RegistrationAddressIsNamedWhenItCan)
{
    struct Case {
        const char* given;
        const char* kept;
    };
    const Case cases[] = {
        {"127.0.0.1:14001", "localhost:14001"},
        {"127.0.0.1:14001:x", "localhost:14001:x"},
        {"storehost:14001", "storehost:14001"},  // no IPv4 address: as given
        {"127.0.0.1", "127.0.0.1"},              // no port: as given
        {"300.0.0.1:14001", "300.0.0.1:14001"},
        {":14001", ":14001"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        StoreGroups set;
        addStores(set, 1);
        set.markUp(0, c.given);
        EXPECT_EQ(set.stores()[0]->address(), c.kept);
        EXPECT_EQ(set.toString().std().find("()"), std::string::npos);
    }
}

TEST_F(StoreGroupsTest, MarkUpOfAnUnknownOrAnUpStoreChangesNothing)
{
    StoreGroups set;
    addStores(set, 3);
    EXPECT_FALSE(set.markUp(3, "storehost:1"));
    ASSERT_EQ(_log.size(), 1u);
    EXPECT_EQ(_log.records()[0].priority, QVLog::Error);
    EXPECT_EQ(_log.texts()[0], "Cannot update store state, incorrect store index: 3");
    EXPECT_TRUE(alerts().empty());

    ASSERT_TRUE(set.markUp(0, "storehost:1"));
    Manager::instance().reset();
    EXPECT_FALSE(set.markUp(0, "storehost:9"));
    EXPECT_TRUE(alerts().empty());
    EXPECT_EQ(set.stores()[0]->address(), "storehost:1");
    EXPECT_EQ(_log.size(), 1u);
}

TEST_F(StoreGroupsTest, MarkDownOfADownStoreIsSilent)
{
    StoreGroups set;
    addStores(set, 3);
    for (bool logMsg : {false, true}) {
        EXPECT_FALSE(set.markDown("store 1 unresponsive", logMsg, "T"));
        EXPECT_FALSE(set.markDown("store 1 unresponsive (quorum lost)", logMsg, "T"));
    }
    EXPECT_EQ(_log.size(), 0u);
    EXPECT_TRUE(alerts().empty());
    EXPECT_EQ(set.state(), StoreGroups::Suspended);
    EXPECT_EQ(set.lastState(), StoreGroups::Unknown);
}

TEST_F(StoreGroupsTest, UnresponsiveStoreIsLoggedOnlyWhenAsked)
{
    for (bool logMsg : {false, true}) {
        SCOPED_TRACE(logMsg);
        _log.clear();
        StoreGroups set;
        addStores(set, 3);
        for (uint32_t i = 0; i < 3; ++i) set.markUp(i, "storehost:1");
        Manager::instance().reset();
        EXPECT_TRUE(set.markDown("store 1 unresponsive", logMsg, "T"));
        EXPECT_EQ(set.stores()[1]->state(), Store::Down);
        if (logMsg) {
            ASSERT_EQ(_log.size(), 1u);
            EXPECT_EQ(_log.records()[0].priority, QVLog::Error);
            EXPECT_EQ(_log.texts()[0],
                      "LBM_SRC : LBM_SRC_EVENT_UME_STORE_UNRESPONSIVE with error message 'store 1 unresponsive' "
                      "for topic T");
        } else {
            EXPECT_EQ(_log.size(), 0u);
        }
        ASSERT_EQ(alerts().size(), 1u);
        EXPECT_EQ(alerts()[0].severity, Message::Major);
    }
}

TEST_F(StoreGroupsTest, UnusableErrorTextsChangeNothing)
{
    struct Case {
        const char* text;
        const char* log;  // the start of the Error record
    };
    const char* parse = "Cannot parse LBM registration error message: ";
    const char* index = "Cannot parse LBM registration error, incorrect store index: ";
    const Case cases[] = {
        {"registration failed: store down", parse},
        {"Store 1 unresponsive", parse},
        {"store 1", parse},
        {"store x unresponsive", parse},
        {" store 1 unresponsive", parse},
        {"store 1 unresponsive\nmore", parse},
        {"", parse},
        {nullptr, parse},
        {"store 3 unresponsive", index},
        {"store 7 unresponsive (quorum lost)", index},
        {"store 99999999999999999999999 unresponsive", index},
    };
    StoreGroups set;
    addStores(set, 3);
    for (uint32_t i = 0; i < 3; ++i) set.markUp(i, "storehost:1");
    Manager::instance().reset();
    const std::string before = set.toString().std();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        _log.clear();
        EXPECT_TRUE(set.markDown(c.text, true, "T"));
        ASSERT_EQ(_log.size(), 1u);
        EXPECT_EQ(_log.records()[0].priority, QVLog::Error);
        EXPECT_EQ(_log.texts()[0], std::string(c.log) + (c.text ? c.text : "") + " on the topic T");
        EXPECT_EQ(set.state(), StoreGroups::All);
        EXPECT_EQ(set.lastState(), StoreGroups::Serving);
        EXPECT_EQ(set.toString().std(), before);
    }
    EXPECT_TRUE(alerts().empty());
}

TEST_F(StoreGroupsTest, FiveStoresLosingThree)
{
    StoreGroups set;
    addStores(set, 5);
    for (uint32_t i = 0; i < 5; ++i) set.markUp(i, "storehost:1");
    ASSERT_EQ(set.state(), StoreGroups::All);
    Manager::instance().reset();

    const Step steps[] = {
        {true, StoreGroup::MajorityUp, StoreGroups::Serving, StoreGroups::All, Message::Major},
        // The group stays a majority up: the set is not recomputed, the alert still goes.
        {false, StoreGroup::MajorityUp, StoreGroups::Serving, StoreGroups::All, Message::Major},
        {true, StoreGroup::MajorityDown, StoreGroups::Suspended, StoreGroups::Serving, Message::Critical},
    };
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        expectStep(set, set.markDown(downText(i).c_str(), false, "T"), steps[i], i + 1);
    }
    EXPECT_EQ(alerts().back().description, "stores [s1:down s2:down s3:down s4:up s5:up] of the group [coll]");
}

TEST_F(StoreGroupsTest, RecomputingASetWithoutGroups)
{
    StoreGroups set;
    set.updateState();
    ASSERT_EQ(_log.size(), 1u);
    EXPECT_EQ(_log.records()[0].priority, QVLog::Error);
    EXPECT_EQ(_log.texts()[0], "Fatal: store groups count == 0");
    EXPECT_EQ(set.lastState(), StoreGroups::Suspended);
    EXPECT_EQ(set.state(), StoreGroups::Serving);
    // A line without stores takes none of the bus's store events.
    EXPECT_FALSE(set.markUp(0, "storehost:1"));
    EXPECT_TRUE(set.markDown("store 0 unresponsive", false, "T"));
    EXPECT_TRUE(alerts().empty());
}

class Line : public FixRtrUMPSrcLine {
public:
    explicit Line(const RWCString& topic) : FixRtrUMPSrcLine(topic, {}, "", nullptr, nullptr, "", false) {}
    using FixRtrUMPSrcLine::storeGroups;
};

TEST_F(StoreGroupsTest, LineDumpsItsStoreState)
{
    Line line("T");
    EXPECT_EQ(line.dumpStoreState(), "N/A");
    addStores(line.storeGroups(), 2);
    line.storeGroups().markUp(1, "storehost:7");
    EXPECT_EQ(line.dumpStoreState(), "suspended: store group[coll] state[majority down] - store[s1] state[down]"
                                     " - store[s2(storehost:7)] state[up];");
}

// The status text is read on other threads while the context thread brings
// stores up and down and replaces their addresses.
TEST(StoreGroupsConcurrency, StatusReadWhileStoresComeAndGo)
{
    QVScopedLogCapture log;
    StoreGroups set;
    addStores(set, 3);
    // State and address are two words: a reader may see one changed and
    // not yet the other, but never a text that was not given.
    std::set<std::string> s1;
    for (const char* address : {"", "(hostA:1)", "(hostB:2)"})
        for (const char* state : {"up", "down"})
            s1.insert(std::string(" - store[s1") + address + "] state[" + state + "]");
    std::atomic<bool> done{false};
    std::thread context([&] {
        for (int i = 0; i < 2000; ++i) {
            set.markUp(0, i % 2 ? "hostA:1" : "hostB:2");
            set.markUp(1, "hostC:3");
            set.markDown("store 0 unresponsive", false, "T");
            set.markDown("store 1 unresponsive", false, "T");
            if (i % 100 == 0) Manager::instance().reset();
        }
        done = true;
    });
    size_t reads = 0;
    while (!done || reads == 0) {
        const std::string text = set.toString().std();
        ++reads;
        const size_t from = text.find(" - store[s1");
        const size_t to = text.find(" - store[s2");
        ASSERT_NE(from, std::string::npos) << text;
        ASSERT_NE(to, std::string::npos) << text;
        EXPECT_EQ(s1.count(text.substr(from, to - from)), 1u) << text;
    }
    context.join();
    EXPECT_EQ(set.stores()[0]->state(), Store::Down);
    EXPECT_TRUE(set.stores()[0]->address().isNull());
    Manager::instance().reset();
}

}
