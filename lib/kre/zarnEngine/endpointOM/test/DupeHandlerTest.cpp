#include <kre/zarnEngine/endpointOM/DupeHandler.h>

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using kre::pool::OM::DupeHandler;

QVUuid uuidOf(unsigned char first, unsigned char last)
{
    unsigned char raw[16] = {};
    for (int i = 0; i < 16; ++i) raw[i] = static_cast<unsigned char>(i * 17);
    raw[0] = first;
    raw[15] = last;
    return QVUuid(raw);
}

uint64_t combine(uint64_t seed, uint64_t v)
{
    return seed ^ (v + 0x9e3779b9ULL + (seed << 6) + (seed >> 2));
}

uint64_t expectedHash(const QVUuid& u, uint32_t version)
{
    uint64_t uuidHash = 0;
    for (unsigned char b : u.data) uuidHash = combine(uuidHash, b);
    return combine(combine(0, uuidHash), version);
}

TEST(DupeHandlerTest, PairHashCombinesUuidHashThenVersion)
{
    const struct {
        QVUuid uuid;
        uint32_t version;
    } cases[] = {
        {QVUuid(), 0},
        {uuidOf(1, 2), 1},
        {uuidOf(0xff, 0xfe), 0xffffffffu},
    };
    for (const auto& c : cases) {
        const DupeHandler::UuidVidPair p(c.uuid, c.version);
        EXPECT_EQ(DupeHandler::QVHashPair()(p), expectedHash(c.uuid, c.version)) << c.version;
    }
    const DupeHandler::UuidVidPair p(uuidOf(1, 2), 7);
    EXPECT_NE(DupeHandler::QVHashPair()(p), DupeHandler::QVHashPair()({uuidOf(1, 2), 8}));
    EXPECT_NE(DupeHandler::QVHashPair()(p), DupeHandler::QVHashPair()({uuidOf(2, 1), 7}));
}

TEST(DupeHandlerTest, ContainerMatchesUuidAndVersion)
{
    DupeHandler::UuidVidContainer seen;
    EXPECT_TRUE(seen.insert({uuidOf(1, 2), 3}).second);
    EXPECT_FALSE(seen.insert({uuidOf(1, 2), 3}).second);
    EXPECT_TRUE(seen.insert({uuidOf(1, 2), 4}).second);
    EXPECT_TRUE(seen.insert({uuidOf(1, 3), 3}).second);
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen.count({uuidOf(1, 2), 4}), 1u);
    EXPECT_EQ(seen.count({uuidOf(1, 2), 5}), 0u);
    EXPECT_EQ(seen.erase({uuidOf(1, 2), 3}), 1u);
    EXPECT_EQ(seen.count({uuidOf(1, 2), 3}), 0u);
}

} // namespace
