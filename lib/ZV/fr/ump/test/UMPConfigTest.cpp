#include <ZV/fr/ump/UMPConfigMgr.h>

#include <app/base/ProcAlert.h>
#include <toolkit/QVLog.h>
#include <toolkit/QVXml.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using kre::router::vumo::UMPConfigMgr;
using kre::router::vumo::UMPLBMOptions;

QVHDOMElementPtr element(const std::string& xml)
{
    QVHDOMDocumentPtr doc = QVHDOMDocument::parseString(xml);
    EXPECT_TRUE(doc) << xml;
    return doc ? doc->getRootElement() : QVHDOMElementPtr();
}

std::vector<std::string> textsAt(const QVScopedLogCapture& log, QVLog::Priority priority)
{
    std::vector<std::string> out;
    for (const QVLogRecord& r : log.records())
        if (r.priority == priority) out.push_back(r.text);
    return out;
}

TEST(UMPLBMOptions, OrderedPairsWithAndWithoutOverwrite)
{
    UMPLBMOptions o;
    o.insert("a", "1", false);
    o.insert("b", "2", false);
    o.insert("a", "3", false);  // kept as a second pair
    RWCString v("untouched");
    EXPECT_FALSE(o.get("A", v));
    EXPECT_EQ(v, "untouched");
    ASSERT_TRUE(o.get("a", v));
    EXPECT_EQ(v, "1") << "the first pair of the name";
    EXPECT_EQ(o.size(), 3u);

    UMPLBMOptions copy(o);
    copy.insert("a", "4", true);  // the first takes it, the later one goes
    copy.insert("c", "5", true);
    const std::vector<UMPLBMOptions::Option> expected{{"a", "4"}, {"b", "2"}, {"c", "5"}};
    EXPECT_EQ(std::vector<UMPLBMOptions::Option>(copy.begin(), copy.end()), expected);
    EXPECT_EQ(o.size(), 3u) << "the copy is its own list";

    QVScopedLogCapture log;
    o.dumpOptions("ctx1");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.records()[0].priority, QVLog::Debug);
    EXPECT_EQ(log.texts()[0], "options of ctx1\n===============\n\ta : 1\n\tb : 2\n\ta : 3");
}

const char* const fullConfig = R"(<UMPConfig product="zarnEngine" defaultEncoding="ASCII" autoConverting="true">
  <Admin address="host1:7070"/>
  <Domain name="east" prefix="zv.east">
    <StoreCollection name="pair"><Store name="s1"/><Store name="s2"/></StoreCollection>
    <StoreCollection name="one"><Store name="s3"/></StoreCollection>
  </Domain>
  <Domain name="west" prefix="zv.west">
    <StoreCollection name="pair"><Store name="w2"/><Store name="w1"/></StoreCollection>
  </Domain>
  <Context id="ctx1" domain="east">
    <Option name="operational_mode" value="sequential"/>
    <Source topic="prod/us/oms/1/zarn/RSP/b7" storeCollection="pair">
      <Option name="late_join" value="1"/>
      <Option name="late_join" value="0"/>
      <Rule>return true</Rule>
    </Source>
    <Receiver topic="prod/us/zarn/1/oms/REQ/b7" enrich="true">
      <Rule>r</Rule>
      <ReplyTopic name="prod/us/oms/1/zarn/RSP/b7"/>
      <ReplyTopic name="prod/us/oms/2/zarn/RSP/b7"/>
    </Receiver>
  </Context>
  <Context id="ctx2" domain="west" transport="nats">
    <Receiver pattern="prod/us/zarn/1/oms/REQ/.*">
      <Option name="a" value="1"/>
      <WildcardOption name="pattern_type" value="pcre"/>
    </Receiver>
  </Context>
</UMPConfig>)";

TEST(UMPConfigMgr, InitializeReadsTheBusBlock)
{
    UMPConfigMgr m;
    QVScopedLogCapture log;
    ASSERT_TRUE(m.initialize(element(fullConfig)));
    EXPECT_TRUE(textsAt(log, QVLog::Error).empty());
    EXPECT_TRUE(m.isInitialized());
    EXPECT_EQ(m.product(), "zarnEngine");
    EXPECT_EQ(m.defaultEncoding(), 0);
    EXPECT_TRUE(m.autoConverting());
    EXPECT_EQ(m.uniqueAdminAddr(), "host1:7070");

    // Store collections belong to their domain.
    UMPConfigMgr::StoreList stores;
    ASSERT_NE(m.getDomain("east"), nullptr);
    EXPECT_EQ(m.getDomain("east")->_prefix, "zv.east");
    ASSERT_TRUE(m.getDomain("east")->getStoreCollection("pair", stores));
    EXPECT_EQ(stores, (UMPConfigMgr::StoreList{"s1", "s2"}));
    ASSERT_TRUE(m.getDomain("west")->getStoreCollection("pair", stores));
    EXPECT_EQ(stores, (UMPConfigMgr::StoreList{"w2", "w1"}));
    EXPECT_FALSE(m.getDomain("west")->getStoreCollection("one", stores));
    EXPECT_EQ(stores, (UMPConfigMgr::StoreList{"w2", "w1"})) << "untouched";
    EXPECT_EQ(m.getDomain("north"), nullptr);

    const auto& contexts = m.contextDefs();
    ASSERT_EQ(contexts.size(), 2u);
    EXPECT_EQ(contexts[0].id, "ctx1");
    EXPECT_EQ(contexts[0].domain, "east");
    EXPECT_EQ(contexts[0].transport, "inproc");
    EXPECT_EQ(contexts[1].transport, "nats");
    ASSERT_EQ(contexts[0].sources.size(), 1u);
    const auto& src = contexts[0].sources[0];
    EXPECT_EQ(src.storeCollection, "pair");
    EXPECT_EQ(src.rule, "return true");
    EXPECT_EQ(src.options.size(), 2u) << "pairs are kept as given";
    RWCString v;
    ASSERT_TRUE(contexts[0].options.get("operational_mode", v));
    EXPECT_EQ(v, "sequential");
    ASSERT_EQ(contexts[0].receivers.size(), 1u);
    EXPECT_FALSE(contexts[0].receivers[0].wildcard);
    EXPECT_TRUE(contexts[0].receivers[0].enrich);
    const auto& wc = contexts[1].receivers.at(0);
    EXPECT_TRUE(wc.wildcard);
    EXPECT_EQ(wc.topic, "prod/us/zarn/1/oms/REQ/.*");
    ASSERT_TRUE(wc.wildcardOptions.get("pattern_type", v));
    EXPECT_EQ(v, "pcre");

    EXPECT_TRUE(m.getReplyTopics("prod/us/zarn/1/oms/REQ/b7", stores));
    EXPECT_EQ(stores, (UMPConfigMgr::StoreList{"prod/us/oms/1/zarn/RSP/b7", "prod/us/oms/2/zarn/RSP/b7"}));
    EXPECT_TRUE(m.getReplyTopics("prod/us/zarn/1/oms/REQ/.*", stores));
    EXPECT_TRUE(stores.empty());
    EXPECT_FALSE(m.getReplyTopics("prod/us/oms/1/zarn/RSP/b7", stores)) << "a source, not a receiver";

    // Read once: a second block changes nothing.
    log.clear();
    EXPECT_FALSE(m.initialize(element(R"(<UMPConfig product="other"/>)")));
    EXPECT_EQ(m.product(), "zarnEngine");
    EXPECT_EQ(log.texts(), std::vector<std::string>{"The bus configuration is already initialized"});
}

// A request may be answered only on a reply topic that the receiver of its
// own topic lists; a topic without a receiver of its own is judged by the
// wildcard receivers whose pattern matches it whole.
TEST(UMPConfigMgr, ReplyTopicsTiedToTheirRequestTopics)
{
    UMPConfigMgr m;
    ASSERT_TRUE(m.initialize(element(R"(<UMPConfig>
  <Domain name="d"/>
  <Context id="c" domain="d">
    <Receiver topic="req.a"><ReplyTopic name="rsp.a"/><ReplyTopic name="rsp.shared"/></Receiver>
    <Receiver topic="req.none"/>
    <Receiver pattern="req\.w\.[0-9]+"><ReplyTopic name="rsp.w"/></Receiver>
    <Receiver pattern="req\..*"><ReplyTopic name="rsp.any"/></Receiver>
  </Context>
</UMPConfig>)")));
    const struct {
        const char* request;
        const char* reply;
        bool tied;
    } cases[] = {
        {"req.a", "rsp.a", true},      {"req.a", "rsp.shared", true}, {"req.a", "rsp.b", false},
        {"req.a", "rsp.any", false},   {"req.a", "RSP.A", false},     {"req.a", "rsp.a ", false},
        {"req.a", "", false},          {"req.none", "rsp.a", false},  {"req.none", "rsp.any", false},
        {"req.w.7", "rsp.w", true},    {"req.w.7", "rsp.any", true},  {"req.w.x", "rsp.w", false},
        {"req.w.x", "rsp.any", true},  {"xreq.w.7", "rsp.w", false},  {"other", "rsp.a", false},
        {"rsp.a", "rsp.a", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m.tiesReplyTopic(c.request, c.reply), c.tied) << c.request << " -> " << c.reply;
}

// A NATS context's subjects start with its domain's prefix unless its own
// options name one; other transports take no such option.
TEST(UMPConfigMgr, NatsContextsTakeTheirDomainsSubjectPrefix)
{
    UMPConfigMgr m;
    ASSERT_TRUE(m.initialize(element(R"(<UMPConfig>
  <Domain name="east" prefix="zv.east"/>
  <Domain name="bare"/>
  <Context id="nats" domain="east" transport="nats"><Option name="nats_url" value="nats://127.0.0.1:1"/></Context>
  <Context id="own" domain="east" transport="nats"><Option name="nats_subject_prefix" value="mine"/></Context>
  <Context id="inproc" domain="east"/>
  <Context id="noPrefix" domain="bare" transport="nats"/>
</UMPConfig>)")));
    using Options = std::vector<UMPLBMOptions::Option>;
    const Options expected[] = {
        {{"nats_url", "nats://127.0.0.1:1"}, {"nats_subject_prefix", "zv.east"}},
        {{"nats_subject_prefix", "mine"}},
        {},
        {},
    };
    const auto& contexts = m.contextDefs();
    ASSERT_EQ(contexts.size(), 4u);
    for (size_t i = 0; i < contexts.size(); ++i)
        EXPECT_EQ(Options(contexts[i].options.begin(), contexts[i].options.end()), expected[i]) << contexts[i].id;
}

TEST(UMPConfigMgr, DefaultEncodingAndConversion)
{
    const struct {
        const char* attributes;
        int encoding;
        bool autoConverting;
    } cases[] = {
        {R"(defaultEncoding="ASCII")", 0, false},
        {R"(defaultEncoding="Binary")", 1, false},
        {R"(defaultEncoding="ascii")", 1, false},
        {R"(defaultEncoding="")", 1, false},
        {R"(autoConverting="true")", 1, true},
        {"", 1, false},
    };
    for (const auto& c : cases) {
        UMPConfigMgr m;
        ASSERT_TRUE(m.initialize(element(std::string("<UMPConfig ") + c.attributes + "/>"))) << c.attributes;
        EXPECT_EQ(m.defaultEncoding(), c.encoding) << c.attributes;
        EXPECT_EQ(m.autoConverting(), c.autoConverting) << c.attributes;
        EXPECT_FALSE(m.uniqueAdminAddr().isNull()) << "host and process by default";
    }
}

TEST(UMPConfigMgr, RefusesAFaultyBlockAndTakesNothingOver)
{
    const struct {
        const char* xml;
        const char* error;
    } cases[] = {
        {R"(<UMPConfig autoConverting="maybe"/>)", "UMPConfig/@autoConverting is not true or false: \"maybe\""},
        {R"(<UMPConfig><Admin/></UMPConfig>)", "Admin needs an address"},
        {R"(<UMPConfig><Domain name="d"/><Domain name="d"/></UMPConfig>)", "domain d is declared twice"},
        {R"(<UMPConfig><Domain name="d"><StoreCollection name="c"/></Domain></UMPConfig>)",
         "a StoreCollection of domain d needs a name and stores"},
        {R"(<UMPConfig><Context id="c" domain="none"/></UMPConfig>)", "context c names an unknown domain: \"none\""},
        {R"(<UMPConfig><Domain name="d"/><Context id="c" domain="d"/><Context id="c" domain="d"/></UMPConfig>)",
         "a Context needs an id of its own: \"c\""},
        {R"(<UMPConfig><Domain name="d"/><Context id="c" domain="d"><Source topic="t" storeCollection="x"/></Context></UMPConfig>)",
         "source t names a store collection that domain d does not have: \"x\""},
        {R"(<UMPConfig><Domain name="d"/><Context id="c" domain="d"><Receiver topic="t"/><Source topic="t"/></Context>
              <Context id="e" domain="d"><Receiver topic="t"/></Context></UMPConfig>)",
         "a Receiver of context e needs a topic or a pattern of its own: \"t\""},
        {R"(<UMPConfig><Domain name="d"/><Context id="c" domain="d"><Source topic="t"/><Source topic="t"/></Context></UMPConfig>)",
         "a Source of context c needs a topic of its own: \"t\""},
        {R"(<UMPConfig><Domain name="d"/><Context id="c" domain="d"><Source topic="t"><Option name="x"/></Source></Context></UMPConfig>)",
         "Option of Source needs a name and a value"},
        {R"(<UMPConfig><Domain name="d"/><Context id="c" domain="d"><Receiver topic="t"><WildcardOption name="a" value="b"/></Receiver></Context></UMPConfig>)",
         "receiver t has wildcard options but no pattern"},
        {R"(<UMPConfig><AccessControl><Publish><Allow topic="("/></Publish></AccessControl></UMPConfig>)",
         "Publish entry is not a valid pattern: \"(\""},
        {R"(<UMPConfig><AccessControl><Publish><Allow topic="t" wildcard="true"/></Publish></AccessControl></UMPConfig>)",
         "wildcard entries belong to Subscribe lists: \"t\""},
        {R"(<UMPConfig><AccessControl><Subscribe><Permit topic="t"/></Subscribe></AccessControl></UMPConfig>)",
         "Subscribe lists hold Allow and Deny entries with a topic"},
    };
    for (const auto& c : cases) {
        UMPConfigMgr m;
        QVScopedLogCapture log;
        EXPECT_FALSE(m.initialize(element(c.xml))) << c.xml;
        EXPECT_FALSE(m.isInitialized());
        EXPECT_TRUE(m.contextDefs().empty());
        EXPECT_EQ(textsAt(log, QVLog::Error), std::vector<std::string>{std::string("Invalid bus configuration: ") + c.error});
    }
    UMPConfigMgr m;
    EXPECT_FALSE(m.initialize(QVHDOMElementPtr()));
}

TEST(UMPConfigMgr, AccessLists)
{
    UMPConfigMgr m;
    ASSERT_TRUE(m.initialize(element(R"(<UMPConfig product="zarn">
      <AccessControl>
        <Publish product="zarn">
          <Allow topic="rsp/.*"/>
          <Deny topic="rsp/secret/.*"/>
        </Publish>
        <Publish product="*">
          <Allow topic="status/.*"/>
          <Deny topic="rsp/blocked"/>
        </Publish>
        <Publish product="other">
          <Allow topic=".*"/>
        </Publish>
        <Subscribe product="*">
          <Allow topic="req/[0-9]+"/>
          <Allow topic="req/\.\*" wildcard="true"/>
        </Subscribe>
      </AccessControl>
    </UMPConfig>)")));
    const struct {
        const char* topic;
        bool publish;
    } publishes[] = {
        {"rsp/b7", true},
        {"rsp/secret/b7", false},   // a deny entry of the product
        {"rsp/blocked", false},     // a deny entry under "*" refuses what the product allows
        {"status/up", true},        // allowed under "*"
        {"other/b7", false},        // no entry matches; the other product's do not count
        {"xrsp/b7", false},         // an entry matches the whole topic only
    };
    for (const auto& c : publishes) EXPECT_EQ(m.checkPublishingAllowed(c.topic), c.publish) << c.topic;

    const struct {
        const char* topic;
        bool wildcard;
        bool subscribe;
    } subscriptions[] = {
        {"req/12", false, true},
        {"req/x", false, false},
        {"req/.*", true, true},    // the pattern text, against the wildcard entries
        {"req/[0-9]+", true, false},  // a single-topic entry does not cover a pattern
        {"req/12", true, false},
        {"rsp/b7", false, false},  // the publishing list does not count here
    };
    for (const auto& c : subscriptions)
        EXPECT_EQ(m.checkSubscriptionAllowed(c.topic, c.wildcard), c.subscribe) << c.topic << " " << c.wildcard;
}

TEST(UMPConfigMgr, WithoutAccessListsEveryTopicPassesWithAWarning)
{
    const struct {
        const char* acl;
        std::vector<std::string> warnings;
        bool publish;
        bool subscribe;
    } cases[] = {
        {"",
         {"No publishing access list is in force: every topic may be published",
          "No subscription access list is in force: every topic may be subscribed to"},
         true,
         true},
        {R"(<AccessControl><Publish product="*"/></AccessControl>)",  // an empty list is no list
         {"No publishing access list is in force: every topic may be published",
          "No subscription access list is in force: every topic may be subscribed to"},
         true,
         true},
        {R"(<AccessControl><Subscribe product="other"><Allow topic=".*"/></Subscribe></AccessControl>)",
         {"No publishing access list is in force: every topic may be published"},
         true,
         false},  // a list is in force, with nothing for this product
    };
    for (const auto& c : cases) {
        UMPConfigMgr m;
        QVScopedLogCapture log;
        ASSERT_TRUE(m.initialize(element(std::string(R"(<UMPConfig product="zarn">)") + c.acl + "</UMPConfig>")));
        EXPECT_EQ(textsAt(log, QVLog::Warning), c.warnings) << c.acl;
        EXPECT_EQ(m.checkPublishingAllowed("any/topic"), c.publish) << c.acl;
        EXPECT_EQ(m.checkSubscriptionAllowed("any/.*", true), c.subscribe) << c.acl;
        EXPECT_EQ(m.checkSubscriptionAllowed("any/topic", false), c.subscribe) << c.acl;
    }
}

// Connection statuses, under a clock of the test's own.
class ConnStatusTest : public testing::Test {
protected:
    void SetUp() override
    {
        kre::app::proc::Manager::instance().reset();
        m.setConnStatusClock([this] { return std::chrono::steady_clock::time_point(now); });
    }
    std::vector<kre::app::proc::Manager::Record> alerts() const
    {
        return kre::app::proc::Manager::instance().records("UMPRcv~conn~DuplicateSubscriber");
    }

    // Held by pointer: the registry's locks may throw from their destructors.
    std::unique_ptr<UMPConfigMgr> mgr = std::make_unique<UMPConfigMgr>();
    UMPConfigMgr& m = *mgr;
    std::chrono::steady_clock::duration now{std::chrono::hours(1)};
    QVScopedLogCapture log;
};

TEST_F(ConnStatusTest, FirstLocationIsBoundToItsSource)
{
    EXPECT_EQ(m.PrimarySubscriberProc("conn"), "");
    EXPECT_TRUE(m.checkConnStatusEvent("conn", "hostA:1", "srcA"));
    EXPECT_TRUE(m.checkConnStatusEvent("conn", "hostA:1", "srcA"));   // the same again
    EXPECT_TRUE(m.checkConnStatusEvent("conn", "hostA:1", "srcA2"));  // another source of that place
    EXPECT_EQ(m.PrimarySubscriberProc("conn"), "hostA:1");
    EXPECT_EQ(m.PrimarySubscriberProc("conn2"), "");
    EXPECT_TRUE(log.texts().empty());
    EXPECT_TRUE(alerts().empty());

    // A spoofed report is refused while the bound source reports.
    EXPECT_FALSE(m.checkConnStatusEvent("conn", "evil:6", "srcE"));
    EXPECT_FALSE(m.checkConnStatusEvent("conn", "hostB:2", "srcA"))
        << "nor does the bound source move the place before it is released";
    EXPECT_EQ(m.PrimarySubscriberProc("conn"), "hostA:1");
    const std::vector<std::string> errors = textsAt(log, QVLog::Error);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0],
              "Duplicate subscriber for conn: location evil:6 from source srcE refused, hostA:1 from source srcA is "
              "recorded");
    const auto a = alerts();
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].severity, kre::app::proc::Message::Major);
    EXPECT_EQ(a[0].componentName, "ZuvEvozor");
    EXPECT_EQ(a[0].description, errors[0]);
    EXPECT_EQ(a[0].sensorType, 0);
}

TEST_F(ConnStatusTest, ANewLocationOnceTheBoundSourceIsReleased)
{
    using std::chrono::seconds;
    const struct {
        const char* name;
        std::function<void(UMPConfigMgr&, std::chrono::steady_clock::duration&)> release;
        const char* why;
    } cases[] = {
        {"session ended", [](UMPConfigMgr& mgr, auto&) { mgr.sourceSessionEnded("srcA"); },
         "its source ended its session"},
        {"silent for the expiry", [](UMPConfigMgr&, auto& t) { t += seconds(60); }, "its source stopped reporting"},
        {"reset", [](UMPConfigMgr& mgr, auto&) { EXPECT_TRUE(mgr.resetConnStatusEntry("conn")); },
         "an administrator reset it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UMPConfigMgr mgr;
        mgr.setConnStatusClock([this] { return std::chrono::steady_clock::time_point(now); });
        ASSERT_TRUE(mgr.checkConnStatusEvent("conn", "hostA:1", "srcA"));
        mgr.sourceSessionEnded("srcOther");  // another source's end changes nothing
        EXPECT_FALSE(mgr.checkConnStatusEvent("conn", "hostB:2", "srcB"));
        log.clear();
        c.release(mgr, now);
        EXPECT_TRUE(mgr.checkConnStatusEvent("conn", "hostB:2", "srcB"));
        EXPECT_EQ(mgr.PrimarySubscriberProc("conn"), "hostB:2");
        EXPECT_EQ(textsAt(log, QVLog::Warning),
                  std::vector<std::string>{std::string("Primary subscriber of conn moves from hostA:1 (source srcA) "
                                                       "to hostB:2 (source srcB): ") +
                                           c.why});
        // Now bound to the new source: the old one is refused in turn.
        EXPECT_FALSE(mgr.checkConnStatusEvent("conn", "hostA:1", "srcA"));
    }
    EXPECT_FALSE(m.resetConnStatusEntry("unknown"));
}

TEST_F(ConnStatusTest, ALiveSourceKeepsItsRecordFresh)
{
    using std::chrono::seconds;
    ASSERT_TRUE(m.checkConnStatusEvent("conn", "hostA:1", "srcA"));
    for (int i = 0; i < 5; ++i) {
        now += seconds(50);
        EXPECT_FALSE(m.checkConnStatusEvent("conn", "evil:6", "srcE")) << "refused reports refresh nothing";
        EXPECT_TRUE(m.checkConnStatusEvent("conn", "hostA:1", "srcA"));
    }
    now += seconds(59);
    EXPECT_FALSE(m.checkConnStatusEvent("conn", "evil:6", "srcE"));
    m.setConnStatusExpiry(seconds(10));
    EXPECT_TRUE(m.checkConnStatusEvent("conn", "evil:6", "srcE")) << "the expiry is the caller's";
}

TEST(UMPConfigMgr, ResetByAnAdministrator)
{
    struct Table : kre::app::core::AdminMgr {
        void addAdminCommand(const RWCString& name, const QVNetAdminFunctor& f, const RWCString&,
                             const RWCString&) override
        {
            this->name = name;
            functor = f;
        }
        bool hasAdminCommand(const RWCString& n) const override { return n == name; }
        RWCString name;
        QVNetAdminFunctor functor;
    };
    UMPConfigMgr m;
    auto* table = new Table;
    const kre::app::core::AdminMgrPtr admin(table, QVExplicitInit());
    m.registerAdminCommands(admin);
    ASSERT_TRUE(admin->hasAdminCommand("ump_reset_subscriber"));
    EXPECT_EQ(table->functor("ump_reset_subscriber", {"conn"}), "no primary subscriber is recorded for conn");
    ASSERT_TRUE(m.checkConnStatusEvent("conn", "hostA:1", "srcA"));
    EXPECT_EQ(table->functor("ump_reset_subscriber", {}), "usage: ump_reset_subscriber <connection>");
    EXPECT_FALSE(m.checkConnStatusEvent("conn", "hostB:2", "srcB"));
    EXPECT_EQ(table->functor("ump_reset_subscriber", {"conn"}), "the next report of conn sets its primary subscriber");
    EXPECT_TRUE(m.checkConnStatusEvent("conn", "hostB:2", "srcB"));
}

TEST(UMPConfigMgr, LogModeManagerForTheLinesToCome)
{
    UMPConfigMgr m;
    EXPECT_FALSE(m.logModeMgr());
    const kre::app::core::LogModeMgr::Ptr mgr(new kre::app::core::LogModeMgr, QVExplicitInit());
    m.setLogModeMgr(mgr);
    EXPECT_EQ(m.logModeMgr().get(), mgr.get());
}

}

#include <fixrtr/UMPMonitoring.h>

namespace {

TEST(UMPConfigMgr, MonitorsASourceUnderTheAdministrationAddress)
{
    UMPConfigMgr m;
    ASSERT_TRUE(m.initialize(element(R"(<UMPConfig><Admin address="host1:7070"/></UMPConfig>)")));
    using kre::router::vumo::UMPMonitoring;
    // The monitoring register keeps handles only; it never uses them.
    alignas(16) static char handle[16];
    lbm_src_t* src = reinterpret_cast<lbm_src_t*>(handle);

    QVScopedLogCapture log;
    EXPECT_TRUE(m.monitorSrc("prod/us/oms/1/zarn/RSP/b7", src, 5));
    EXPECT_EQ(log.texts(), std::vector<std::string>{"Turning on monitoring for source: host1:7070:prod/us/oms/1/zarn/RSP/b7"});
    EXPECT_EQ(log.records()[0].priority, QVLog::Info);
    UMPMonitoring::Monitored what;
    ASSERT_TRUE(UMPMonitoring::instance().isMonitored(src, &what));
    EXPECT_EQ(what.name, "host1:7070:prod/us/oms/1/zarn/RSP/b7");
    EXPECT_EQ(what.interval, 5u);
    EXPECT_FALSE(m.monitorSrc("t", nullptr, 0));

    EXPECT_TRUE(UMPMonitoring::instance().unmonitorSource(src));
    EXPECT_FALSE(UMPMonitoring::instance().isMonitored(src));
    EXPECT_TRUE(UMPMonitoring::instance().unmonitorSource(src)) << "a source not monitored is let go as well";
}

}
