#include <ZV/utility/core/LogEscape.h>

#include <gtest/gtest.h>

namespace {

TEST(LogEscape, SohAsSemicolonOtherBytesHex)
{
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"", ""},
        {"35=D\x01" "55=IBM\x01", "35=D;55=IBM;"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"\t\r\n\x1f\x7f", "\\x09\\x0D\\x0A\\x1F\\x7F"},
        {"\xc3\xa9\xff", "\\xC3\\xA9\\xFF"},
        {" ~;=\\", " ~;=\\"},
    };
    for (const auto& c : cases) EXPECT_EQ(kre::utility::escapeForLog(c.in.data(), c.in.size()), c.out) << c.out;
}

TEST(LogEscape, LongDataIsCutWithItsTotalLength)
{
    const std::string exact(kre::utility::LogEscapeLimit, 'x');
    EXPECT_EQ(kre::utility::escapeForLog(exact.data(), exact.size()), exact);
    const std::string longer(kre::utility::LogEscapeLimit + 1, '\x01');
    EXPECT_EQ(kre::utility::escapeForLog(longer.data(), longer.size()),
              std::string(kre::utility::LogEscapeLimit, ';') + "... (2049 bytes)");
}

} // namespace
