#include <fix/ZVFixMessageFactory.h>
#include <QVTools/QVMemoryStream.h>
#include <toolkit/QVBaseException.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ZVFixMessageFactory, ParsesFieldsOrRefusesTheText)
{
    struct Case {
        std::string text;
        bool parsed;
        size_t fields;
    };
    const Case cases[] = {
        {"8=FIX.4.2\x01" "35=D\x01" "10914=abc\x01", true, 3},
        {"35=D\x01" "11=X", true, 2},
        {"35=D\x01" "35=8\x01", true, 1},
        {"", false, 0},
        {"35D\x01", false, 0},
        {"=D\x01", false, 0},
        {"0=D\x01", false, 0},
        {"35=\x01", true, 1},
        {"35=D\x01" "7202=", true, 2},
        {"x5=D\x01", false, 0},
        {"35=D\x01\x01", false, 0},
        {"99999999=D", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ZVFixMessagePtr m = ZVFixMessageFactory::allocate(c.text.data(), c.text.size());
        ASSERT_EQ(static_cast<bool>(m), c.parsed);
        if (m) {
            EXPECT_EQ(m->fields().size(), c.fields);
        }
    }
    ZVFixMessagePtr m = ZVFixMessageFactory::allocate("35=D\x01" "35=8\x01", 10);
    std::string v;
    ASSERT_TRUE(m->getField(35, v));
    EXPECT_EQ(v, "8");
    EXPECT_FALSE(ZVFixMessageFactory::allocate(nullptr, 4));
}

// The text forms keep field order; a pair set with replace overwrites, without keeps the first.
TEST(ZVFixMessage, TextFormsAndSetPair)
{
    ZVFixMessagePtr m = ZVFixMessageFactory::allocate("8=FIX.4.2\x01" "35=8\x01", 15);
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->_setPair(12600, ZVFixBuffer("123", 3), true));
    EXPECT_TRUE(m->_setPair(35, ZVFixBuffer("D", 1), false));
    EXPECT_EQ(m->getFixString(), "8=FIX.4.2\x01" "35=8\x01" "12600=123\x01");
    EXPECT_TRUE(m->_setPair(12600, ZVFixBuffer("45", 2), true));
    EXPECT_EQ(m->asString(';'), "8=FIX.4.2;35=8;12600=45;");
}

}

namespace {

// A record holds a message as text FIX behind a length as wide as the
// stream's; a zero length is no message.
TEST(ZVFixMessageFactoryRecord, ReadsBackWhatItWrites)
{
    const std::string text = "8=FIX.4.2\x01" "35=D\x01" "55=IBM\x01" "58=\x01";
    const ZVFixMessagePtr m = ZVFixMessageFactory::allocate(text.data(), text.size());
    ASSERT_TRUE(m);
    for (auto compatibility : {QVFastOBinStreamBase::BASE3x1, QVFastOBinStreamBase::BASE4x0}) {
        QVMemoryBufferOBinStream<64> out(compatibility);
        out.getBinHeader().streamOut(out);
        ZVFixMessageFactory::serialize(*m, out);
        out << static_cast<unsigned long>(0);
        const std::string bytes = out.asString();
        QVMemoryBufferIBinStream in(bytes);
        const ZVFixMessagePtr back = ZVFixMessageFactory::deserialize(in);
        ASSERT_TRUE(back) << compatibility;
        EXPECT_EQ(back->getFixString(), text);
        EXPECT_FALSE(ZVFixMessageFactory::deserialize(in));
        EXPECT_EQ(in.currentSize(), 0u);
        EXPECT_THROW(ZVFixMessageFactory::deserialize(in), QVBufferUnderflowException);
    }
    // A length beyond the record.
    QVMemoryBufferOBinStream<64> out(QVFastOBinStreamBase::BASE3x1);
    out << static_cast<unsigned long>(1000) << 'x';
    const std::string bytes = out.asString();
    QVMemoryBufferIBinStream in(bytes);
    EXPECT_THROW(ZVFixMessageFactory::deserialize(in), QVBufferUnderflowException);
}

} // namespace
