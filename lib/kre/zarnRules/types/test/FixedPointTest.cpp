#include <kre/zarnRules/types/FixedPoint.h>

#include <boost/lexical_cast.hpp>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <sstream>
#include <string>

using kre::pool::OM::FixedPoint;
using kre::pool::OM::price_t;

namespace {

std::string text(price_t p)
{
  std::ostringstream out;
  out << p;
  return out.str();
}

TEST(FixedPointConvert, RoundsToNearestUnit)
{
  struct Case
  {
    double in;
    std::uint64_t raw;
  };
  const Case cases[] = {
    {10.03, 1003000},  // 1002999.999... in binary; truncation would give 10.02999
    {10.01, 1001000},  {0.0001, 10},        {1.0, 100000},       {0.29, 29000},
    {4.35, 435000},    {1.15, 115000},      {0.000004, 0},       {0.000006, 1},
    {12.345674, 1234567}, {12.345676, 1234568}, {0.0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(price_t::convert(c.in).raw(), c.raw) << c.in;
}

TEST(FixedPointConvert, EveryCentAndHundredthOfACentIsExact)
{
  for (std::uint64_t cents = 0; cents <= 2000000; ++cents)
    ASSERT_EQ(price_t::convert(static_cast<double>(cents) / 100.0).raw(), cents * 1000) << cents;
  for (std::uint64_t units = 0; units < 10000; ++units)
    ASSERT_EQ(price_t::convert(static_cast<double>(units) / 10000.0).raw(), units * 10) << units;
}

TEST(FixedPointConvert, OutOfRangeInputsAreBounded)
{
  EXPECT_EQ(price_t::convert(-10.03).raw(), 0u);
  EXPECT_EQ(price_t::convert(std::numeric_limits<double>::quiet_NaN()).raw(), 0u);
  EXPECT_EQ(price_t::convert(1e300).raw(), std::numeric_limits<std::uint64_t>::max());
}

TEST(FixedPointText, DotBeforeLastFiveDigits)
{
  struct Case
  {
    std::uint64_t raw;
    const char* text;
  };
  const Case cases[] = {
    {1234567, "12.34567"}, {5, "0.00005"},      {0, "0.00000"},   {100000, "1.00000"},
    {99999, "0.99999"},    {1003000, "10.03000"}, {std::numeric_limits<std::uint64_t>::max(), "184467440737095.51615"},
  };
  for (const Case& c : cases)
  {
    EXPECT_EQ(text(price_t::literal(c.raw)), c.text);
    EXPECT_EQ(boost::lexical_cast<std::string>(price_t::literal(c.raw)), c.text);
  }
}

TEST(FixedPointArithmetic, UnsignedOperations)
{
  const price_t a = price_t::literal(1005000);
  const price_t b = price_t::literal(1000000);
  EXPECT_EQ((a - b).raw(), 5000u);
  EXPECT_EQ((a + b).raw(), 2005000u);
  EXPECT_EQ((b - a).raw(), std::numeric_limits<std::uint64_t>::max() - 4999);  // wraps
  EXPECT_EQ((a * 3).raw(), 3015000u);
  EXPECT_EQ((a / 2).raw(), 502500u);
  EXPECT_TRUE(b < a && b <= a && a > b && a >= b && a != b && a == a);
  EXPECT_FALSE(a < a);
  EXPECT_DOUBLE_EQ(a.asDouble(), 10.05);
  EXPECT_EQ(price_t::decimals(), 5u);
  EXPECT_EQ(price_t::zero().raw(), 0u);
  EXPECT_EQ(price_t().raw(), 0u);
}

} // namespace
