#include <QVTools/QVConvert.h>
#include <QVTools/QVFunction.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

namespace {

// Converts into exactly BufferSize<T>::bytes of room followed by a guard, so
// a conversion that overruns its room is caught.
template <class T, class F>
std::string into(T v, F conv)
{
    constexpr size_t room = QVConvert::BufferSize<T>::bytes;
    char buf[room + 8];
    std::memset(buf, '#', sizeof buf);
    size_t n = conv(v, buf);
    EXPECT_LE(n, room);
    for (size_t i = room; i < sizeof buf; ++i) EXPECT_EQ(buf[i], '#') << "overrun at " << i;
    return std::string(buf, n);
}

template <class T>
std::string digits(T v)
{
    return into(v, [](T x, char* o) { return QVConvert::doConversion<T>(x, o); });
}

template <class T>
std::string text(T v)
{
    return into(v, [](T x, char* o) { return QVConvert::toString<T>(x, o); });
}

TEST(QVConvert, IntegerExtremes)
{
    EXPECT_EQ(digits(0), "0");
    EXPECT_EQ(text(0), "0");
    EXPECT_EQ(digits(INT_MIN), "2147483648");
    EXPECT_EQ(text(INT_MIN), "-2147483648");
    EXPECT_EQ(text(INT_MIN).size(), QVConvert::BufferSize<int>::bytes);
    EXPECT_EQ(text(INT_MAX), "2147483647");
    EXPECT_EQ(text(-1), "-1");
    EXPECT_EQ(digits(-9), "9");
    EXPECT_EQ(text(-10), "-10");

    EXPECT_EQ(text(short(SHRT_MIN)), "-32768");
    EXPECT_EQ(digits(short(SHRT_MIN)), "32768");
    EXPECT_EQ(text(short(SHRT_MAX)), "32767");
    EXPECT_EQ(digits(static_cast<unsigned short>(USHRT_MAX)), "65535");

    EXPECT_EQ(text(LONG_MIN), "-9223372036854775808");
    EXPECT_EQ(digits(LONG_MIN), "9223372036854775808");
    EXPECT_EQ(text(LONG_MAX), "9223372036854775807");

    EXPECT_EQ(digits(UINT_MAX), "4294967295");
    EXPECT_EQ(digits(ULONG_MAX), "18446744073709551615");
    EXPECT_EQ(text(ULONG_MAX), "18446744073709551615");
    EXPECT_EQ(digits(0UL), "0");
}

TEST(QVConvert, AgreesWithStandardLibraryAroundPowersOfTen)
{
    for (long p = 1; p <= LONG_MAX / 10; p *= 10) {
        for (long d : {-1L, 0L, 1L}) {
            for (long v : {p + d, -(p + d), 9 * p + d, -(9 * p + d)}) {
                ASSERT_EQ(text(v), std::to_string(v));
                if (v >= INT_MIN && v <= INT_MAX) {
                    ASSERT_EQ(text(int(v)), std::to_string(int(v)));
                }
                if (v >= 0) {
                    ASSERT_EQ(digits(static_cast<unsigned long>(v)), std::to_string(v));
                }
            }
        }
    }
}

TEST(QVConvert, OtherForms)
{
    EXPECT_EQ(text(true), "true");
    EXPECT_EQ(text(false), "false");
    EXPECT_EQ(text('A'), "65");
    EXPECT_EQ(text(static_cast<signed char>(-128)), "-128");
    EXPECT_EQ(text(static_cast<unsigned char>(255)), "255");
    EXPECT_EQ(text(static_cast<const void*>(nullptr)), "0x0");
    EXPECT_EQ(text(reinterpret_cast<const void*>(uintptr_t(0xDEADBEEF))), "0xDEADBEEF");
    EXPECT_EQ(text(reinterpret_cast<const void*>(UINTPTR_MAX)), "0xFFFFFFFFFFFFFFFF");
    EXPECT_EQ(QVConvert::toString(-42), "-42");
    EXPECT_EQ(QVConvert::toString(7u), "7");
}

TEST(QVConvert, FloatingFormsFitTheirRoomAndReadBack)
{
    for (double v : {0.0, -0.5, 1e300, -DBL_MIN, -DBL_MAX, -DBL_TRUE_MIN, -2.2250738585072014e-308}) {
        std::string s = text(v);
        double back = 0;
        ASSERT_EQ(std::from_chars(s.data(), s.data() + s.size(), back).ec, std::errc()) << s;
        EXPECT_EQ(back, v) << s;
    }
    for (float v : {0.0f, -FLT_MIN, -FLT_MAX, -FLT_TRUE_MIN, 3.25f}) {
        std::string s = text(v);
        float back = 0;
        ASSERT_EQ(std::from_chars(s.data(), s.data() + s.size(), back).ec, std::errc()) << s;
        EXPECT_EQ(back, v) << s;
    }
    // 18 digits round the largest value beyond the range, and the reader
    // refuses subnormals, so these two are only checked for room.
    EXPECT_EQ(text(-LDBL_MAX), "-1.18973149535723177e+4932");
    EXPECT_EQ(text(-LDBL_TRUE_MIN), "-3.6451995318824746e-4951");
    for (long double v : {-LDBL_MIN, -LDBL_MAX / 2, 1.0L / 3}) {
        std::string s = text(v);
        long double back = 0;
        ASSERT_EQ(std::from_chars(s.data(), s.data() + s.size(), back).ec, std::errc()) << s;
        EXPECT_LE(std::fabs((back - v) / v), 1e-17L) << s;
    }
}

// --- QVFunction ---

static_assert(std::is_base_of_v<boost::function<int(int&)>, QVFunction<int(int&)>>);
static_assert(std::is_same_v<QVFunction<int(int&)>::base_type, boost::function<int(int&)>>);
static_assert(std::is_same_v<QVFunction<int(int&)>::CallerSignature, int(int&)>);
static_assert(std::is_same_v<QVFunction<void(const std::string&, int)>::S1Type, const std::string&>);

TEST(QVFunction, HoldsCallsCopiesAndReleasesTarget)
{
    QVFunction<int(int&)> empty;
    EXPECT_FALSE(empty.isValid());

    auto token = std::make_shared<int>(10);
    {
        QVFunction<int(int&)> f([token](int& x) { return x += *token; });
        ASSERT_TRUE(f.isValid());
        int v = 1;
        EXPECT_EQ(f(v), 11);
        EXPECT_EQ(v, 11);

        QVFunction<int(int&)> g(f);
        EXPECT_TRUE(g.isValid());
        EXPECT_EQ(g(v), 21);
        EXPECT_EQ(token.use_count(), 3);

        g = empty;
        EXPECT_FALSE(g.isValid());
        EXPECT_EQ(token.use_count(), 2);
    }
    EXPECT_EQ(token.use_count(), 1); // the destructor destroyed the target
}

}
