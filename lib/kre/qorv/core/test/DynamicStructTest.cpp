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

const char* const AllNames[] = {"name", "Limits:count", "Limits:enabled", "Route:Out:hosts"};

QVHDOMElementPtr element(const std::string& xml)
{
    static std::vector<QVHDOMDocumentPtr> documents;
    QVHDOMDocumentPtr doc = QVHDOMDocument::parseString(xml);
    documents.push_back(doc);
    return doc->getRootElement();
}

TEST(DynamicStruct, NewRecordHoldsNothing)
{
    Sample s;
    EXPECT_EQ(s.maxFields(), 4);
    for (const char* n : AllNames) {
        EXPECT_FALSE(s.has(n)) << n;
        EXPECT_FALSE(s.getValue(n)) << n;
        std::string text = "x";
        EXPECT_FALSE(s.getAsString(n, text)) << n;
        EXPECT_EQ(text, "x");
        bool b = true;
        EXPECT_FALSE(s.getAsBool(n, b));
        int i = 1;
        EXPECT_FALSE(s.getAsInt(n, i));
        double d = 1;
        EXPECT_FALSE(s.getAsDouble(n, d));
        RWDate date;
        EXPECT_FALSE(s.getAsDate(n, date));
        RWTime t;
        EXPECT_FALSE(s.getAsTime(n, t));
        RWDateTime dt;
        EXPECT_FALSE(s.getAsDateTime(n, dt));
        EXPECT_FALSE(s.has(n));
    }
    qorv::DynamicStructInterface::StringMap map;
    s.asStringMap(map);
    EXPECT_TRUE(map.empty());
    qorv::NodeHandle tree;
    s.asStringTree(tree);
    ASSERT_TRUE(tree.asList());
    EXPECT_TRUE(tree.asList()->children().empty());
}

TEST(DynamicStruct, CreatingReadingAndRemoving)
{
    Sample s;
    EXPECT_FALSE(s.getValue("Limits:count"));
    EXPECT_FALSE(s.has("Limits:count"));
    const auto created = s.getOrCreateValue("Limits:count");
    ASSERT_TRUE(created);
    EXPECT_TRUE(s.has("Limits:count"));
    EXPECT_EQ(s.getValue("Limits:count").get(), created.get());
    int i = 5;
    EXPECT_TRUE(s.getAsInt("Limits:count", i));
    EXPECT_EQ(i, 0);

    EXPECT_FALSE(s.remove("name"));
    EXPECT_TRUE(s.remove("Limits:count"));
    EXPECT_FALSE(s.remove("Limits:count"));
    EXPECT_FALSE(s.has("Limits:count"));
    // The handed-out value outlives its removal.
    EXPECT_EQ(created->asString(), "0");
    EXPECT_EQ(created.references(), 1);
}

TEST(DynamicStruct, NamesMatchExactly)
{
    Sample s;
    for (const char* n : {"Name", "count", "limits:count", "Limits:Count", "", "Route__Out:hosts"}) {
        EXPECT_FALSE(s.setFromString(n, "1")) << n;
        std::string text;
        EXPECT_FALSE(s.getAsString(n, text)) << n;
        EXPECT_FALSE(s.getOrCreateValue(n)) << n;
        EXPECT_FALSE(s.remove(n)) << n;
    }
    qorv::DynamicStructInterface::StringMap map;
    s.asStringMap(map);
    EXPECT_TRUE(map.empty());
}

TEST(DynamicStruct, SetFromTextAndMapInIdOrder)
{
    Sample s;
    EXPECT_TRUE(s.setFromString("Route:Out:hosts", "h1,h2"));
    EXPECT_TRUE(s.setFromString("name", "alpha"));
    EXPECT_TRUE(s.setFromString("Limits:enabled", "yes"));
    qorv::DynamicStructInterface::StringMap map{{"name", "kept"}};
    s.asStringMap(map);
    const qorv::DynamicStructInterface::StringMap expected{
        {"name", "kept"}, {"Limits:enabled", "true"}, {"Route:Out:hosts", "h1,h2"}};
    EXPECT_EQ(map, expected);
    EXPECT_EQ(s.field(Route__Out::hosts), (List{"h1", "h2"}));

    qorv::NodeHandle tree("Sample");
    s.asStringTree(tree);
    EXPECT_EQ(tree.render(), "Sample:\n"
                             "  name           : alpha\n"
                             "  Limits:enabled : true\n"
                             "  Route:Out:hosts:\n"
                             "    1: h1\n"
                             "    2: h2\n");
    qorv::NodeHandle one;
    EXPECT_TRUE(s.fieldAsStringTree("name", one));
    EXPECT_EQ(one.asValue()->_value, "alpha");
    EXPECT_FALSE(s.fieldAsStringTree("Limits:count", one));
    EXPECT_FALSE(s.fieldAsStringTree("nope", one));

    s.removeAll();
    map.clear();
    s.asStringMap(map);
    EXPECT_TRUE(map.empty());
}

TEST(DynamicStruct, NumberFieldRefusesTextThatIsNoNumber)
{
    QVScopedLogCapture log;
    Sample s;
    EXPECT_TRUE(s.setFromString("Limits:count", "7"));
    EXPECT_FALSE(s.setFromString("Limits:count", "seven"));
    int i = 0;
    EXPECT_TRUE(s.getAsInt("Limits:count", i));
    EXPECT_EQ(i, 7);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.records()[0].priority, QVLog::Warning);
}

TEST(DynamicStruct, TypedAccessCreatesAndEditsInPlace)
{
    Sample s;
    int& count = s.field(Limits::count);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(s.has(Limits::count));
    EXPECT_TRUE(s.has("Limits:count"));
    count = 12;
    std::string text;
    EXPECT_TRUE(s.getAsString("Limits:count", text));
    EXPECT_EQ(text, "12");
    EXPECT_EQ(&s.field(Limits::count), &count);
    s.field(name) = "beta";
    EXPECT_TRUE(s.getAsString(name, text));
    EXPECT_EQ(text, "beta");
}

TEST(DynamicStruct, SetAllFieldsCreatesOnlyTheMissing)
{
    Sample s;
    s.field(name) = "keep";
    s.setAllFields();
    for (const char* n : AllNames) EXPECT_TRUE(s.has(n)) << n;
    std::string text;
    EXPECT_TRUE(s.getAsString("name", text));
    EXPECT_EQ(text, "keep");
    bool b = true;
    EXPECT_TRUE(s.getAsBool("Limits:enabled", b));
    EXPECT_FALSE(b);
    const auto count = s.getValue("Limits:count");
    s.field(Limits::count) = 3;
    s.setAllFields();
    EXPECT_EQ(s.getValue("Limits:count").get(), count.get());
    EXPECT_EQ(s.field(Limits::count), 3);
}

TEST(DynamicStruct, InitializeFieldFromXml)
{
    QVScopedLogCapture log;
    Sample s;
    EXPECT_TRUE(s.initializeField("Limits:count", *element("<count value=\"4\"/>")));
    EXPECT_EQ(s.field(Limits::count), 4);
    EXPECT_TRUE(s.initializeField("Route:Out:hosts", *element("<hosts><h>a</h><h>b</h></hosts>")));
    EXPECT_TRUE(s.initializeField("Route:Out:hosts", *element("<hosts><h>c</h></hosts>")));
    EXPECT_EQ(s.field(Route__Out::hosts), (List{"a", "b", "c"}));
    EXPECT_TRUE(s.initializeField("Limits:enabled", *element("<e valueAttribute=\"on\" on=\"Y\"/>")));
    EXPECT_TRUE(s.field(Limits::enabled));
    EXPECT_EQ(log.size(), 0u);

    EXPECT_FALSE(s.initializeField("Limits:limit", *element("<x>1</x>")));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.records()[0].priority, QVLog::Error);
    EXPECT_EQ(log.texts()[0], "Cannot initialize invalid field 'Limits:limit'");
    EXPECT_FALSE(s.has("Limits:limit"));

    // Whole records are filled field by field only.
    EXPECT_FALSE(s.initialize(*element("<Sample><name>x</name></Sample>")));
    EXPECT_EQ(s.field(name), "");
}

TEST(DynamicStruct, NotSerialisedNotRegisteredAndOfNoType)
{
    Sample s;
    s.field(name) = "x";
    kre::utility::BinOMemoryStream<8192> out;
    out << 1;
    const std::string bytes = out.asString();
    QVMemoryBufferIBinStream in(bytes);
    const size_t before = in.currentSize();
    // An archive without a table: any use of it would crash.
    kre::archiver::Archive archive(nullptr, nullptr);
    EXPECT_FALSE(s.streamOut(out));
    EXPECT_FALSE(s.streamIn(in));
    EXPECT_FALSE(s.isSerializable());
    EXPECT_FALSE(s.isRegistered());
    EXPECT_FALSE(s.archiveOut(archive));
    EXPECT_FALSE(s.archiveIn(archive));
    EXPECT_EQ(in.currentSize(), before);
    EXPECT_EQ(out.asString(), bytes);
    EXPECT_EQ(s.field(name), "x");

    const qorv::DynamicStructType& t = s.type();
    EXPECT_EQ(&t, &Other().type());
    EXPECT_EQ(t.value(), -1);
    EXPECT_FALSE(t.isValid());
    EXPECT_EQ(t.asString(), "*** Invalid ***");
    EXPECT_EQ(t.type(), qorv::DynamicStructType::enumType());
}

TEST(DynamicStruct, StructureWithoutFieldsHasOneUnreachableSlot)
{
    Bare b;
    EXPECT_EQ(b.maxFields(), 1);
    EXPECT_FALSE(b.setFromString("name", "x"));
    EXPECT_FALSE(b.getOrCreateValue("name"));
    b.setAllFields();
    qorv::DynamicStructInterface::StringMap map;
    b.asStringMap(map);
    EXPECT_TRUE(map.empty());
}

TEST(DynamicStruct, SharedThroughTheInterfacePointer)
{
    qorv::DynamicStructInterface::Ptr p(new Sample, QVExplicitInit());
    EXPECT_TRUE(p->setFromString("name", "shared"));
    const qorv::DynamicStructInterface::Ptr copy = p;
    p.reset();
    std::string text;
    EXPECT_TRUE(copy->getAsString("name", text));
    EXPECT_EQ(text, "shared");
}

}
