#include <ZV/utility/core/XmlEscape.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(XmlEscape, MarkupAndControlCharactersCannotLeaveTheirText)
{
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"", ""},
        {"plain /var/run", "plain /var/run"},
        {"a<b>&c", "a&lt;b&gt;&amp;c"},
        {"say \"hi\" 'x'", "say &quot;hi&quot; &apos;x&apos;"},
        {"t\tl\nr\r", "t&#9;l&#10;r&#13;"},
        {std::string("nul\0bell\x07", 9), "nul\xEF\xBF\xBD" "bell\xEF\xBF\xBD"},
        {"\xC3\xA9", "\xC3\xA9"},
    };
    for (const auto& c : cases) EXPECT_EQ(kre::utility::xmlEscaped(c.in), c.out) << c.in;
    std::string out = "<x>";
    kre::utility::appendXmlEscaped(out, "&");
    EXPECT_EQ(out, "<x>&amp;");
}

}
