#include "RecordingWriter.h"

#include <kre/writer/DynamicWritable.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace kre::writer;
using writertest::RecordingStrStreamWriter;
using writertest::RecordingWriter;
using Calls = std::vector<std::string>;

FieldNameValuePairPtr<std::string> pair(const char* name, const std::string& value, bool meta = false)
{
    return makeFieldNameValuePairPtr<std::string>(value, meta, name, "colVal_");
}

TEST(DynamicWritable, WritesFieldsInFirstAdditionOrderWithTheNewestValue)
{
    DynamicWritable order("Order");
    order.addField(pair("id", "1"));
    order.addField(pair("px", "10.5"));
    order.addField(pair("id", "2"));
    EXPECT_EQ(order.keys(), (std::list<std::string>{"id", "px"}));
    RecordingWriter w;
    order.write(w);
    EXPECT_EQ(w.calls, (Calls{"startObject(Order)", "declareField(id)", "putValue(string:2)", "declareField(px)",
                              "putValue(string:10.5)", "endObject"}));
    EXPECT_EQ(order.name(), "Order");
}

TEST(DynamicWritable, MetaFieldsAreDeclaredAsMeta)
{
    DynamicWritable row("Row");
    row.addField(pair("header", "h", true));
    row.addField(pair("value", "v", false));
    RecordingWriter w;
    row.write(w);
    EXPECT_EQ(w.calls, (Calls{"startObject(Row)", "declareMetaField(header)", "putValue(string:h)",
                              "declareField(value)", "putValue(string:v)", "endObject"}));
}

TEST(DynamicWritable, EmptyRecordIsAnEmptyObject)
{
    RecordingWriter w;
    DynamicWritable("Order").write(w);
    EXPECT_EQ(w.calls, (Calls{"startObject(Order)", "endObject"}));
}

TEST(DynamicWritable, WriteFieldOfAnUnknownNameWritesNothing)
{
    DynamicWritable row("Row");
    row.addField(pair("a", "1"));
    RecordingWriter w;
    row.writeField(w, "b");
    EXPECT_TRUE(w.calls.empty());
    row.writeField(w, "a");
    EXPECT_EQ(w.calls, (Calls{"declareField(a)", "putValue(string:1)"}));
}

TEST(DynamicWritable, ReplacedPairsAreReleased)
{
    const auto first = pair("a", "1");
    {
        DynamicWritable row("Row");
        row.addField(first);
        EXPECT_EQ(first.references(), 2);
        row.addField(pair("a", "2"));
        EXPECT_EQ(first.references(), 1);
        row.addField(first);
        EXPECT_EQ(first.references(), 2);
    }
    EXPECT_EQ(first.references(), 1);
}

TEST(DynamicWritable, EmptyPointersRaiseTheirAssertion)
{
    RecordingWriter w;
    try {
        writeNVP<std::string>(w, FieldNameValuePairPtr<std::string>());
        ADD_FAILURE();
    } catch (const Assertion& a) {
        EXPECT_EQ(a.expression(), "nvp_");
        EXPECT_NE(std::string(a.what()).find("Assertion failed: nvp_ at "), std::string::npos);
    }
    EXPECT_TRUE(w.calls.empty());

    const DynamicWritable::Ptr record(new DynamicWritable("Order"), QVExplicitInit());
    try {
        kre::writer::write(StrStreamWriter::Ptr(), record);
        ADD_FAILURE();
    } catch (const Assertion& a) {
        EXPECT_EQ(a.expression(), "w_");
    }
    auto* out = new RecordingStrStreamWriter;
    const StrStreamWriter::Ptr writer(out, QVExplicitInit());
    try {
        kre::writer::write(writer, DynamicWritable::Ptr());
        ADD_FAILURE();
    } catch (const Assertion& a) {
        EXPECT_EQ(a.expression(), "writable_");
    }
    EXPECT_TRUE(out->recorder.calls.empty());
    DynamicWritable bare("Bare");
    EXPECT_THROW(bare.addField(FieldNameValuePairPtr<std::string>()), Assertion);
}

TEST(DynamicWritable, WrittenThroughTheOutputWritersStructuredWriter)
{
    auto* out = new RecordingStrStreamWriter;
    const StrStreamWriter::Ptr writer(out, QVExplicitInit());
    const DynamicWritable::Ptr record(new DynamicWritable("Order"), QVExplicitInit());
    record->addField(pair("sym", "IBM"));
    kre::writer::write(writer, record);
    EXPECT_EQ(out->recorder.calls,
              (Calls{"startObject(Order)", "declareField(sym)", "putValue(string:IBM)", "endObject"}));
    EXPECT_EQ(&static_cast<Writer&>(*writer), &out->recorder);
}

TEST(FieldNameValuePair, NullNameIsRefusedAsALogicError)
{
    EXPECT_THROW(makeFieldNameValuePairPtr<std::string>("v", false, nullptr, "colVal"), std::logic_error);
    const auto p = makeFieldNameValuePairPtr<std::string>("v", true, "n", nullptr);
    EXPECT_EQ(p->_name, "n");
    EXPECT_EQ(p->_value, "v");
    EXPECT_TRUE(p->_meta);
    EXPECT_EQ(p.references(), 1);
}

TEST(StrStreamWriter, DefaultsOfAKindWithNothingToDo)
{
    struct Plain : StrStreamWriter {};
    Plain plain;
    EXPECT_EQ(plain.asString(), "");
    EXPECT_EQ(plain.type(), "");
    EXPECT_THROW(plain.getWriter(), Assertion);
}

}
