#include <ZV/utility/core/MilliTime.h>

#include <toolkit/QVBaseException.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <limits>
#include <ostream>
#include <string>

namespace kre::utility {
void PrintTo(const MilliTime& t, std::ostream* os)
{
    *os << "(" << t.seconds() << ", " << t.milliseconds() << ")";
}
}

using kre::utility::BinOMemoryStream;
using kre::utility::MilliTime;

namespace {

const MilliTime Null;
constexpr time_t MaxSeconds = std::numeric_limits<time_t>::max();

std::string bytes(std::initializer_list<int> list)
{
    std::string s;
    for (int b : list) s.push_back(static_cast<char>(b));
    return s;
}

// A binary header declaring the writer's word size, then the payload.
std::string withHeader(uint32_t bitness, const std::string& payload)
{
    BinOMemoryStream<8192> out;
    QVFastStreamBinHeader(4, 0, bitness).streamOut(out);
    out.append(payload);
    return out.asString();
}

TEST(MilliTime, ConstructionChecksRange)
{
    struct Case {
        time_t seconds;
        unsigned short ms;
        bool null;
    } const cases[] = {
        {0, 0, false}, {0, 999, false}, {MaxSeconds, 999, false},
        {5, 1000, true}, {5, 65535, true}, {-2, 0, true}, {-1, 0, true}, {-1, 5, true},
    };
    for (const Case& c : cases) {
        const MilliTime t(c.seconds, c.ms);
        EXPECT_EQ(!t, c.null) << c.seconds << "," << c.ms;
        if (c.null) {
            EXPECT_EQ(t.seconds(), -1);
            EXPECT_EQ(t.milliseconds(), 0);
        } else {
            EXPECT_EQ(t.seconds(), c.seconds);
            EXPECT_EQ(t.milliseconds(), c.ms);
        }
    }
    EXPECT_TRUE(!MilliTime());
    EXPECT_EQ(MilliTime::null(), MilliTime());
    EXPECT_EQ(kre::utility::null_.seconds(), -1);
}

TEST(MilliTime, Arithmetic)
{
    struct Case {
        char op;
        MilliTime a, b, expected;
    } const cases[] = {
        {'+', {10, 600}, {0, 500}, {11, 100}},
        {'+', {0, 999}, {0, 1}, {1, 0}},
        {'+', {0, 999}, {0, 999}, {1, 998}},
        {'+', {7, 0}, {0, 0}, {7, 0}},
        {'+', Null, {1, 0}, Null},
        {'+', {1, 0}, Null, Null},
        {'+', {MaxSeconds, 0}, {1, 0}, Null},
        {'+', {MaxSeconds, 500}, {0, 500}, Null},
        {'-', {10, 600}, {3, 700}, {6, 900}},
        {'-', {3, 0}, {3, 0}, {0, 0}},
        {'-', {5, 0}, {4, 999}, {0, 1}},
        {'-', {3, 500}, {3, 200}, {0, 300}},
        {'-', {3, 0}, {3, 1}, Null},
        {'-', {2, 0}, {5, 0}, Null},
        {'-', {2, 900}, {5, 100}, Null},
        {'-', {MaxSeconds, 0}, {0, 0}, {MaxSeconds, 0}},
        {'-', Null, {0, 0}, Null},
        {'-', {0, 0}, Null, Null},
    };
    for (const Case& c : cases) {
        const MilliTime r = c.op == '+' ? c.a + c.b : c.a - c.b;
        EXPECT_EQ(r, c.expected) << "(" << c.a.seconds() << "," << c.a.milliseconds() << ") " << c.op << " ("
                                 << c.b.seconds() << "," << c.b.milliseconds() << ")";
    }
}

TEST(MilliTime, OrdersBySecondsThenMilliseconds)
{
    EXPECT_LT(MilliTime(1, 999), MilliTime(2, 0));
    EXPECT_LT(MilliTime(2, 0), MilliTime(2, 1));
    EXPECT_LT(Null, MilliTime(0, 0));
    EXPECT_NE(MilliTime(0, 0), Null);
}

TEST(MilliTime, NowReadsTheClock)
{
    const time_t before = std::time(nullptr);
    const MilliTime now = MilliTime::now();
    const time_t after = std::time(nullptr);
    ASSERT_FALSE(!now);
    EXPECT_GE(now.seconds(), before);
    // std::time reads a coarse clock that can trail the precise one by a tick.
    EXPECT_LE(now.seconds(), after + 1);
    EXPECT_LT(now.milliseconds(), 1000);
}

TEST(MilliTime, TextIsToolkitTimeAndThreeMillisecondDigits)
{
    EXPECT_EQ(MilliTime(0, 5).asString(), "1970-01-01 00:00:00.005");
    EXPECT_EQ(MilliTime(1362493800, 999).asString(), "2013-03-05 14:30:00.999");
    EXPECT_EQ(MilliTime(59, 70).asString(), "1970-01-01 00:00:59.070");
    EXPECT_EQ(Null.asString(), "1969-12-31 23:59:59.000");
}

TEST(MilliTimeBinary, StreamStartsWithShortLengthsAndZeroHeader)
{
    BinOMemoryStream<8192> out;
    EXPECT_EQ(BinOMemoryStream<8192>::BufferSize, 8192u);
    EXPECT_EQ(out.compatibility(), QVFastOBinStreamBase::BASE3x1);
    EXPECT_EQ(out.getBinHeader().versionMajor(), 0u);
    EXPECT_EQ(out.getBinHeader().versionMinor(), 0u);
    EXPECT_EQ(out.getBinHeader().bitness(), 0u);
    EXPECT_EQ(out.pcount(), 0u);
}

TEST(MilliTimeBinary, WritesTenBigEndianBytes)
{
    struct Case {
        MilliTime time;
        std::string bytes;
    } const cases[] = {
        {{1, 2}, bytes({0, 0, 0, 0, 0, 0, 0, 1, 0, 2})},
        {{0x0102030405060708, 999}, bytes({1, 2, 3, 4, 5, 6, 7, 8, 0x03, 0xE7})},
        {Null, bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0})},
    };
    for (const Case& c : cases) {
        // 4-byte lengths (BASE3x1) must not shorten the seconds.
        BinOMemoryStream<8192> out;
        out << c.time;
        EXPECT_EQ(out.asString(), c.bytes) << c.time.seconds();
    }
    BinOMemoryStream<8192> two;
    two << MilliTime(1, 2) << MilliTime(3, 4);
    EXPECT_EQ(two.asString(), bytes({0, 0, 0, 0, 0, 0, 0, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 3, 0, 4}));
}

TEST(MilliTimeBinary, ReadsSecondsWidthFromHeader)
{
    const std::string payload = bytes({0, 0, 0, 0, 0, 0, 0, 1, 0, 2});
    struct Case {
        const char* name;
        std::string data;
        MilliTime expected;
        size_t left;
    } const cases[] = {
        {"no header", payload, {1, 2}, 0},
        {"bitness 64", withHeader(64, payload), {1, 2}, 0},
        // The first four bytes are the seconds, the next two the milliseconds.
        {"bitness 32", withHeader(32, payload), {0, 0}, 4},
        {"bitness 32, negative", withHeader(32, bytes({0xFF, 0xFF, 0xFF, 0xFE, 0, 1})), Null, 0},
        {"bitness 32, sign bit clear", withHeader(32, bytes({0x7F, 0xFF, 0xFF, 0xFF, 0, 1})), {0x7FFFFFFF, 1}, 0},
        {"milliseconds 1000", bytes({0, 0, 0, 0, 0, 0, 0, 1, 0x03, 0xE8}), Null, 0},
        {"negative seconds", bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0, 0}), Null, 0},
    };
    for (const Case& c : cases) {
        QVMemoryBufferIBinStream in(c.data);
        MilliTime t(9, 9);
        in >> t;
        EXPECT_EQ(t, c.expected) << c.name;
        EXPECT_EQ(in.currentSize(), c.left) << c.name;
    }
}

TEST(MilliTimeBinary, ShortInputThrowsAndChangesNothing)
{
    const std::string nine = bytes({0, 0, 0, 0, 0, 0, 0, 1, 0});
    const std::string five = withHeader(32, bytes({0, 0, 0, 1, 0}));
    for (const std::string* data : {&nine, &five}) {
        QVMemoryBufferIBinStream in(*data);
        const size_t before = in.currentSize();
        MilliTime t(9, 9);
        EXPECT_THROW(in >> t, QVBufferUnderflowException);
        EXPECT_EQ(t, MilliTime(9, 9));
        EXPECT_EQ(in.currentSize(), before);
    }
}

TEST(MilliTimeBinary, RoundTrip)
{
    const MilliTime values[] = {{0, 0}, {1, 2}, {1362493800, 123}, {MaxSeconds, 999}, Null};
    BinOMemoryStream<8192> out;
    for (const MilliTime& v : values) out << v;
    const std::string data = out.asString();
    QVMemoryBufferIBinStream in(data);
    for (const MilliTime& v : values) {
        MilliTime t;
        in >> t;
        EXPECT_EQ(t, v);
    }
    EXPECT_EQ(in.currentSize(), 0u);
}

}
