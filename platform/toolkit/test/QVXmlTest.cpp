#include <toolkit/QVLog.h>
#include <toolkit/QVXml.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char* const configText = R"(<?xml version="1.0"?>
<!DOCTYPE Config [
  <!ENTITY port "7001">
  <!ENTITY empty "">
]>
<Config version="2">
  <Name>engine</Name>
  <Dispatcher>
    <Handlers threadEnvironment="LowLatency" count="&port;"/>
  </Dispatcher>
  <Item id="a">first</Item>
  <Item id="b">second</Item>
  <Port>&port;</Port>
  <Empty/>
</Config>
)";

std::string tempPath(const char* tag)
{
    return testing::TempDir() + "qvxml_" + tag + "_" + std::to_string(getpid()) + ".xml";
}

void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
}

class QVXmlConfig : public testing::Test {
protected:
    void SetUp() override
    {
        doc = QVHDOMDocument::parseString(configText);
        ASSERT_TRUE(doc);
        root = doc->getRootElement();
        ASSERT_TRUE(root);
    }
    QVHDOMDocumentPtr doc;
    QVHDOMElementPtr root;
};

TEST_F(QVXmlConfig, PathsFindAttributesAndText)
{
    const struct {
        const char* path;
        const char* text;
    } cases[] = {
        {"@version", "2"},
        {"/@version", "2"},
        {"Name", "engine"},
        {"/Name", "engine"},
        {"Dispatcher/Handlers/@threadEnvironment", "LowLatency"},
        {"Dispatcher/Handlers/@count", "7001"},
        {"Port", "7001"},
        {"Item", "first"},
        {"Item/@id", "a"},
        {"Empty", ""},
    };
    for (const auto& c : cases) {
        std::string text = "old";
        EXPECT_TRUE(root->getValue(text, c.path)) << c.path;
        EXPECT_EQ(c.text, text) << c.path;
    }
    std::string self;
    EXPECT_TRUE(root->getValue(self, "/"));
    EXPECT_NE(std::string::npos, self.find("engine"));
}

TEST_F(QVXmlConfig, MissingPathsKeepTheCallersText)
{
    const char* const missing[] = {"Missing",       "@missing",  "Dispatcher/Missing/@x",
                                   "Name/",         "Dispatcher//Handlers", "@version/Name",
                                   "@",             "Dispatcher/Handlers/@"};
    for (const char* path : missing) {
        std::string text = "keep";
        EXPECT_FALSE(root->getValue(text, path)) << path;
        EXPECT_EQ("keep", text) << path;
    }
}

TEST_F(QVXmlConfig, DeclaredEntitiesOnly)
{
    EXPECT_TRUE(doc->containsEntity("port"));
    EXPECT_EQ("7001", doc->getEntityValue("port"));
    EXPECT_TRUE(doc->containsEntity("empty"));
    EXPECT_EQ("", doc->getEntityValue("empty"));
    for (const char* name : {"nope", "amp", "lt", ""}) {
        EXPECT_FALSE(doc->containsEntity(name)) << name;
        EXPECT_EQ("", doc->getEntityValue(name)) << name;
    }
    auto plain = QVHDOMDocument::parseString("<a/>");
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->containsEntity("port"));
}

TEST_F(QVXmlConfig, NamesChildrenAndAttributes)
{
    EXPECT_EQ("Config", root->getName());
    const auto items = root->getChildElements("Item");
    ASSERT_EQ(2u, items.size());
    std::string id;
    EXPECT_TRUE(items[1]->getAttribute("id", id));
    EXPECT_EQ("b", id);
    EXPECT_FALSE(items[1]->hasAttribute("missing"));

    std::vector<std::string> names;
    for (const auto& e : root->getChildElements()) names.push_back(e->getName());
    EXPECT_EQ((std::vector<std::string>{"Name", "Dispatcher", "Item", "Item", "Port", "Empty"}), names);

    EXPECT_FALSE(root->getChildElement("Missing"));
    auto handlers = root->getElement("Dispatcher/Handlers");
    ASSERT_TRUE(handlers);
    EXPECT_EQ("Handlers", handlers->getName());
    EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"threadEnvironment", "LowLatency"},
                                                                {"count", "7001"}}),
              handlers->getAttributes());
    EXPECT_FALSE(root->getElement("Dispatcher/Handlers/@count"));
    EXPECT_EQ(doc.get(), handlers->getDocument().get());
}

struct IntCaster {
    static int cast(const std::string& s) { return std::stoi(s); }
};

TEST_F(QVXmlConfig, TypedDataGoesThroughTheCaster)
{
    int value = -1;
    EXPECT_TRUE(root->getTypedData<IntCaster>(value, "Dispatcher/Handlers/@count"));
    EXPECT_EQ(7001, value);
    value = 5;
    EXPECT_FALSE(root->getTypedData<IntCaster>(value, "@missing"));
    EXPECT_EQ(5, value);
    // A caster that refuses the text leaves the target as it was.
    EXPECT_THROW(root->getTypedData<IntCaster>(value, "Name"), std::invalid_argument);
    EXPECT_EQ(5, value);
}

TEST(QVXml, ElementsKeepTheirDocumentAliveAndCountReferences)
{
    const long before = QVHDOMBody::liveNodes();
    {
        QVHDOMElementPtr name;
        {
            auto doc = QVHDOMDocument::parseString(configText);
            ASSERT_TRUE(doc);
            name = doc->getRootElement()->getChildElement("Name");
        }
        // Document and the one element are still alive; the root is gone.
        EXPECT_EQ(before + 2, QVHDOMBody::liveNodes());
        std::string text;
        EXPECT_TRUE(name->getValue(text, ""));
        EXPECT_EQ("engine", text);

        // Every shared handle copy shares one reference on the body; other
        // holders add their own on top of it.
        QVHDOMElementPtr copy = name;
        EXPECT_EQ(1, name->references());
        name->addReference();
        EXPECT_EQ(2, name->references());
        EXPECT_EQ(1, name->removeReference());

        // A copied element is a new body that starts uncounted.
        QVHDOMElement duplicate(*name);
        EXPECT_EQ(0, duplicate.references());
        EXPECT_EQ("Name", duplicate.getName());
    }
    EXPECT_EQ(before, QVHDOMBody::liveNodes());
}

TEST(QVXml, MalformedInputIsRefusedWithOneLogLine)
{
    const char* const bad[] = {"", "not xml", "<a>", "<a></b>", "<a x='1' x='2'/>", "<a>&undefined;</a>",
                               "<?xml version='1.0'?>"};
    for (const char* text : bad) {
        QVScopedLogCapture capture;
        EXPECT_FALSE(QVHDOMDocument::parseString(text)) << text;
        const auto records = capture.records();
        ASSERT_EQ(1u, records.size()) << text;
        EXPECT_EQ(QVLog::Error, records[0].priority);
        EXPECT_EQ(0u, records[0].text.find("XML parse of a string failed")) << records[0].text;
    }
}

TEST(QVXml, ParsesFilesAndReportsUnreadableOnes)
{
    const std::string path = tempPath("config");
    writeFile(path, configText);
    auto doc = QVHDOMDocument::parseFile(path);
    ASSERT_TRUE(doc);
    std::string text;
    EXPECT_TRUE(doc->getRootElement()->getValue(text, "Dispatcher/Handlers/@threadEnvironment"));
    EXPECT_EQ("LowLatency", text);
    std::remove(path.c_str());

    QVScopedLogCapture capture;
    EXPECT_FALSE(QVHDOMDocument::parseFile(path));
    ASSERT_EQ(1u, capture.size());
    EXPECT_EQ(0u, capture.texts()[0].find("XML parse of \"" + path + "\" failed"));
}

TEST(QVXml, ExternalEntitiesAndSubsetsAreNotLoaded)
{
    const std::string secret = tempPath("secret");
    writeFile(secret, "SECRET");
    const std::string dtd = tempPath("dtd");
    writeFile(dtd, "<!ENTITY leak \"SECRET\">");

    const std::string viaEntity = "<!DOCTYPE r [ <!ENTITY ext SYSTEM \"file://" + secret +
                                  "\"> ]><r a=\"x\">&ext;</r>";
    const std::string viaSubset = "<!DOCTYPE r SYSTEM \"file://" + dtd + "\"><r>&leak;</r>";
    const std::string viaParameter = "<!DOCTYPE r [ <!ENTITY % p SYSTEM \"file://" + dtd +
                                     "\"> %p; ]><r>&leak;</r>";
    for (const std::string& text : {viaEntity, viaSubset, viaParameter}) {
        QVScopedLogCapture capture;
        auto doc = QVHDOMDocument::parseString(text);
        if (!doc) continue; // refusing the document is as good
        std::string content;
        EXPECT_TRUE(doc->getRootElement()->getValue(content, ""));
        EXPECT_EQ(std::string::npos, content.find("SECRET")) << text;
        EXPECT_FALSE(doc->containsEntity("ext"));
        EXPECT_FALSE(doc->containsEntity("leak"));
    }
    std::remove(secret.c_str());
    std::remove(dtd.c_str());
}


TEST(QVXml, NewElementsAreEmptyAndNeedAnXmlName)
{
    const QVHDOMElementPtr e = QVHDOMElement::newElement("MarketDataMgr");
    ASSERT_TRUE(e);
    EXPECT_EQ("MarketDataMgr", e->getName());
    EXPECT_TRUE(e->getChildElements().empty());
    EXPECT_TRUE(e->getAttributes().empty());
    for (const char* bad : {"", "1abc", "a b", "<x>"}) EXPECT_FALSE(QVHDOMElement::newElement(bad)) << bad;
}

TEST(QVXml, ChildrenAreAddedAsCopiesAndRemovedWithoutInvalidatingHolders)
{
    auto live = QVHDOMDocument::parseString("<Config><Resources><A n=\"1\"/><B/></Resources></Config>");
    auto other = QVHDOMDocument::parseString("<Config><Resources><A n=\"2\"><Leaf>x</Leaf></A></Resources></Config>");
    ASSERT_TRUE(live && other);
    const QVHDOMElementPtr resources = live->getRootElement()->getElement("Resources");
    const QVHDOMElementPtr oldA = resources->getElement("A");
    QVHDOMElementPtr newA = other->getRootElement()->getElement("Resources/A");

    EXPECT_FALSE(resources->removeChild(newA)) << "not a child of this element";
    EXPECT_FALSE(resources->removeChild(nullptr));
    ASSERT_TRUE(resources->removeChild(oldA));
    EXPECT_FALSE(resources->removeChild(oldA)) << "already removed";
    // The holder of the removed element still reads it.
    std::string n;
    EXPECT_TRUE(oldA->getAttribute("n", n));
    EXPECT_EQ("1", n);

    const QVHDOMElementPtr added = resources->addChild(newA);
    ASSERT_TRUE(added);
    EXPECT_FALSE(resources->addChild(nullptr));
    std::vector<std::string> names;
    for (const auto& c : resources->getChildElements()) names.push_back(c->getName());
    EXPECT_EQ((std::vector<std::string>{"B", "A"}), names);
    std::string leaf;
    EXPECT_TRUE(resources->getValue(leaf, "A/Leaf"));
    EXPECT_EQ("x", leaf);
    EXPECT_TRUE(resources->getElement("A")->getAttribute("n", n));
    EXPECT_EQ("2", n);
    // The copy outlives the document it came from.
    const long before = QVHDOMBody::liveNodes();
    other.reset();
    newA.reset();
    EXPECT_LT(QVHDOMBody::liveNodes(), before) << "the other document is gone";
    EXPECT_TRUE(added->getAttribute("n", n));
    EXPECT_EQ("2", n);
}

}
