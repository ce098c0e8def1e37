#include "SampleStructs.h"

#include <QVTools/QVMemoryStream.h>
#include <kre/archiver/Archive.h>
#include <ZV/utility/core/BinOMemoryStream.h>
#include <toolkit/QVLog.h>
#include <toolkit/QVXml.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace qorvtest;
using namespace qorvtest::SampleOption;
using List = std::vector<std::string>;
using TextValue = qorv::DynamicFieldValueT<Sample_nameTraits>;
using NumberValue = qorv::DynamicFieldValueT<Limits::Sample_countTraits>;
using FlagValue = qorv::DynamicFieldValueT<Limits::Sample_enabledTraits>;
using ListValue = qorv::DynamicFieldValueT<Route__Out::Sample_hostsTraits>;
using qorv::DynamicFieldValue;

QVHDOMElementPtr element(const std::string& xml)
{
    static std::vector<QVHDOMDocumentPtr> documents;
    QVHDOMDocumentPtr doc = QVHDOMDocument::parseString(xml);
    documents.push_back(doc);
    return doc->getRootElement();
}

TEST(FieldValue, NewValuesHoldTheirDefaults)
{
    EXPECT_EQ(NumberValue().value, 0);
    EXPECT_FALSE(FlagValue().value);
    EXPECT_EQ(TextValue().value, "");
    EXPECT_TRUE(ListValue().value.empty());
    EXPECT_EQ(FlagValue().asString(), "false");
    EXPECT_EQ(NumberValue().asString(), "0");
    // The creators make the same defaults.
    qorv::DynamicFieldCreatorT<qorv::DynamicStruct<Sample>, Limits::Sample_countTraits> creator;
    DynamicFieldValue::Ptr made(creator.create(), QVExplicitInit());
    EXPECT_EQ(made->asString(), "0");
}

TEST(FieldValue, ConversionsByValueType)
{
    TextValue text(std::string("12"));
    int i = 0;
    EXPECT_TRUE(text.asInt(i, nullptr));
    EXPECT_EQ(i, 12);
    double d = 0;
    EXPECT_TRUE(text.asDouble(d, nullptr));
    EXPECT_DOUBLE_EQ(d, 12.0);
    bool b = false;
    EXPECT_TRUE(text.asBool(b, nullptr));
    EXPECT_TRUE(b);

    NumberValue number(-3);
    EXPECT_TRUE(number.asBool(b, nullptr));
    EXPECT_TRUE(b);
    EXPECT_EQ(number.asString(), "-3");
    RWTime t;
    EXPECT_FALSE(number.asTime(t, nullptr));
    RWDate date;
    EXPECT_FALSE(number.asDate(date, nullptr));

    FlagValue flag(true);
    EXPECT_TRUE(flag.asDouble(d, nullptr));
    EXPECT_DOUBLE_EQ(d, 1.0);
    EXPECT_TRUE(flag.asInt(i, nullptr));
    EXPECT_EQ(i, 1);
    EXPECT_EQ(flag.asString(), "true");

    ListValue list(List{"a", "b,c"});
    EXPECT_EQ(list.asString(), "a,b\\,c");
    i = 5;
    EXPECT_FALSE(list.asInt(i, nullptr));
    EXPECT_EQ(i, 5);
    EXPECT_FALSE(list.asBool(b, nullptr));

    TextValue date8(std::string("20240131"));
    EXPECT_TRUE(date8.asDate(date, nullptr));
    EXPECT_EQ(date, RWDate(31, 1, 2024));
    RWDateTime dt;
    EXPECT_TRUE(date8.asDateTime(dt, nullptr));
    EXPECT_FALSE(date8.asTime(t, nullptr));
}

TEST(FieldValue, TextThatIsNoNumberReadsAsNoNumber)
{
    TextValue text(std::string("abc"));
    int i = 9;
    EXPECT_FALSE(text.asInt(i, nullptr));
    EXPECT_EQ(i, 9);
    double d = 1.5;
    EXPECT_FALSE(text.asDouble(d, nullptr));
    EXPECT_DOUBLE_EQ(d, 1.5);
}

TEST(FieldValue, FlagsSetFromTextAlwaysSucceed)
{
    struct Case {
        const char* text;
        bool value;
    };
    for (const Case& c : {Case{"Yes", true}, Case{"true", true}, Case{"T", true}, Case{"1", true}, Case{"no", false},
                          Case{"0", false}, Case{"ok", false}, Case{"", false}}) {
        FlagValue flag(!c.value);
        EXPECT_TRUE(flag.setFromString(c.text)) << c.text;
        EXPECT_EQ(flag.value, c.value) << c.text;
    }
}

TEST(FieldValue, NumberKeepsItsValueAndRefusesTextThatIsNoNumber)
{
    QVScopedLogCapture log;
    NumberValue number(7);
    EXPECT_FALSE(number.setFromString("abc"));
    EXPECT_EQ(number.value, 7);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.records()[0].priority, QVLog::Warning);
    EXPECT_EQ(log.texts()[0], "Field {Limits:count} keeps its value: {abc} is not a number");

    log.clear();
    EXPECT_FALSE(number.initialize(*element("<f>12abc</f>")));
    EXPECT_EQ(number.value, 7);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log.texts()[0].find("{12abc}"), std::string::npos);

    log.clear();
    EXPECT_TRUE(number.initialize(*element("<f/>")));
    EXPECT_TRUE(number.setFromString(""));
    EXPECT_EQ(number.value, 7);
    EXPECT_EQ(log.size(), 0u);

    EXPECT_TRUE(number.setFromString(" 42 "));
    EXPECT_EQ(number.value, 42);
    EXPECT_TRUE(number.initialize(*element("<f value=\"-1\"/>")));
    EXPECT_EQ(number.value, -1);
    EXPECT_EQ(log.size(), 0u);
}

TEST(FieldValue, ListSetFromTextReportsMalformedText)
{
    ListValue list(List{"old"});
    EXPECT_TRUE(list.setFromString("a,(b,c)"));
    EXPECT_EQ(list.value, (List{"a", "b,c"}));
    EXPECT_FALSE(list.setFromString("x,a)b"));
    EXPECT_EQ(list.value, List{"x"});
    EXPECT_TRUE(list.initialize(*element("<l><i>p</i><i>q</i></l>")));
    EXPECT_EQ(list.value, (List{"x", "p", "q"}));
}

TEST(FieldValue, OnlyListsHaveElements)
{
    DynamicFieldValue::PtrList views;
    TextValue text;
    NumberValue number;
    FlagValue flag;
    for (DynamicFieldValue* v : std::initializer_list<DynamicFieldValue*>{&text, &number, &flag}) {
        EXPECT_FALSE(v->getElements("0", views));
        EXPECT_FALSE(v->addElement("x"));
        EXPECT_FALSE(v->removeElement("0"));
    }
    EXPECT_TRUE(views.empty());
}

TEST(FieldValue, ListElementsGrowRemoveAndWriteInPlace)
{
    ListValue list(List{"a", "b"});
    DynamicFieldValue::PtrList views;
    ASSERT_TRUE(list.getElements("3", views));
    EXPECT_EQ(list.value, (List{"a", "b", "", ""}));
    ASSERT_EQ(views.size(), 1u);
    EXPECT_TRUE(views.back()->setFromString("d"));
    EXPECT_EQ(list.value[3], "d");

    ASSERT_TRUE(list.getElements("0", views));
    EXPECT_EQ(views.size(), 2u);
    EXPECT_EQ(views.back()->asString(), "a");

    EXPECT_TRUE(list.removeElement("7"));
    EXPECT_EQ(list.value.size(), 4u);
    EXPECT_TRUE(list.addElement("e"));
    EXPECT_EQ(list.value.back(), "e");

    ListValue two(List{"a", "b"});
    EXPECT_TRUE(two.removeElement("0"));
    EXPECT_EQ(two.value, List{"b"});

    EXPECT_FALSE(list.getElements("x", views));
    EXPECT_FALSE(list.getElements("-1", views));
    EXPECT_FALSE(list.removeElement("one"));
    EXPECT_EQ(views.size(), 2u);
}

TEST(FieldValue, ElementViewsStayOnTheirElementWhileTheListGrows)
{
    ListValue list(List{"a"});
    DynamicFieldValue::PtrList views;
    ASSERT_TRUE(list.getElements("0", views));
    const DynamicFieldValue::Ptr first = views.front();
    // Growth to many times the capacity reallocates the elements.
    ASSERT_TRUE(list.getElements("4000", views));
    for (int i = 0; i < 100; ++i) list.addElement("more");
    EXPECT_EQ(first->asString(), "a");
    EXPECT_TRUE(first->setFromString("A"));
    EXPECT_EQ(list.value[0], "A");
    EXPECT_TRUE(views.back()->setFromString("far"));
    EXPECT_EQ(list.value[4000], "far");
}

TEST(FieldValue, ElementViewWithoutElementAnswersFalse)
{
    DynamicFieldValue::Ptr view;
    {
        ListValue list(List{"a", "b"});
        DynamicFieldValue::PtrList views;
        ASSERT_TRUE(list.getElements("1", views));
        view = views.front();
        EXPECT_TRUE(list.removeElement("1"));
        std::string text = "untouched";
        EXPECT_FALSE(view->asString(text, nullptr));
        EXPECT_EQ(text, "untouched");
        EXPECT_EQ(view->asString(), "");
        EXPECT_FALSE(view->setFromString("x"));
        EXPECT_EQ(list.value, List{"a"});
        ASSERT_TRUE(list.getElements("1", views));
        EXPECT_TRUE(view->setFromString("back"));
        EXPECT_EQ(list.value, (List{"a", "back"}));
    }
    // The list is gone; the view outlives it safely.
    EXPECT_FALSE(view->setFromString("x"));
    qorv::NodeHandle node;
    EXPECT_FALSE(view->asStringTree(node));
    EXPECT_FALSE(view->initialize(*element("<f>x</f>")));
}

TEST(FieldValue, GetElementsRefusesHugeIndexes)
{
    QVScopedLogCapture log;
    ListValue list(List{"a"});
    DynamicFieldValue::PtrList views;
    EXPECT_FALSE(list.getElements("65536", views));
    EXPECT_FALSE(list.getElements("18446744073709551615", views));
    EXPECT_FALSE(list.getElements("99999999999999999999999", views));
    EXPECT_EQ(list.value, List{"a"});
    EXPECT_TRUE(views.empty());
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log.records()[0].priority, QVLog::Warning);
    EXPECT_EQ(log.texts()[0], "Refusing list element {65536}: indexes above 65535 are not served");
    ASSERT_TRUE(list.getElements("65535", views));
    EXPECT_EQ(list.value.size(), 65536u);
}

TEST(FieldValue, ElementViewsReadAsText)
{
    ListValue list(List{"12", "20240131", "yes"});
    DynamicFieldValue::PtrList views;
    ASSERT_TRUE(list.getElements("0", views));
    ASSERT_TRUE(list.getElements("1", views));
    ASSERT_TRUE(list.getElements("2", views));
    auto it = views.begin();
    int i = 0;
    EXPECT_TRUE((*it)->asInt(i, nullptr));
    EXPECT_EQ(i, 12);
    RWDate date;
    EXPECT_TRUE((*++it)->asDate(date, nullptr));
    EXPECT_EQ(date, RWDate(31, 1, 2024));
    bool b = false;
    EXPECT_TRUE((*++it)->asBool(b, nullptr));
    EXPECT_TRUE(b);
    EXPECT_TRUE((*it)->initialize(*element("<f value=\"z\"/>")));
    EXPECT_EQ(list.value[2], "z");
    DynamicFieldValue::PtrList none;
    EXPECT_FALSE((*it)->getElements("0", none));
}

TEST(FieldValue, NothingIsSerialised)
{
    kre::utility::BinOMemoryStream<8192> out;
    out << 1;
    const std::string bytes = out.asString();
    QVMemoryBufferIBinStream in(bytes);
    const size_t before = in.currentSize();
    // An archive without a table: any use of it would crash.
    kre::archiver::Archive archive(nullptr, nullptr);
    TextValue text;
    NumberValue number;
    FlagValue flag;
    ListValue list;
    for (DynamicFieldValue* v : std::initializer_list<DynamicFieldValue*>{&text, &number, &flag, &list}) {
        EXPECT_FALSE(v->streamOut(out));
        EXPECT_FALSE(v->streamIn(in));
        EXPECT_FALSE(v->isSerializable());
        EXPECT_FALSE(v->archiveOut(archive));
        EXPECT_FALSE(v->archiveIn(archive));
    }
    EXPECT_EQ(in.currentSize(), before);
    EXPECT_EQ(out.asString(), bytes);
}

TEST(FieldValue, StringTrees)
{
    qorv::NodeHandle node("n");
    ASSERT_TRUE(NumberValue(5).asStringTree(node));
    ASSERT_TRUE(node.asValue());
    EXPECT_EQ(node.asValue()->_value, "5");
    ASSERT_TRUE(FlagValue(true).asStringTree(node));
    EXPECT_EQ(node.asValue()->_value, "true");

    ASSERT_TRUE(ListValue(List{"x", "y"}).asStringTree(node));
    const qorv::ListNode* l = node.asList();
    ASSERT_TRUE(l);
    ASSERT_EQ(l->children().size(), 2u);
    EXPECT_EQ(l->children().front()._name, "1");
    EXPECT_EQ(l->children().front().asValue()->_value, "x");
    EXPECT_EQ(l->children().back()._name, "2");
    EXPECT_EQ(l->children().back().asValue()->_value, "y");
    EXPECT_EQ(node.render(), "n:\n  1: x\n  2: y\n");

    ASSERT_TRUE(ListValue().asStringTree(node));
    ASSERT_TRUE(node.asList());
    EXPECT_TRUE(node.asList()->children().empty());
}

}
