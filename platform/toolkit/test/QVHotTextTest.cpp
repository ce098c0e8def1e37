#include <toolkit/QVHotText.h>

#include <gtest/gtest.h>

namespace {

const std::uint8_t* at(std::uintptr_t address) { return reinterpret_cast<const std::uint8_t*>(address); }

struct HotTextCase {
    std::uint32_t version;
    std::uintptr_t begin;
    std::uintptr_t end;
    int result;
};

TEST(HotText, ChecksTheRecordAndMapsNothing)
{
    constexpr std::uintptr_t Page = HUGEPAGE_TEXT_PAGE_SIZE;
    const HotTextCase cases[] = {
        {20130304, 4 * Page, 6 * Page, 0},
        {20130305, 4 * Page, 6 * Page, -2},
        {20130304, 4 * Page + 4096, 6 * Page, -3},
        {20130304, 4 * Page, 6 * Page - 1, -3},
        {20130304, 6 * Page, 6 * Page, -3},
        {20130304, 6 * Page, 4 * Page, -3},
    };
    for (const auto& c : cases) {
        const hugepage_text_configuration record{c.version, at(c.begin), at(c.end)};
        EXPECT_EQ(initialize_hot_text(0, nullptr, nullptr, &record), c.result) << c.begin << " " << c.end;
    }
    EXPECT_EQ(initialize_hot_text(0, nullptr, nullptr, nullptr), -1);
}

} // namespace
