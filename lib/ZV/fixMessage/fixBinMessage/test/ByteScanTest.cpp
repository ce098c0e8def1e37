#include <ZV/fixMessage/fixBinMessage/ByteScan.h>

#include <gtest/gtest.h>

#include <memory>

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
