#include <kre/zarnEngine/endpointOM/HandlerConfig.h>

#include <toolkit/QVLog.h>
#include <toolkit/QVXml.h>

#include <gtest/gtest.h>

#include <string>

using namespace kre::pool::OM;

namespace {

QVHDOMElementPtr rootOf(const std::string& xml)
{
    const QVHDOMDocumentPtr doc = QVHDOMDocument::parseString(xml);
    return doc ? doc->getRootElement() : QVHDOMElementPtr();
}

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
