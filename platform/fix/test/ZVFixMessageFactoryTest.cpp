#include <fix/ZVFixMessageFactory.h>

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
