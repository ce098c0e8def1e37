#include <ZV/fixMessage/fixBinMessage/UuidBuffer.h>

#include <gtest/gtest.h>

#include <string>

TEST(UuidBuffer, ViewOfTheTextFollowsTheLegacySwitch)
{
    const bool saved = QVUuid::legacyStringEnabled();
    const unsigned char bytes[16] = {0xFB, 0xFF, 0xBF, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0xEE};
    QVUuid u(bytes);
    UuidString s;

    struct Case { bool legacy; size_t size; };
    for (const Case c : {Case{false, 24}, Case{true, 23}}) {
        QVUuid::enableLegacyString(c.legacy);
        kre::fix::bin::TagValueBuffer v = bufferFromStringizedUuid(s, u);
        EXPECT_EQ(v._start, s.buffer);
        ASSERT_EQ(v._size, c.size);
        EXPECT_EQ(std::string(v._start, v._size), u.asString()) << "legacy " << c.legacy;
    }
    QVUuid::enableLegacyString(saved);
}
