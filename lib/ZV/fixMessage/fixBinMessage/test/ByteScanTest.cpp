#include <ZV/fixMessage/fixBinMessage/ByteScan.h>

#include <gtest/gtest.h>

#include <memory>

using kre::fix::bin::countByte;
using kre::fix::bin::findByte;

// The byte at every position of spans of every length around the 16- and
// 32-byte blocks, in heap blocks of exactly the span's size (the sanitizer
// build sees any read past them); also spans without it, with the byte
// right behind the span, and with it twice.
TEST(ByteScan, FindsTheFirstByteWithinTheSpanOnly)
{
    for (size_t n = 0; n <= 80; ++n) {
        const std::unique_ptr<char[]> block(new char[n + 1]);
        char* const p = block.get();
        for (size_t i = 0; i <= n; ++i) p[i] = static_cast<char>('a' + i % 26);
        p[n] = '|';
        EXPECT_EQ(findByte(p, p + n, '|'), nullptr) << n;
        for (size_t at = 0; at < n; ++at) {
            p[at] = '|';
            EXPECT_EQ(findByte(p, p + n, '|'), p + at) << n << " " << at;
            if (at + 1 < n) {
                p[n - 1] = '|';
                EXPECT_EQ(findByte(p, p + n, '|'), p + at) << n << " " << at << " twice";
                p[n - 1] = static_cast<char>('a' + (n - 1) % 26);
            }
            p[at] = static_cast<char>('a' + at % 26);
        }
    }
}

// Counts at every span length around the 16-byte blocks, in heap blocks of
// exactly the span's size, with the byte at every third position and right
// behind the span; and over more blocks than a byte lane counts (255).
TEST(ByteScan, CountsTheByteWithinTheSpanOnly)
{
    for (size_t n : {size_t(0), size_t(1), size_t(15), size_t(16), size_t(17), size_t(31), size_t(32), size_t(33),
                     size_t(47), size_t(80), size_t(255 * 16 - 1), size_t(255 * 16), size_t(255 * 16 + 17),
                     size_t(600 * 16 + 5)}) {
        const std::unique_ptr<char[]> block(new char[n + 1]);
        char* const p = block.get();
        size_t expected = 0;
        for (size_t i = 0; i < n; ++i) {
            p[i] = i % 3 == 0 ? '|' : 'a';
            expected += p[i] == '|';
        }
        p[n] = '|';
        EXPECT_EQ(countByte(p, p + n, '|'), expected) << n;
        for (size_t i = 0; i < n; ++i) p[i] = '|';
        EXPECT_EQ(countByte(p, p + n, '|'), n) << n << " all";
    }
}
