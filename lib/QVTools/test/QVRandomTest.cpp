#include <QVTools/QVRandom.h>

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <concepts>
#include <list>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

using QVRandom::MultiplyWithCarry;

static_assert(std::uniform_random_bit_generator<MultiplyWithCarry>);
static_assert(MultiplyWithCarry::min() == 0 && MultiplyWithCarry::max() == 0xFFFFFFFFU);

// The generator is 16 KiB: keep it off the test's stack.
std::unique_ptr<MultiplyWithCarry> make(uint32_t x) { return std::make_unique<MultiplyWithCarry>(x); }

TEST(QVRandomMultiplyWithCarry, ConstructionFillsTableFromX)
{
    auto g = make(0);
    EXPECT_EQ(g->_Q[0], 0u);
    EXPECT_EQ(g->_Q[1], 0x9E3779B9u);
    EXPECT_EQ(g->_Q[2], 0x3C6EF372u); // 2 * 0x9E3779B9 modulo 2^32
    EXPECT_EQ(g->_Q[3], 3u);          // 0 ^ 0x9E3779B9 ^ 0x9E3779B9 ^ 3
    EXPECT_EQ(g->_Q[4], 0x3C6EF376u); // 0x9E3779B9 ^ 0x3C6EF372 ^ 0x9E3779B9 ^ 4
    EXPECT_EQ(g->_c, 362436u);
    EXPECT_EQ(g->_qi, 4095u);

    auto w = make(0xFFFFFFFFu);
    EXPECT_EQ(w->_Q[0], 0xFFFFFFFFu);
    EXPECT_EQ(w->_Q[1], 0x9E3779B8u);
    EXPECT_EQ(w->_Q[2], 0x3C6EF371u);
    EXPECT_EQ(w->_Q[3], 0xFFFFFFFFu ^ 0x9E3779B8u ^ 0x9E3779B9u ^ 3u);
}

TEST(QVRandomMultiplyWithCarry, FirstOutputsAfterSeedWrapToWordZero)
{
    struct Case {
        uint32_t q0, q1;
        uint32_t out0, out1;
        uint32_t carryAfter0;
    };
    // Worked by hand from t = 18782 * q + c, c = t >> 32, x = low(t) + c.
    const Case cases[] = {
        // t = 381218: no carry out; then t = 37564.
        {1, 2, 0xFFFFFFFEu - 381218u, 0xFFFFFFFEu - 37564u, 0},
        // t = 18782 * 2^32 + 343654: carry 18782, x = 362436; then t = 18782.
        {0xFFFFFFFFu, 0, 0xFFFFFFFEu - 362436u, 0xFFFFFFFEu - 18782u, 18782},
        // t = 9002 * 2^32 + 4294965492: low + carry wraps to 7198, so x = 7199
        // and the carry becomes 9003, which the next output adds.
        {0x7AB626E8u, 0, 0xFFFFFFFEu - 7199u, 0xFFFFFFFEu - 9003u, 9003},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.q0);
        std::vector<uint32_t> words(4096, 0);
        words[0] = c.q0;
        words[1] = c.q1;
        auto g = make(12345);
        (*g)();
        g->seed(words.begin(), words.end());
        EXPECT_EQ(g->_c, 362436u);
        EXPECT_EQ(g->_qi, 4095u);
        EXPECT_EQ((*g)(), c.out0);
        EXPECT_EQ(g->_qi, 0u);
        EXPECT_EQ(g->_c, c.carryAfter0);
        EXPECT_EQ(g->_Q[0], c.out0);
        EXPECT_EQ((*g)(), c.out1);
        EXPECT_EQ(g->_qi, 1u);
    }
}

TEST(QVRandomMultiplyWithCarry, IndexWrapsAfterFullLag)
{
    auto g = make(7);
    for (int i = 0; i < 4096; ++i) (*g)();
    EXPECT_EQ(g->_qi, 4095u);
    (*g)();
    EXPECT_EQ(g->_qi, 0u);
}

// Blocks of four, as the order manager draws them, across several wraps of
// the index; the table, the carry and the index end as the single draws leave them.
TEST(QVRandomMultiplyWithCarry, BlockDrawGivesTheSingleDraws)
{
    for (uint32_t x : {0u, 7u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(x);
        auto single = make(x), block = make(x);
        (*single)();
        (*block)();
        for (int n = 0; n < 3000; ++n) {
            uint32_t got[4];
            block->generate<4>(got);
            for (uint32_t v : got) ASSERT_EQ(v, (*single)()) << "block " << n;
        }
        EXPECT_EQ(block->_c, single->_c);
        EXPECT_EQ(block->_qi, single->_qi);
        EXPECT_TRUE(std::equal(std::begin(block->_Q), std::end(block->_Q), std::begin(single->_Q)));
    }
}

TEST(QVRandomMultiplyWithCarry, ShortSeedThrowsAndKeepsCarryAndIndex)
{
    auto g = make(1);
    for (int i = 0; i < 3; ++i) (*g)();
    const uint32_t c = g->_c;
    const uint32_t qi = g->_qi;
    ASSERT_NE(c, 362436u);

    std::vector<uint32_t> words(4095, 0xABCDu);
    try {
        g->seed(words.begin(), words.end());
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "QVRandom::MultiplyWithCarry::seed");
    }
    EXPECT_EQ(g->_c, c);
    EXPECT_EQ(g->_qi, qi);
    EXPECT_EQ(g->_Q[0], 0xABCDu); // the words read before the range ran out stay

    std::vector<uint32_t> none;
    EXPECT_THROW(g->seed(none.begin(), none.end()), std::invalid_argument);
}

TEST(QVRandomMultiplyWithCarry, SeedUsesOnlyFirst4096ValuesOfAnyRange)
{
    std::vector<uint32_t> longer(5000);
    for (size_t i = 0; i < longer.size(); ++i) longer[i] = static_cast<uint32_t>(i * 2654435761u);
    std::list<uint32_t> exact(longer.begin(), longer.begin() + 4096);

    auto a = make(0);
    auto b = make(99);
    a->seed(longer.begin(), longer.end());
    b->seed(exact.begin(), exact.end());
    for (int i = 0; i < 5000; ++i) ASSERT_EQ((*a)(), (*b)()) << i;
}

TEST(QVRandomMultiplyWithCarry, BoostRandomGeneratorMakesVersion4FromTwoOutputsLowFirst)
{
    std::random_device rd;
    std::vector<uint32_t> words(4096);
    for (auto& w : words) w = rd();
    auto g = make(0);
    g->seed(words.begin(), words.end());
    auto copy = std::make_unique<MultiplyWithCarry>(*g);

    boost::uuids::basic_random_generator<MultiplyWithCarry> gen(*g);
    for (int n = 0; n < 100; ++n) {
        boost::uuids::uuid u = gen();
        EXPECT_EQ(u.version(), boost::uuids::uuid::version_random_number_based);
        EXPECT_EQ(u.variant(), boost::uuids::uuid::variant_rfc_4122);

        // Each 64-bit draw is two outputs, the first as the low half, laid
        // out least significant byte first; bytes 6 and 8 carry the version
        // and variant marks.
        uint8_t expect[16];
        for (int half = 0; half < 2; ++half) {
            uint64_t v = (*copy)();
            v |= uint64_t((*copy)()) << 32;
            for (int i = 0; i < 8; ++i) expect[half * 8 + i] = uint8_t(v >> (8 * i));
        }
        for (int i = 0; i < 16; ++i) {
            if (i == 6) EXPECT_EQ(u.data[i] & 0x0F, expect[i] & 0x0F);
            else if (i == 8) EXPECT_EQ(u.data[i] & 0x3F, expect[i] & 0x3F);
            else EXPECT_EQ(u.data[i], expect[i]) << "byte " << i;
        }
    }
}

}
