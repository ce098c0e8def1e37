#include "MDTestSupport.h"

#include <kre/kreAppMD/md/Manager.h>
#include <kre/kreApp/core/AdminEvent.h>
#include <kre/kreApp/core/ShutdownException.h>
#include <kre/kreApp/core/test/ResourceTestSupport.h>
#include <toolkit/QVLog.h>

#include <gtest/gtest.h>

using kre::app::core::App;
using kre::app::core::Component;
using kre::app::core::ResourceMgr;
using kre::app::core::ResourceMgrTestAccess;
using kre::md::Manager;

namespace {

QVHDOMElementPtr element(const std::string& text) { return QVHDOMDocument::parseString(text)->getRootElement(); }

TEST(MarketDataMgrResource, WithoutItsBlockTheFirstUseFails)
{
    // Before any successful use: a failed first use is tried again by the next.
    App::leaveStaticInit();
    ASSERT_TRUE(ResourceMgrTestAccess::initializeMgr(element("<Resources/>")));
    QVScopedLogCapture capture;
    EXPECT_THROW(Manager::instance(), kre::app::core::ShutdownException);
    ASSERT_EQ(capture.size(), 1u);
    EXPECT_EQ(capture.texts()[0].rfind("Failed to initialize resource MarketDataMgr: empty config but resource does "
                                      "not support zeroconf",
                                      0),
              0u);
}

TEST(MarketDataMgrResource, FirstUseAfterLoadReadsItsBlock)
{
    const Manager& atLoad = kre::md::registrar;
    EXPECT_EQ(Manager::type().asString(), "MarketDataMgr");
    EXPECT_EQ(atLoad.status(), Component::Uninitialized) << "not initialised during static initialisation";
    EXPECT_EQ(ResourceMgrTestAccess::lookupResource(Manager::type()), &atLoad);
    EXPECT_TRUE(atLoad.canHandleEvent(kre::app::core::AdminEvent::eventType()));
    EXPECT_FALSE(atLoad.isSupported(Component::Zeroconfig));

    App::leaveStaticInit();
    ASSERT_TRUE(ResourceMgrTestAccess::initializeMgr(element(
        "<Resources><MarketDataMgr><ConfigFile>md.xml</ConfigFile><ConfigKey>US</ConfigKey></MarketDataMgr></Resources>")));
    QVScopedLogCapture capture;
    Manager& m = Manager::instance();
    EXPECT_EQ(&m, &atLoad);
    EXPECT_TRUE(capture.texts().empty()) << "no Warning: it has a block";
    EXPECT_EQ(m.status(), Component::Configured);
    EXPECT_EQ(m.config()->getName(), "MarketDataMgr");
    EXPECT_EQ(m.configFile(), "md.xml");
    EXPECT_EQ(m.configKey(), "US");
    EXPECT_TRUE(m.reload(nullptr));
    EXPECT_EQ(m.statusAdmin("status", {}), "statusAdmin not implemented");
}

TEST(MarketDataMgrResource, ConfigurationTexts)
{
    struct Case {
        const char* block;
        bool ok;
        const char* error;
    };
    const Case cases[] = {
        {"<MarketDataMgr><ConfigFile>f</ConfigFile><ConfigKey>k</ConfigKey></MarketDataMgr>", true, nullptr},
        {"<MarketDataMgr><ConfigKey>k</ConfigKey></MarketDataMgr>", false, "Missing 'configFile' in configuration"},
        {"<MarketDataMgr><ConfigFile></ConfigFile><ConfigKey>k</ConfigKey></MarketDataMgr>", false,
         "Missing 'configFile' in configuration"},
        {"<MarketDataMgr><ConfigFile>f</ConfigFile></MarketDataMgr>", false, "Missing 'configKey' in configuration"},
    };
    // Called as the resource manager would, without going through it.
    Manager& m = const_cast<Manager&>(kre::md::registrar);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block);
        QVScopedLogCapture capture;
        EXPECT_EQ(m.initialize(element(c.block)), c.ok);
        if (c.error) {
            ASSERT_EQ(capture.size(), 1u);
            EXPECT_EQ(capture.records()[0].priority, QVLog::Error);
            EXPECT_EQ(capture.texts()[0], c.error);
        } else {
            EXPECT_EQ(capture.size(), 0u);
        }
    }
}

} // namespace

namespace {

TEST(MarketDataMgrResource, StartLoadsTheQuotesOfItsKey)
{
    const std::string file = mdtest::quotesFile();
    struct Case {
        std::string file;
        const char* key;
        bool ok;
        std::string error;
    };
    const Case cases[] = {
        {file, "EU", false,
         "Unable to load market data from '" + file + "' for key 'EU'. Return Code: 6, Reason: no section [EU] in '" +
             file + "'"},
        {file + ".none", "US", false,
         "Unable to load market data from '" + file + ".none' for key 'US'. Return Code: 4, Reason: cannot open '" +
             file + ".none'"},
        {file, "US", true, ""},
    };
    Manager& m = const_cast<Manager&>(kre::md::registrar);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + " " + c.key);
        ASSERT_TRUE(m.initialize(element("<MarketDataMgr><ConfigFile>" + c.file + "</ConfigFile><ConfigKey>" + c.key +
                                         "</ConfigKey></MarketDataMgr>")));
        QVScopedLogCapture capture(QVLog::Warning);
        EXPECT_EQ(m.start(), c.ok);
        if (c.ok) {
            EXPECT_TRUE(capture.texts().empty());
        } else {
            ASSERT_EQ(capture.size(), 1u);
            EXPECT_EQ(capture.records()[0].priority, QVLog::Error);
            EXPECT_EQ(capture.texts()[0], c.error);
        }
    }
    EXPECT_EQ(m.status(), Component::Started);

    // The loaded quote reaches a new subscription at once.
    kre::app::core::Event::enableDispatch();
    mdtest::Handler h("md.start");
    mdtest::Row row{"IBM", {}};
    kre::md::ConflatedDataSubscription sub(h.dispatcher, &row);
    ASSERT_TRUE(m.subscribe(RWCString("IBM"), RWCString("N"), row.md, sub));
    m.getMDI().drain();
    h.queue().runAll();
    ASSERT_EQ(h.snapped.size(), 1u);
    EXPECT_EQ(h.snapped[0].ask, 10125);
    EXPECT_EQ(h.snapped[0].bid, 10120);
    EXPECT_TRUE(m.unsubscribe(sub));
}

} // namespace
