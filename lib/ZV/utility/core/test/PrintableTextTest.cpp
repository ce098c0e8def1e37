#include <ZV/utility/core/PrintableText.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using kre::utility::printableText;

TEST(PrintableText, SeparatorsControlAndHighBytesAreShownAndTheLengthFollows)
{
    struct Case {
        std::string in;
        std::size_t limit;
        std::string out;
    };
    const Case cases[] = {
        {std::string("8=FIX.4.2\x01" "35=US\x01", 16), 2048, "8=FIX.4.2;35=US; (16 bytes)"},
        {std::string("a\nb\x7f\xff\x00z", 7), 2048, "a\\x0Ab\\x7F\\xFF\\x00z (7 bytes)"},
        {std::string(3000, 'x'), 2048, std::string(2048, 'x') + " (3000 bytes)"},
        {std::string("\x01\x02", 2), 1, "; (2 bytes)"},
        {"", 2048, " (0 bytes)"},
    };
    for (const Case& c : cases) EXPECT_EQ(printableText(c.in.data(), c.in.size(), c.limit), c.out) << c.in;
    EXPECT_EQ(printableText(nullptr, 5), " (5 bytes)");
}

}
