#include <ZV/utility/core/Caster.h>
#include <ZV/utility/core/ConfigReader.h>

#include <toolkit/QVLog.h>
#include <toolkit/QVXml.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kre::utility;

namespace {

const char* const configText = R"(<?xml version="1.0"?>
<!DOCTYPE UMPConfig [
  <!ENTITY interval "30">
  <!ENTITY empty "">
  <!ENTITY word "abc">
]>
<UMPConfig defaultEncoding="utf8" monitoringOpts="" autoConverting="true" onloadStackPerContext="maybe"
           monitoringInterval="12" negative="-1" word="abc" padded=" 7 " huge="4294967296"/>
)";

const std::string castPrefix = "got an exception when casting the config string to its type value, ";
const std::string noEntityPrefix =
    "entity is null, won't fail back to get value from the document's entity, the original requested xpath is ";

// The log line of a refused text: the prefix and the caster's own reason.
template <class T>
std::string castLine(const std::string& text)
{
    try {
        Caster<T>::cast(text);
    } catch (const CasterException& e) {
        return castPrefix + e.getDescription();
    }
    ADD_FAILURE() << "the caster accepted \"" << text << "\"";
    return std::string();
}

class ConfigReaderTest : public testing::Test {
protected:
    void SetUp() override
    {
        doc = QVHDOMDocument::parseString(configText);
        ASSERT_TRUE(doc);
        QVHDOMElementPtr root = doc->getRootElement();
        ASSERT_TRUE(root);
        config = ConfigReader::ConfigPtr(root.get(), QVExplicitInit());
    }

    // Every line at Info, with the position it was logged from.
    std::vector<std::string> logged() const
    {
        std::vector<std::string> texts;
        for (const QVLogRecord& r : capture.records()) {
            EXPECT_EQ(r.priority, QVLog::Info) << r.text;
            EXPECT_FALSE(r.file.empty()) << r.text;
            EXPECT_GT(r.line, 0) << r.text;
            texts.push_back(r.text);
        }
        return texts;
    }

    template <class T>
    struct Case {
        const char* xpath;
        bool ok;
        T expected; // the value after the read; the start value when it fails
        std::vector<std::string> log;
    };

    template <class T>
    void check(const std::vector<Case<T>>& cases, const T& start, const ConfigReader::ConfigPtr& cfg)
    {
        for (const Case<T>& c : cases) {
            SCOPED_TRACE(c.xpath ? c.xpath : "(null xpath)");
            capture.clear();
            T value = start;
            EXPECT_EQ(ConfigReader::get(value, cfg, c.xpath), c.ok);
            EXPECT_EQ(value, c.ok ? c.expected : start);
            EXPECT_EQ(logged(), c.log);
        }
    }

    QVScopedLogCapture capture;
    QVHDOMDocumentPtr doc;
    ConfigReader::ConfigPtr config;
};

TEST_F(ConfigReaderTest, ReadsUnsignedAtXPath)
{
    check<unsigned int>({
                            {"@monitoringInterval", true, 12u, {}},
                            {"@padded", true, 7u, {}},
                            {"@processMemoryLimitPctCheckpoint", false, 0u, {}},
                            {"@negative", false, 0u, {castLine<unsigned int>("-1")}},
                            {"@word", false, 0u, {castLine<unsigned int>("abc")}},
                            {"@huge", false, 0u, {castLine<unsigned int>("4294967296")}},
                            {"@monitoringOpts", false, 0u, {castLine<unsigned int>("")}},
                            {nullptr, false, 0u, {"the input xpath is null"}},
                        },
                        777u, config);
}

TEST_F(ConfigReaderTest, ReadsBoolAtXPath)
{
    for (bool start : {false, true}) {
        SCOPED_TRACE(start);
        check<bool>({
                        {"@autoConverting", true, true, {}},
                        {"@onloadStackPerContext", false, false, {castLine<bool>("maybe")}},
                        {"@absent", false, false, {}},
                    },
                    start, config);
    }
}

TEST_F(ConfigReaderTest, ReadsStringAtXPath)
{
    check<std::string>({
                           {"@defaultEncoding", true, "utf8", {}},
                           {"@monitoringOpts", true, "", {}},
                           {"@absent", false, "", {}},
                           {nullptr, false, "", {"the input xpath is null"}},
                       },
                       "keep", config);
}

TEST_F(ConfigReaderTest, NullConfigIsLoggedForEveryType)
{
    const ConfigReader::ConfigPtr none;
    check<unsigned int>({{"@monitoringInterval", false, 0u, {"the input config is null"}}}, 5u, none);
    check<bool>({{"@autoConverting", false, false, {"the input config is null"}}}, false, none);
    check<std::string>({{"@defaultEncoding", false, "", {"the input config is null"}}}, "keep", none);
}

TEST_F(ConfigReaderTest, FallsBackToDocumentEntity)
{
    const ConfigReader::ConfigPtr none;
    const struct {
        const char* name;
        const ConfigReader::ConfigPtr& cfg;
        const char* xpath;
        const char* entity;
        bool ok;
        unsigned int expected;
        std::vector<std::string> log;
    } cases[] = {
        {"attribute wins", config, "@monitoringInterval", "interval", true, 12u, {}},
        {"entity used", config, "@absent", "interval", true, 30u, {}},
        {"refused attribute, then entity", config, "@word", "interval", true, 30u, {castLine<unsigned int>("abc")}},
        {"no entity name", config, "@monitoringInterval_", nullptr, false, 0u, {noEntityPrefix + "@monitoringInterval_"}},
        {"no xpath, no entity name", config, nullptr, nullptr, false, 0u,
         {"the input xpath is null", noEntityPrefix + "null"}},
        {"undeclared entity", config, "@absent", "nope", false, 0u, {"the document does not have the entity nope"}},
        {"empty entity", config, "@absent", "empty", false, 0u, {"the entity name empty returns nothing"}},
        {"refused entity", config, "@absent", "word", false, 0u, {castLine<unsigned int>("abc")}},
        {"null config", none, "@monitoringInterval", "interval", false, 0u,
         {"the input config is null", "the input element is null"}},
        {"null config, no entity name", none, "@monitoringInterval", nullptr, false, 0u,
         {"the input config is null", noEntityPrefix + "@monitoringInterval"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        capture.clear();
        unsigned int value = 777;
        EXPECT_EQ(ConfigReader::get(value, c.cfg, c.xpath, c.entity), c.ok);
        EXPECT_EQ(value, c.ok ? c.expected : 777u);
        EXPECT_EQ(logged(), c.log);
    }
}

TEST_F(ConfigReaderTest, MonitoringIntervalWithoutEntityLogsTheXPath)
{
    // The bus configuration's read of an absent attribute.
    const QVHDOMDocumentPtr bare = QVHDOMDocument::parseString("<UMPConfig/>");
    ASSERT_TRUE(bare);
    QVHDOMElementPtr root = bare->getRootElement();
    const ConfigReader::ConfigPtr cfg(root.get(), QVExplicitInit());
    unsigned int value = 60;
    EXPECT_FALSE(ConfigReader::get(value, cfg, "@monitoringInterval", nullptr));
    EXPECT_EQ(value, 60u);
    const std::vector<std::string> log = logged();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], noEntityPrefix + "@monitoringInterval");
}

TEST_F(ConfigReaderTest, EntityReadGuardsItsInputs)
{
    unsigned int value = 777;
    EXPECT_FALSE(ConfigReader::entity(value, nullptr, "interval"));
    EXPECT_FALSE(ConfigReader::entity(value, doc.get(), nullptr));
    EXPECT_EQ(value, 777u);
    EXPECT_EQ(logged(), (std::vector<std::string>{"the input document is null", "entity is null, do nothing"}));

    capture.clear();
    EXPECT_TRUE(ConfigReader::entity(value, doc.get(), "interval"));
    EXPECT_EQ(value, 30u);
    EXPECT_TRUE(logged().empty());
}

TEST_F(ConfigReaderTest, ConfigPointerSharesTheElementCount)
{
    const long before = QVHDOMBody::liveNodes();
    {
        QVHDOMElementPtr root = doc->getRootElement();
        ConfigReader::ConfigPtr cfg(root.get(), QVExplicitInit());
        EXPECT_EQ(cfg.references(), 2); // the shared handle and this pointer
        root.reset();
        doc.reset();
        config.unset();
        EXPECT_EQ(cfg.references(), 1);
        std::string encoding;
        EXPECT_TRUE(ConfigReader::get(encoding, cfg, "@defaultEncoding"));
        EXPECT_EQ(encoding, "utf8");
    }
    // The last pointer took the element and, with it, the document.
    EXPECT_LT(QVHDOMBody::liveNodes(), before);
}

TEST(CasterTest, ConvertsOrThrowsWithReason)
{
    EXPECT_EQ(Caster<unsigned int>::cast("4294967295"), 4294967295u);
    EXPECT_EQ(Caster<unsigned int>::cast("+5"), 5u);
    EXPECT_TRUE(Caster<bool>::cast("true"));
    EXPECT_FALSE(Caster<bool>::cast("false"));
    EXPECT_EQ(Caster<std::string>::cast(" any text "), " any text ");

    const std::vector<std::string> refused = {"", "-1", "1x", "4294967296", std::string("1\0" "2", 3)};
    for (const std::string& text : refused) {
        SCOPED_TRACE(text);
        try {
            Caster<unsigned int>::cast(text);
            ADD_FAILURE() << "accepted";
        } catch (const CasterException& e) {
            EXPECT_NE(e.getDescription().find("unsigned int"), std::string::npos);
            EXPECT_STREQ(e.what(), e.getDescription().c_str());
        }
    }
    EXPECT_THROW(Caster<bool>::cast("TRUE"), CasterException);
    EXPECT_THROW(Caster<bool>::cast("1"), CasterException);
}

}
