#include <kre/qorv/core/TypeInitializer.h>

#include <toolkit/QVXml.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using List = std::vector<std::string>;

QVHDOMElementPtr element(const std::string& xml)
{
    static std::vector<QVHDOMDocumentPtr> documents;
    QVHDOMDocumentPtr doc = QVHDOMDocument::parseString(xml);
    if (!doc) return nullptr;
    documents.push_back(doc);
    return doc->getRootElement();
}

TEST(FieldText, ContentThenValueAttributeUnlessValueAttributeNamesOne)
{
    struct Case {
        const char* xml;
        const char* text;
    };
    const Case cases[] = {
        {"<f>3</f>", "3"},
        {"<f value=\"4\"/>", "4"},
        {"<f value=\"4\">3</f>", "3"},
        {"<f valueAttribute=\"port\" port=\"5\">3</f>", "5"},
        {"<f valueAttribute=\"port\" port=\"\" value=\"4\">3</f>", ""},
        {"<f valueAttribute=\"x\" value=\"4\">3</f>", ""},
        {"<f valueAttribute=\"\" value=\"4\"/>", "4"},
        {"<f valueAttribute=\"a/@b\" b=\"6\">3</f>", ""},
        {"<f/>", ""},
        {"<f> padded </f>", " padded "},
    };
    for (const Case& c : cases) {
        const QVHDOMElementPtr e = element(c.xml);
        ASSERT_TRUE(e) << c.xml;
        EXPECT_EQ(qorv::QorvInternal::fieldText(*e), c.text) << c.xml;
    }
}

TEST(TypeInitializer, ScalarsAndTextFromTheFieldText)
{
    struct Case {
        const char* xml;
        bool ok;
        int number;
        bool flag;
    };
    // Number 7 and flag true before each case.
    const Case cases[] = {
        {"<f>12</f>", true, 12, true},
        {"<f value=\" -3 \"/>", true, -3, false},
        {"<f>yes</f>", false, 7, true},
        {"<f>True</f>", false, 7, true},
        {"<f>12abc</f>", false, 7, true},
        {"<f/>", true, 7, false},
        {"<f> true</f>", false, 7, false},
        {"<f>0</f>", true, 0, false},
    };
    for (const Case& c : cases) {
        const QVHDOMElementPtr e = element(c.xml);
        int number = 7;
        EXPECT_EQ(qorv::TypeCategoryInitializer<int>::initialize(*e, number), c.ok) << c.xml;
        EXPECT_EQ(number, c.number) << c.xml;
        bool flag = true;
        EXPECT_TRUE(qorv::TypeCategoryInitializer<bool>::initialize(*e, flag)) << c.xml;
        EXPECT_EQ(flag, c.flag) << c.xml;
        std::string text = "old";
        EXPECT_TRUE(qorv::TypeCategoryInitializer<std::string>::initialize(*e, text)) << c.xml;
        EXPECT_EQ(text, qorv::QorvInternal::fieldText(*e)) << c.xml;
    }
}

TEST(TypeInitializer, ElementViewNeedsAnElement)
{
    const QVHDOMElementPtr e = element("<f>v</f>");
    std::string target;
    EXPECT_TRUE(qorv::TypeCategoryInitializer<std::string*>::initialize(*e, &target));
    EXPECT_EQ(target, "v");
    EXPECT_FALSE(qorv::TypeCategoryInitializer<std::string*>::initialize(*e, nullptr));
}

TEST(TypeInitializer, ListsFromChildrenAppendAndFromTextReplace)
{
    using Init = qorv::TypeCategoryInitializer<List>;
    List list{"kept"};
    ASSERT_TRUE(Init::initialize(*element("<a>ignored<i>x</i><i value=\"y\"/><i valueAttribute=\"h\" h=\"z\"/></a>"),
                                 list));
    EXPECT_EQ(list, (List{"kept", "x", "y", "z"}));
    ASSERT_TRUE(Init::initialize(*element("<a value=\"ignored\"><i>w</i></a>"), list));
    EXPECT_EQ(list, (List{"kept", "x", "y", "z", "w"}));
    ASSERT_TRUE(Init::initialize(*element("<a>p,(q,r)</a>"), list));
    EXPECT_EQ(list, (List{"p", "q,r"}));
    ASSERT_TRUE(Init::initialize(*element("<a/>"), list));
    EXPECT_TRUE(list.empty());
    list = {"before"};
    EXPECT_FALSE(Init::initialize(*element("<a>m,n)</a>"), list));
    EXPECT_EQ(list, List{"m"});
}

}
