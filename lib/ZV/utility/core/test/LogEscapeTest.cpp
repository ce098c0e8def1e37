#include <ZV/utility/core/LogEscape.h>

#include <gtest/gtest.h>

#include <string>

using kre::utility::escapeForLog;

namespace {

struct EscapeCase {
    std::string bytes;
    std::string shown;
};

TEST(LogEscape, SohControlAndNonAsciiBytesAreShownPrintably)
{
    const EscapeCase cases[] = {
        {"", " (0 bytes)"},
        {"8=FIX.4.2\x01" "35=D\x01", "8=FIX.4.2;35=D; (15 bytes)"},
        {std::string("a\0b", 3), "a\\x00b (3 bytes)"},
        {"line\nbreak\r\t", "line\\x0Abreak\\x0D\\x09 (12 bytes)"},
        {"\x7F\x80\xFF~ ", "\\x7F\\x80\\xFF~  (5 bytes)"},
        {"\xF1\xC5\xB1\x0C", "\\xF1\\xC5\\xB1\\x0C (4 bytes)"},
        {"back\\slash;", "back\\slash; (11 bytes)"},
    };
    for (const auto& c : cases) EXPECT_EQ(escapeForLog(c.bytes.data(), c.bytes.size()), c.shown) << c.shown;
}

TEST(LogEscape, AtMostTheLimitIsShownThenTheWholeLength)
{
    const std::string big(5000, 'x');
    EXPECT_EQ(escapeForLog(big.data(), big.size()), std::string(2048, 'x') + " (5000 bytes)");
    const std::string exact(2048, '\x01');
    EXPECT_EQ(escapeForLog(exact.data(), exact.size()), std::string(2048, ';') + " (2048 bytes)");
    EXPECT_EQ(escapeForLog("abcdef", 6, 3), "abc (6 bytes)");
    EXPECT_EQ(escapeForLog(nullptr, 7), " (7 bytes)");
}

} // namespace
