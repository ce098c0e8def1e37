#include <app/filter/ConnStatusEvent.h>
#include <app/filter/DataEvent.h>
#include <app/filter/Manager.h>

#include <fstream>
#include <set>
#include <vector>

#include <gtest/gtest.h>
#include <toolkit/QVLog.h>

using namespace kre::app::filter;
using kre::app::core::EventPtr;

namespace {

const std::string DataDir = std::string(ZV_TEST_DATA_DIR) + "/refdata/";

std::set<std::string> names(const Attributes& attributes)
{
    return std::set<std::string>(attributes.begin(), attributes.end());
}

struct Change {
    std::string key;
    Data data;
    std::set<std::string> changed;
};

class RecordingSubscription : public DataSubscription {
public:
    explicit RecordingSubscription(const char* name) : DataSubscription(name) {}
    void handleChange(const RWCString& key, const Data& data, const Attributes& changed) override
    {
        changes.push_back({key.std(), data, names(changed)});
        if (onChange) onChange();
    }
    std::vector<Change> changes;
    std::function<void()> onChange;
};

using SubPtr = QVManagedPointer<RecordingSubscription, QVDefaultRefCountingTraits>;

SubPtr makeSub(const char* name = "sub")
{
    return SubPtr(new RecordingSubscription(name), QVExplicitInit());
}

class RecordingDispatcher : public kre::app::core::EventDispatcher {
public:
    void dispatchEvent(EventPtr& event) override { events.push_back(event); }
    const RWCString& name() const override { return _name; }
    bool initialize(const QVHDOMElementPtr&, const kre::app::core::AdminMgrPtr&) override { return true; }
    std::vector<EventPtr> events;

private:
    RWCString _name{"recording"};
};

class FilterManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mgr.reset();
        ASSERT_TRUE(mgr.addCache("USEQ", DataDir + "filter.txt"));
    }
    void TearDown() override { mgr.reset(); }

    static AttributeSet set(std::initializer_list<const char*> list)
    {
        AttributeSet s;
        for (const char* n : list) s.insert(n);
        return s;
    }

    std::string writeFile(const std::string& text)
    {
        const std::string path = ::testing::TempDir() + "filter-" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
        std::ofstream(path) << text;
        return path;
    }

    Manager& mgr = Manager::instance();
};

} // namespace

TEST_F(FilterManagerTest, FileLinesAreAppliedInOrder)
{
    Data msft;
    ASSERT_TRUE(mgr.getData("USEQ", "MSFT.US.1.1", msft));
    EXPECT_EQ(msft.toString(Attributes()), "lipl=400.00 pop=0 r=N rt= ssr=Y th=On uipl=420.00 ");
    Data brk;
    ASSERT_TRUE(mgr.getData("USEQ", "BRK.A.US.1.1", brk));
    EXPECT_TRUE(brk.has("uipl"));
    EXPECT_EQ(brk.latestData("uipl"), "");
    EXPECT_EQ(brk.toString(set({"r", "rt", "nope"})), "r=P rt=Reg ");
    EXPECT_FALSE(mgr.getData("USEQ", "NOPE.1.1", brk));
    EXPECT_FALSE(mgr.getData("OTHER", "MSFT.US.1.1", brk));
}

TEST_F(FilterManagerTest, SubscriptionGetsTheKeysDataAtOnceThenEachChange)
{
    const SubPtr sub = makeSub();
    ASSERT_TRUE(mgr.subscribe("USEQ", "IBM.US.1.1", sub));
    ASSERT_EQ(sub->changes.size(), 1u);
    EXPECT_EQ(sub->changes[0].key, "IBM.US.1.1");
    EXPECT_EQ(sub->changes[0].changed, (std::set<std::string>{"lipl", "pop", "r", "rt", "ssr", "th", "uipl"}));
    EXPECT_EQ(sub->changes[0].data.latestData("uipl"), "152.50");

    EXPECT_TRUE(mgr.update("USEQ", "IBM.US.1.1", {{"th", "On"}}));
    ASSERT_EQ(sub->changes.size(), 2u);
    EXPECT_EQ(sub->changes[1].changed, std::set<std::string>{"th"});
    EXPECT_EQ(sub->changes[1].data.latestData("th"), "On");
    EXPECT_EQ(sub->changes[1].data.latestData("uipl"), "152.50");

    // Another key's change and an empty change reach nobody here.
    EXPECT_TRUE(mgr.update("USEQ", "MSFT.US.1.1", {{"th", "Off"}}));
    EXPECT_TRUE(mgr.update("USEQ", "IBM.US.1.1", {}));
    EXPECT_EQ(sub->changes.size(), 2u);

    // A key without data yet: nothing at subscription, then its first change.
    const SubPtr later = makeSub("later");
    ASSERT_TRUE(mgr.subscribe("USEQ", "AAPL.US.1.1", later));
    EXPECT_TRUE(later->changes.empty());
    EXPECT_TRUE(mgr.update("USEQ", "AAPL.US.1.1", {{"ssr", "N"}, {"uipl", "190"}}));
    ASSERT_EQ(later->changes.size(), 1u);
    EXPECT_EQ(later->changes[0].changed, (std::set<std::string>{"ssr", "uipl"}));
}

TEST_F(FilterManagerTest, SelectionAndRequestedEvents)
{
    EXPECT_TRUE(mgr.select("USEQ", set({"ssr", "th"})));
    EXPECT_TRUE(mgr.requestEvents("USEQ", set({"th", "uipl"})));
    EXPECT_EQ(names(mgr.selectedAttributes("USEQ")), (std::set<std::string>{"ssr", "th"}));
    EXPECT_EQ(names(mgr.requestedAttributes("USEQ")), (std::set<std::string>{"th", "uipl"}));

    const SubPtr sub = makeSub();
    ASSERT_TRUE(mgr.subscribe("USEQ", "IBM.US.1.1", sub));
    ASSERT_EQ(sub->changes.size(), 1u);
    EXPECT_EQ(sub->changes[0].changed, (std::set<std::string>{"th", "uipl"}));
    EXPECT_EQ(sub->changes[0].data.toString(Attributes()), "ssr=N th=Off ");

    EXPECT_TRUE(mgr.update("USEQ", "IBM.US.1.1", {{"ssr", "Y"}, {"r", "P"}}));
    EXPECT_EQ(sub->changes.size(), 1u);  // nothing requested changed
    EXPECT_TRUE(mgr.update("USEQ", "IBM.US.1.1", {{"uipl", "160"}, {"ssr", "N"}}));
    ASSERT_EQ(sub->changes.size(), 2u);
    EXPECT_EQ(sub->changes[1].changed, std::set<std::string>{"uipl"});

    EXPECT_FALSE(mgr.select("USEQ", AttributeSet()));
    EXPECT_FALSE(mgr.select("OTHER", set({"ssr"})));
    EXPECT_FALSE(mgr.requestEvents("OTHER", set({"ssr"})));
    EXPECT_TRUE(mgr.selectedAttributes("OTHER").empty());
}

TEST_F(FilterManagerTest, UnchangedTextsCountAsChangedUnlessTheCacheSkipsThem)
{
    ASSERT_TRUE(mgr.addCache("SKIP", DataDir + "filter.txt", true));
    const SubPtr plain = makeSub();
    const SubPtr skipping = makeSub();
    ASSERT_TRUE(mgr.subscribe("USEQ", "IBM.US.1.1", plain));
    ASSERT_TRUE(mgr.subscribe("SKIP", "IBM.US.1.1", skipping));
    for (const char* cache : {"USEQ", "SKIP"}) EXPECT_TRUE(mgr.update(cache, "IBM.US.1.1", {{"th", "Off"}, {"ssr", "Y"}}));
    ASSERT_EQ(plain->changes.size(), 2u);
    EXPECT_EQ(plain->changes[1].changed, (std::set<std::string>{"ssr", "th"}));
    ASSERT_EQ(skipping->changes.size(), 2u);
    EXPECT_EQ(skipping->changes[1].changed, std::set<std::string>{"ssr"});
}

TEST_F(FilterManagerTest, SubscribeRefusals)
{
    QVScopedLogCapture log(QVLog::Error);
    const SubPtr sub = makeSub("s1");
    EXPECT_FALSE(mgr.subscribe("OTHER", "IBM.US.1.1", sub));
    EXPECT_FALSE(mgr.subscribe("USEQ", "", sub));
    EXPECT_FALSE(mgr.subscribe("USEQ", "IBM.US.1.1", SubPtr()));
    EXPECT_TRUE(mgr.subscribe("USEQ", "IBM.US.1.1", sub));
    EXPECT_FALSE(mgr.subscribe("USEQ", "IBM.US.1.1", sub));
    EXPECT_EQ(mgr.subscriptionCount("USEQ", "IBM.US.1.1"), 1u);
    const std::vector<std::string> texts = log.texts();
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0], "Cannot subscribe to {IBM.US.1.1}: no filter cache {OTHER}");
    EXPECT_EQ(texts[3], "Subscription {s1} to {IBM.US.1.1} made twice");
}

TEST_F(FilterManagerTest, UnsubscribedReceivesNothingMore)
{
    const SubPtr a = makeSub("a");
    const SubPtr b = makeSub("b");
    ASSERT_TRUE(mgr.subscribe("USEQ", "IBM.US.1.1", a));
    ASSERT_TRUE(mgr.subscribe("USEQ", "IBM.US.1.1", b));
    EXPECT_TRUE(mgr.unsubscribe("USEQ", "IBM.US.1.1", a));
    EXPECT_FALSE(mgr.unsubscribe("USEQ", "IBM.US.1.1", a));
    EXPECT_FALSE(mgr.unsubscribe("OTHER", "IBM.US.1.1", b));
    EXPECT_TRUE(mgr.update("USEQ", "IBM.US.1.1", {{"th", "On"}}));
    EXPECT_EQ(a->changes.size(), 1u);
    EXPECT_EQ(b->changes.size(), 2u);
}

TEST_F(FilterManagerTest, ASubscriberMayUnsubscribeWhileItIsCalled)
{
    const SubPtr a = makeSub("a");
    const SubPtr b = makeSub("b");
    a->onChange = [&] { mgr.unsubscribe("USEQ", "AAPL.US.1.1", a); };
    ASSERT_TRUE(mgr.subscribe("USEQ", "AAPL.US.1.1", a));
    ASSERT_TRUE(mgr.subscribe("USEQ", "AAPL.US.1.1", b));
    EXPECT_TRUE(mgr.update("USEQ", "AAPL.US.1.1", {{"th", "On"}}));
    EXPECT_TRUE(mgr.update("USEQ", "AAPL.US.1.1", {{"th", "Off"}}));
    EXPECT_EQ(a->changes.size(), 1u);
    EXPECT_EQ(b->changes.size(), 2u);
    a->onChange = nullptr;
}

TEST_F(FilterManagerTest, LoadAtRunTimeReportsEachLine)
{
    const SubPtr sub = makeSub();
    ASSERT_TRUE(mgr.subscribe("USEQ", "X.US.1.1", sub));
    std::string error;
    ASSERT_TRUE(mgr.load("USEQ", writeFile("X.US.1.1 th=On\n# c\n\nX.US.1.1 th=Off uipl=1\n"), error)) << error;
    ASSERT_EQ(sub->changes.size(), 2u);
    EXPECT_EQ(sub->changes[1].changed, (std::set<std::string>{"th", "uipl"}));

    const std::pair<const char*, const char*> bad[] = {
        {"X.US.1.1 th=On\nX.US.1.1 th\n", " line 2: {th} is not name=text"},
        {"th=On\n", " line 1: first word {th=On} is not a key"},
        {"X.US.1.1 =On\n", " line 1: {=On} is not name=text"},
    };
    for (const auto& [text, message] : bad) {
        const std::string path = writeFile(text);
        EXPECT_FALSE(mgr.load("USEQ", path, error)) << text;
        EXPECT_EQ(error, "{" + path + "}" + message);
    }
    EXPECT_EQ(sub->changes.size(), 2u);
    EXPECT_FALSE(mgr.load("OTHER", DataDir + "filter.txt", error));
    EXPECT_EQ(error, "no filter cache {OTHER}");
}

TEST_F(FilterManagerTest, InitializeFromConfiguration)
{
    mgr.reset();
    const auto doc = QVHDOMDocument::parseString(
        "<FilterMgr><Cache name=\"A\"><Option name=\"type\" value=\"QVFStaticCache\"/>"
        "<Option name=\"QVFStaticCache:filePath\">" + DataDir + "filter.txt</Option>"
        "<Option name=\"FilterCache:skipUnchangedAttrs\" value=\"true\"/></Cache>"
        "<Cache name=\"B\"/></FilterMgr>");
    ASSERT_TRUE(doc);
    ASSERT_TRUE(mgr.initialize(doc->getRootElement()));
    EXPECT_TRUE(mgr.cacheMgr().cacheExists("A"));
    EXPECT_TRUE(mgr.cacheMgr().cacheExists("B"));
    EXPECT_FALSE(mgr.cacheMgr().cacheExists("C"));
    Data ibm;
    EXPECT_TRUE(mgr.getData("A", "IBM.US.1.1", ibm));
    EXPECT_FALSE(mgr.getData("B", "IBM.US.1.1", ibm));
    const SubPtr sub = makeSub();
    ASSERT_TRUE(mgr.subscribe("A", "IBM.US.1.1", sub));
    EXPECT_TRUE(mgr.update("A", "IBM.US.1.1", {{"th", "Off"}}));
    EXPECT_EQ(sub->changes.size(), 1u);  // skipped: same text
}

TEST_F(FilterManagerTest, BadConfigurations)
{
    const char* configs[] = {
        "<FilterMgr><Cache name=\"A\"><Option name=\"type\" value=\"FilterCache\"/></Cache></FilterMgr>",
        "<FilterMgr><Cache name=\"A\"><Option name=\"colour\" value=\"red\"/></Cache></FilterMgr>",
        "<FilterMgr><Cache name=\"\"/></FilterMgr>",
        "<FilterMgr><Cache name=\"A\"/><Cache name=\"A\"/></FilterMgr>",
        "<FilterMgr><Cache name=\"A\"><Option name=\"QVFStaticCache:filePath\" value=\"/no/such/file\"/>"
        "</Cache></FilterMgr>",
    };
    for (const char* config : configs) {
        mgr.reset();
        QVScopedLogCapture log(QVLog::Error);
        const auto doc = QVHDOMDocument::parseString(config);
        ASSERT_TRUE(doc) << config;
        EXPECT_FALSE(mgr.initialize(doc->getRootElement())) << config;
        EXPECT_FALSE(log.texts().empty()) << config;
    }
    EXPECT_FALSE(mgr.initialize(QVHDOMElementPtr()));
    EXPECT_EQ(Manager::className(), "FilterMgr");
}

TEST_F(FilterManagerTest, ConnectionStatusReachesTheDispatchersThatAsked)
{
    using DispatcherPtr = kre::app::core::EventDispatcherPtr;
    auto* first = new RecordingDispatcher;
    auto* second = new RecordingDispatcher;
    const DispatcherPtr a(first, QVExplicitInit());
    const DispatcherPtr b(second, QVExplicitInit());
    EXPECT_TRUE(mgr.subscribeConnStatus(a));
    EXPECT_FALSE(mgr.subscribeConnStatus(a));
    EXPECT_FALSE(mgr.subscribeConnStatus(DispatcherPtr()));
    EXPECT_TRUE(mgr.subscribeConnStatus(b));
    mgr.setConnectionStatus("filter_USEQ_primary", false);
    EXPECT_TRUE(mgr.unsubscribeConnStatus(b));
    EXPECT_FALSE(mgr.unsubscribeConnStatus(b));
    mgr.setConnectionStatus("filter_USEQ_primary", true);

    ASSERT_EQ(first->events.size(), 2u);
    ASSERT_EQ(second->events.size(), 1u);
    EXPECT_NE(first->events[0].get(), second->events[0].get());
    const auto& down = dynamic_cast<const ConnStatusEvent&>(*first->events[0]);
    EXPECT_EQ(down.connName(), "filter_USEQ_primary");
    EXPECT_FALSE(down.isUp());
    EXPECT_TRUE(dynamic_cast<const ConnStatusEvent&>(*first->events[1]).isUp());
    EXPECT_EQ(down.type().asString(), "FilterConnStatusEvent");
    EXPECT_EQ(ConnStatusEvent::eventType().value(), down.type().value());
}

TEST(FilterDataEventTest, CarriesKeyDataChangesAndContext)
{
    Data data;
    data.set("th", "On");
    Attributes changed;
    changed.insert("th");
    int row = 0;
    const DataEvent event("IBM.US.1.1", data, changed, &row);
    EXPECT_EQ(event.key(), "IBM.US.1.1");
    EXPECT_EQ(event.latestData("th"), "On");
    EXPECT_EQ(event.latestData("ssr"), "");
    EXPECT_EQ(event.misc(), &row);
    EXPECT_EQ(names(event.changedAttributes()), std::set<std::string>{"th"});
    EXPECT_EQ(event.type().asString(), "FilterDataEvent");
    EXPECT_EQ(event.data().toString(Attributes()), "th=On ");
}
