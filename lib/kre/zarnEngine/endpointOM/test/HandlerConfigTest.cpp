#include <kre/zarnEngine/endpointOM/HandlerConfig.h>
#include <kre/zarnEngine/endpointOM/test/XmlRoot.h>

#include <toolkit/QVLog.h>
#include <toolkit/QVXml.h>

#include <gtest/gtest.h>

#include <string>

using namespace kre::pool::OM;
using kre::pool::OM::test::rootOf;

namespace {

TEST(HandlerConfig, RecordsByHandlerId)
{
    const QVHDOMElementPtr handlers = rootOf(R"(<Handlers>
      <Handler id="1" application="zarnEngine" version="2.1">
        <Dispatcher><Handlers threadEnvironment="engine"/></Dispatcher>
        <Enricher execBroker="XB" agencyExecBroker="AXB" washAccount="WASH" agencyWashAccount="AWASH"/>
      </Handler>
      <Handler id="2" application="zarnEngine"/>
    </Handlers>)");
    ASSERT_TRUE(handlers);
    HandlerConfigParser::Records records;
    ASSERT_TRUE(HandlerConfigParser::parse(handlers, records));
    ASSERT_EQ(records.size(), 2u);
    const USHandlerConfig& one = records.at(1);
    EXPECT_EQ(one.get<cfg::appData::name>(), "zarnEngine");
    EXPECT_EQ(one.get<cfg::appData::version>(), "2.1");
    EXPECT_EQ(one.get<cfg::threadEnvironment>(), "engine");
    EXPECT_EQ(one.get<cfg::enricher::execBroker>(), "XB");
    EXPECT_EQ(one.get<cfg::enricher::agencyExecBroker>(), "AXB");
    EXPECT_EQ(one.get<cfg::enricher::washAccount>(), "WASH");
    EXPECT_EQ(one.get<cfg::enricher::agencyWashAccount>(), "AWASH");
    // Missing entries are empty: no version, the default dispatcher.
    const USHandlerConfig& two = records.at(2);
    EXPECT_EQ(two.get<cfg::appData::name>(), "zarnEngine");
    EXPECT_EQ(two.get<cfg::appData::version>(), "");
    EXPECT_EQ(two.get<cfg::threadEnvironment>(), "");
    EXPECT_EQ(two.get<cfg::enricher::execBroker>(), "");
}

TEST(HandlerConfig, EveryEntryOfTheRecord)
{
    const QVHDOMElementPtr handlers = rootOf(R"(<Handlers>
      <Handler id="4" application="zarnEngine" version="3.0">
        <Dispatcher><Handlers threadEnvironment="engine"/></Dispatcher>
        <Buckets><Bucket>B2</Bucket><Bucket>B1</Bucket></Buckets>
        <Symbols><Symbol>MSFT.O</Symbol><Symbol>IBM.N</Symbol></Symbols>
        <Capacity activeOrders="100000" memoryAlertThreshold="0.75" newRequests="1000000"
                  poolMsgCount="4096" poolMsgSizeInBytes="2048" poolNonCommonTagCount="65535"/>
        <AppKernel filterCache="eqFilter" marketDataThreadContext="md"/>
        <Topics requestPrefix="prod/us/req" recoverPrefix="prod/us/rec"/>
        <Recovery disableRecovery="true"/>
        <Matcher logMode="LogAllEventsExceptMD"/>
      </Handler>
      <Handler id="5"/>
    </Handlers>)");
    HandlerConfigParser::Records records;
    ASSERT_TRUE(HandlerConfigParser::parse(handlers, records));
    const USHandlerConfig& c = records.at(4);
    EXPECT_EQ(c.get<cfg::buckets>(), (cfg::Buckets{"B1", "B2"}));
    EXPECT_EQ(c.get<cfg::symbols>(), (cfg::SymbolSet{"IBM.N", "MSFT.O"}));
    EXPECT_EQ(c.get<cfg::capacity::activeOrders>(), 100000u);
    EXPECT_DOUBLE_EQ(c.get<cfg::capacity::memoryAlertThreshold>(), 0.75);
    EXPECT_EQ(c.get<cfg::capacity::newRequests>(), 1000000u);
    EXPECT_EQ(c.get<cfg::capacity::poolMsgCount>(), 4096u);
    EXPECT_EQ(c.get<cfg::capacity::poolMsgSizeInBytes>(), 2048u);
    EXPECT_EQ(c.get<cfg::capacity::poolNonCommonTagCount>(), 65535u);
    EXPECT_EQ(c.get<cfg::ak::filterCache>(), "eqFilter");
    EXPECT_EQ(c.get<cfg::ak::marketDataThreadContext>(), "md");
    EXPECT_EQ(c.get<cfg::ti::requestPrefix>(), "prod/us/req");
    EXPECT_EQ(c.get<cfg::ti::recoverPrefix>(), "prod/us/rec");
    EXPECT_TRUE(c.get<cfg::recovery::disableRecovery>());
    EXPECT_TRUE(c.get<cfg::matcher::logMode>() == MatcherLogModeTrait::LogAllEventsExceptMD);

    // The defaults of a Handler that gives nothing.
    const USHandlerConfig& d = records.at(5);
    EXPECT_TRUE(d.get<cfg::buckets>().empty());
    EXPECT_TRUE(d.get<cfg::symbols>().empty());
    EXPECT_EQ(d.get<cfg::capacity::activeOrders>(), 0u);
    EXPECT_EQ(d.get<cfg::capacity::memoryAlertThreshold>(), 0.0);
    EXPECT_EQ(d.get<cfg::capacity::poolNonCommonTagCount>(), 0u);
    EXPECT_EQ(d.get<cfg::ti::requestPrefix>(), "");
    EXPECT_FALSE(d.get<cfg::recovery::disableRecovery>());
    EXPECT_TRUE(d.get<cfg::matcher::logMode>() == MatcherLogModeTrait::LogNoEvents);
}

// Each refused value fails the whole block with one Error naming it.
TEST(HandlerConfig, RefusedValues)
{
    struct Case {
        const char* inner;
        const char* error;
    } cases[] = {
        {R"(<Capacity activeOrders="-1"/>)", "Invalid handler configuration value {-1} at {Capacity/@activeOrders}"},
        {R"(<Capacity newRequests="10k"/>)", "Invalid handler configuration value {10k} at {Capacity/@newRequests}"},
        {R"(<Capacity poolMsgCount=""/>)", "Invalid handler configuration value {} at {Capacity/@poolMsgCount}"},
        {R"(<Capacity poolNonCommonTagCount="65536"/>)",
         "Invalid handler configuration value {65536} at {Capacity/@poolNonCommonTagCount}"},
        {R"(<Capacity memoryAlertThreshold="most"/>)",
         "Invalid handler configuration value {most} at {Capacity/@memoryAlertThreshold}"},
        {R"(<Recovery disableRecovery="yes please"/>)",
         "Invalid handler configuration value {yes please} at {Recovery/@disableRecovery}"},
        {R"(<Matcher logMode="LogSome"/>)", "Invalid handler configuration value {LogSome} at {Matcher/@logMode}"},
        {R"(<Buckets><Bucket>B1</Bucket><Bucket/></Buckets>)",
         "Invalid handler configuration value {} at {Buckets/Bucket}"},
        {R"(<Symbols><Symbol>IBM.N</Symbol><Symbol>IBM.N</Symbol></Symbols>)",
         "Invalid handler configuration value {IBM.N} at {Symbols/Symbol} given twice"},
    };
    for (const Case& c : cases) {
        const std::string xml = std::string(R"(<Handlers><Handler id="1"/><Handler id="2">)") + c.inner +
                                "</Handler></Handlers>";
        HandlerConfigParser::Records records;
        records[9];
        QVScopedLogCapture log;
        EXPECT_FALSE(HandlerConfigParser::parse(rootOf(xml), records)) << c.inner;
        EXPECT_EQ(records.size(), 1u) << c.inner;
        ASSERT_EQ(log.texts().size(), 1u) << c.inner;
        EXPECT_EQ(log.texts()[0], c.error);
        EXPECT_EQ(log.records()[0].priority, QVLog::Error);
    }
}

TEST(HandlerConfig, PathsOfTheHandlerUnit)
{
    EXPECT_EQ(AppVersionPath, "/@version");
    EXPECT_EQ(AppNamePath, "/@application");
    EXPECT_EQ(ThreadEnvironmentPath, "Dispatcher/Handlers/@threadEnvironment");
    USHandlerConfig config;
    config.get<cfg::enricher::washAccount>() = "W";
    EXPECT_EQ(static_cast<const USHandlerConfig&>(config).get<cfg::enricher::washAccount>(), "W");
}

TEST(HandlerConfig, RefusedBlocks)
{
    struct Case {
        const char* xml;
        const char* error;
    } cases[] = {
        {R"(<Handlers><Handler application="a"/></Handlers>)", "Handler configuration without a valid id {}"},
        {R"(<Handlers><Handler id="x1"/></Handlers>)", "Handler configuration without a valid id {x1}"},
        {R"(<Handlers><Handler id="1"/><Handler id=" 1 "/></Handlers>)", "Handler configuration {1} given twice"},
    };
    for (const Case& c : cases) {
        HandlerConfigParser::Records records;
        records[9];
        QVScopedLogCapture log;
        EXPECT_FALSE(HandlerConfigParser::parse(rootOf(c.xml), records)) << c.xml;
        EXPECT_EQ(records.size(), 1u);  // untouched
        ASSERT_EQ(log.texts().size(), 1u);
        EXPECT_EQ(log.texts()[0], c.error);
    }
    HandlerConfigParser::Records records;
    QVScopedLogCapture log;
    EXPECT_FALSE(HandlerConfigParser::parse(QVHDOMElementPtr(), records));
    EXPECT_TRUE(HandlerConfigParser::parse(rootOf("<Handlers/>"), records));
    EXPECT_TRUE(records.empty());
}

} // namespace
