#include <QVTools/QVMemoryStream.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <iomanip>
#include <string>
#include <vector>

namespace {

std::string bytes(std::initializer_list<int> v)
{
    std::string s;
    for (int b : v) s.push_back(static_cast<char>(b));
    return s;
}

std::string signature() { return std::string(QVBaseInternal::BIN_HEADER_SIGNATURE, 8); }

// ---------------------------------------------------------------------------
// QVMemoryOBuffer

struct GrowthCase {
    size_t filled;
    size_t requested;
    size_t expectedCapacity;
    bool expectInline;
};

TEST(QVMemoryOBuffer, FreshBufferIsInline)
{
    QVMemoryOBuffer<8192> b;
    EXPECT_EQ(b.allocatedSize(), 8192u);
    EXPECT_EQ(b.pcount(), 0u);
    EXPECT_TRUE(b.isOrphanExpensive());
    EXPECT_EQ(b.fixedSize(), 8192u);
}

TEST(QVMemoryOBuffer, GrowthDoublesAndAddsOversizedRequests)
{
    const GrowthCase cases[] = {
        {8000, 192, 8192, true},          // exactly fits
        {8000, 300, 16384, false},        // doubles
        {8000, 20000, 16384 + 20000, false},  // request larger than capacity is added
        {0, 8193, 16384 + 8193, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.filled << "+" << c.requested);
        QVMemoryOBuffer<8192> b;
        std::string head(c.filled, 'a');
        b.append(head.data(), head.size());
        std::string tail(c.requested, 'b');
        b.append(tail.data(), tail.size());
        EXPECT_EQ(b.allocatedSize(), c.expectedCapacity);
        EXPECT_EQ(b.isOrphanExpensive(), c.expectInline);
        EXPECT_EQ(b.asString(), head + tail);
    }
}

TEST(QVMemoryOBuffer, GrowsAgainFromTheHeapKeepingContent)
{
    // ASan checks that the first heap block is freed, not leaked or freed twice.
    QVMemoryOBuffer<16> b;
    std::string expected;
    for (int i = 0; i < 200; ++i) {
        std::string piece = std::to_string(i) + ";";
        b.append(piece.data(), piece.size());
        expected += piece;
    }
    EXPECT_EQ(b.asString(), expected);
    EXPECT_GE(b.allocatedSize(), expected.size());
}

TEST(QVMemoryOBuffer, GetWritePointerMakesRoomWithoutAdvancing)
{
    QVMemoryOBuffer<8> b;
    b.append("abcdef", 6);
    size_t n = 5;
    char* p = b.getWritePointer(n);
    EXPECT_GE(n, 5u);
    EXPECT_EQ(b.pcount(), 6u);
    std::memcpy(p, "ghi", 3);
    b.advanceWrite(3);
    EXPECT_EQ(b.asString(), "abcdefghi");
}

TEST(QVMemoryOBuffer, HeapOnlyVariant)
{
    QVMemoryOBuffer<0> b;
    EXPECT_FALSE(b.isOrphanExpensive());
    std::string big(5000, 'z');
    b.append(big.data(), big.size());
    b.append('!', 3);
    EXPECT_EQ(b.asString(), big + "!!!");

    QVMemoryOBuffer<0> empty(0);
    EXPECT_EQ(empty.allocatedSize(), 0u);
    empty.append("x", 1);
    EXPECT_EQ(empty.asString(), "x");
}

TEST(QVMemoryOBuffer, OrphanHandsOverTheBlockAndStartsAgain)
{
    QVMemoryOBuffer<8> inl;
    inl.append("abc", 3);
    auto p1 = inl.orphan();
    EXPECT_EQ(std::string(p1.first, p1.second), "abc");
    delete[] p1.first;
    EXPECT_EQ(inl.pcount(), 0u);

    QVMemoryOBuffer<8> heap;
    heap.append("0123456789", 10);
    EXPECT_FALSE(heap.isOrphanExpensive());
    auto p2 = heap.orphan();
    EXPECT_EQ(std::string(p2.first, p2.second), "0123456789");
    EXPECT_TRUE(heap.isOrphanExpensive());
    EXPECT_EQ(heap.allocatedSize(), 8u);

    // The block goes back into another buffer, which frees it.
    QVMemoryOBuffer<8> other;
    other.adopt(p2.first, 10, p2.second);
    other.append("ab", 2);
    EXPECT_EQ(other.asString(), "0123456789ab");
}

TEST(QVMemoryOBuffer, CopyResetSeekReinit)
{
    QVMemoryOBuffer<8> a("hello world", 11);
    QVMemoryOBuffer<8> b(a);
    b.append("!", 1);
    EXPECT_EQ(a.asString(), "hello world");
    EXPECT_EQ(b.asString(), "hello world!");

    b.seek(5);
    EXPECT_EQ(b.asString(), "hello");
    b.seek(7);
    EXPECT_EQ(b.asString(), std::string("hello\0\0", 7));
    b.reset();
    EXPECT_EQ(b.pcount(), 0u);

    b.reinit(4);
    EXPECT_EQ(b.allocatedSize(), 8u);
    EXPECT_TRUE(b.isOrphanExpensive());
    b.reinit(100);
    EXPECT_EQ(b.allocatedSize(), 100u);
    EXPECT_EQ(b.pcount(), 0u);

    char* block = new char[4];
    std::memcpy(block, "xy", 2);
    QVMemoryOBuffer<8> adopted(block, 4, true, 2);
    adopted.append("zzz", 3);
    EXPECT_EQ(adopted.asString(), "xyzzz");

    char local[3] = {'q', 'r', 's'};
    QVMemoryOBuffer<8> copied(local, 3, false, 3);
    local[0] = 'X';
    EXPECT_EQ(copied.asString(), "qrs");
}

// ---------------------------------------------------------------------------
// Text streams

TEST(QVMemoryBufferOStrStream, ValuesAsText)
{
    struct Case {
        std::string expected;
        void (*write)(QVMemoryBufferOStrStream<8192>&);
    };
    const Case cases[] = {
        {"-2147483648", [](QVMemoryBufferOStrStream<8192>& s) { s << INT_MIN; }},
        {"2147483647", [](QVMemoryBufferOStrStream<8192>& s) { s << INT_MAX; }},
        {"0", [](QVMemoryBufferOStrStream<8192>& s) { s << 0; }},
        {"4294967295", [](QVMemoryBufferOStrStream<8192>& s) { s << UINT_MAX; }},
        {"18446744073709551615", [](QVMemoryBufferOStrStream<8192>& s) { s << ULONG_MAX; }},
        {"-9223372036854775808", [](QVMemoryBufferOStrStream<8192>& s) { s << LONG_MIN; }},
        {"-32768", [](QVMemoryBufferOStrStream<8192>& s) { s << static_cast<short>(SHRT_MIN); }},
        {"65535", [](QVMemoryBufferOStrStream<8192>& s) { s << static_cast<unsigned short>(USHRT_MAX); }},
        {"true", [](QVMemoryBufferOStrStream<8192>& s) { s << true; }},
        {"false", [](QVMemoryBufferOStrStream<8192>& s) { s << false; }},
        {"x=", [](QVMemoryBufferOStrStream<8192>& s) { s << 'x' << static_cast<unsigned char>('='); }},
        {"", [](QVMemoryBufferOStrStream<8192>& s) { s << static_cast<const char*>(nullptr); }},
        {"abc", [](QVMemoryBufferOStrStream<8192>& s) { s << "abc"; }},
        {"0x0", [](QVMemoryBufferOStrStream<8192>& s) { s << static_cast<const void*>(nullptr); }},
        {"1.5", [](QVMemoryBufferOStrStream<8192>& s) { s << 1.5; }},
        {"---ab", [](QVMemoryBufferOStrStream<8192>& s) { s.append('-', 3).append("abc", 2); }},
        {"35=D|", [](QVMemoryBufferOStrStream<8192>& s) { s << 35 << '=' << std::string("D") << "|"; }},
    };
    for (const auto& c : cases) {
        QVMemoryBufferOStrStream<8192> s;
        c.write(s);
        EXPECT_EQ(s.asString(), c.expected);
        EXPECT_EQ(s.pcount(), c.expected.size());
    }
}

QVMemoryBufferOStrStream<8192>& soh(QVMemoryBufferOStrStream<8192>& s) { return s << '\x01'; }

TEST(QVMemoryBufferOStrStream, ManipulatorIsCalledWithTheStream)
{
    QVMemoryBufferOStrStream<8192> s;
    s << "8=FIX.4.2" << soh << "9=" << 0 << soh;
    EXPECT_EQ(s.asString(), "8=FIX.4.2\x01" "9=0\x01");
}

TEST(QVMemoryBufferOStrStream, NumbersNearTheEndOfInlineRoomGrowTheBuffer)
{
    // The longest form is reserved before converting, so a number that
    // would straddle the end of the inline room moves to a heap block.
    QVMemoryBufferOStrStream<16> s;
    s.append('.', 10);
    s << LONG_MIN << ' ' << ULONG_MAX;
    EXPECT_EQ(s.asString(), std::string(10, '.') + "-9223372036854775808 18446744073709551615");
    EXPECT_FALSE(s.isOrphanExpensive());

    QVMemoryBufferOStrStream<8192> big;
    std::string expected;
    for (int i = 0; i < 3000; ++i) {
        big << i << ',';
        expected += std::to_string(i) + ",";
    }
    EXPECT_GT(expected.size(), 8192u);
    EXPECT_EQ(big.asString(), expected);
}

TEST(QVCStringOStrStream, BuildsItsString)
{
    QVCStringOStrStream s;
    s << "n=" << -42 << ' ' << 7u << ' ' << true;
    s.append('#', 2);
    EXPECT_EQ(s.asString(), "n=-42 7 true##");
}

TEST(QVFastStdOStream, FormatsThroughTheStandardStream)
{
    QVFastStdOStream s;
    s << std::setw(4) << std::setfill('0') << 42;
    EXPECT_EQ(s.asString(), "0042");
}

// ---------------------------------------------------------------------------
// Standard-stream adapter

TEST(QVFastOStreamStdAdapter, BlockWritesLandAtOnceSingleCharactersOnFlush)
{
    // This standard library formats numbers and writes them as one block;
    // characters put one at a time sit in the window until committed.
    QVMemoryBufferOStrStream<8192> s;
    s << "head:";
    {
        QVFastOStreamStdAdapter<QVMemoryBufferOStrStream<8192>> os(s, 1024);
        os << std::string("text");
        EXPECT_EQ(s.asString(), "head:text");
        os.put('a').put('b');
        EXPECT_EQ(s.asString(), "head:text");
        os.flush();
        EXPECT_EQ(s.asString(), "head:textab");
        os.put('c');
        os << 12345;  // commits the window, then appends
        EXPECT_EQ(s.asString(), "head:textabc12345");
        os << std::hex << 255;
        os.put('!');
    }
    EXPECT_EQ(s.asString(), "head:textabc12345ff!");
}

TEST(QVFastOStreamStdAdapter, WindowsBeyondInlineRoom)
{
    QVMemoryBufferOStrStream<64> s;
    std::string expected;
    {
        QVFastOStreamStdAdapter<QVMemoryBufferOStrStream<64>> os(s, 16);
        for (int i = 0; i < 500; ++i) {
            os << i << ';';
            expected += std::to_string(i) + ";";
            if (i % 97 == 0) {
                os << std::string(100, 'x');
                expected += std::string(100, 'x');
            }
        }
    }
    EXPECT_EQ(s.asString(), expected);
}

// ---------------------------------------------------------------------------
// Binary streams

TEST(QVFastOBinStream, BigEndianLayout)
{
    QVMemoryBufferOBinStream<8192> out(QVFastOBinStreamBase::BASE4x0);
    out << static_cast<unsigned short>(0x0102) << -2 << 0x0A0B0C0D0E0F1011ul << true << 'Z'
        << std::string("ab");
    const std::string expected = bytes({0x01, 0x02,                                       //
                                        0xFF, 0xFF, 0xFF, 0xFE,                           //
                                        0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11,   //
                                        0x01, 'Z',                                        //
                                        0, 0, 0, 0, 0, 0, 0, 2, 'a', 'b'});
    EXPECT_EQ(out.asString(), expected);

    QVMemoryBufferOBinStream<8192> legacy(QVFastOBinStreamBase::BASE3x1);
    legacy << 5ul << std::string("x");
    EXPECT_EQ(legacy.asString(), bytes({0, 0, 0, 5, 0, 0, 0, 1, 'x'}));
}

TEST(QVFastOBinStream, GrowsBeyondInlineRoom)
{
    QVMemoryBufferOBinStream<16> out;
    for (unsigned i = 0; i < 1000; ++i) out << i;
    ASSERT_EQ(out.pcount(), 4000u);
    std::string data = out.asString();
    QVMemoryBufferIBinStream in(data);
    for (unsigned i = 0; i < 1000; ++i) {
        unsigned v = 0;
        in >> v;
        ASSERT_EQ(v, i);
    }
    EXPECT_EQ(in.currentSize(), 0u);
}

TEST(QVFastStreamBinHeader, WireFormAndRoundTrip)
{
    QVMemoryBufferOBinStream<8192> out(QVFastOBinStreamBase::BASE4x0);
    QVFastStreamBinHeader(3, 7, 64).streamOut(out);
    EXPECT_EQ(out.asString(), signature() + bytes({0, 0, 0, 3, 0, 0, 0, 7, 0, 0, 0, 64}));
    out << std::string("payload") << -5L << 1.25 << 0.5f;

    std::string data = out.asString();
    QVMemoryBufferIBinStream in(data);
    const auto& h = in.getBinHeader();
    EXPECT_TRUE(h.isValid());
    EXPECT_EQ(h.versionMajor(), 3u);
    EXPECT_EQ(h.versionMinor(), 7u);
    EXPECT_EQ(h.bitness(), 64u);
    std::string s;
    long l = 0;
    double d = 0;
    float f = 0;
    in >> s >> l >> d >> f;
    EXPECT_EQ(s, "payload");
    EXPECT_EQ(l, -5L);
    EXPECT_EQ(d, 1.25);
    EXPECT_EQ(f, 0.5f);
    EXPECT_EQ(in.currentSize(), 0u);
}

TEST(QVFastStreamBinHeader, WriterHeaderMatchesItsLengthWidth)
{
    for (auto c : {QVFastOBinStreamBase::BASE3x1, QVFastOBinStreamBase::BASE4x0}) {
        QVMemoryBufferOBinStream<8192> out(c);
        out.getBinHeader().streamOut(out);
        out << 123456ul << std::string("abc");
        std::string data = out.asString();
        QVMemoryBufferIBinStream in(data);
        EXPECT_TRUE(in.getBinHeader().isValid());
        unsigned long n = 0;
        std::string s;
        in >> n >> s;
        EXPECT_EQ(n, 123456ul);
        EXPECT_EQ(s, "abc");
    }
}

TEST(QVFastStreamBinHeader, InvalidHeaderIsNotWritten)
{
    QVMemoryBufferOBinStream<8192> out;
    try {
        QVFastStreamBinHeader::invalid().streamOut(out);
        FAIL() << "expected QVFastStreamException";
    } catch (const QVFastStreamException& e) {
        EXPECT_STREQ(e.what(), "Trying to write an invalid header");
    }
    EXPECT_EQ(out.pcount(), 0u);
}

TEST(QVFastStreamBinHeader, ReadingHeaders)
{
    const std::string body = bytes({0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0, 64});
    struct Case {
        const char* name;
        std::string data;
        bool throws;
        bool valid;
        size_t leftAfter;  // when not thrown
    };
    const Case cases[] = {
        {"empty", "", true, false, 0},
        {"ten bytes", std::string(10, 'q'), false, false, 10},
        {"signature and two bytes", signature() + "ab", false, false, 10},
        {"fifteen bytes after signature prefix", signature() + std::string(7, '\0'), false, false, 15},
        {"other signature", std::string("XXXXXXXX") + body, false, false, 20},
        {"ends inside bitness", signature() + body.substr(0, 10), true, false, 0},
        {"ends after minor", signature() + body.substr(0, 8), true, false, 0},
        {"complete", signature() + body, false, true, 0},
        {"complete with payload", signature() + body + "xyz", false, true, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.throws) {
            EXPECT_THROW(QVMemoryBufferIBinStream in(c.data), QVBufferUnderflowException);
            continue;
        }
        QVMemoryBufferIBinStream in(c.data);
        const auto& h = in.getBinHeader();
        EXPECT_EQ(h.isValid(), c.valid);
        EXPECT_EQ(in.currentSize(), c.leftAfter);
        if (c.valid) {
            EXPECT_EQ(h.versionMajor(), 4u);
            EXPECT_EQ(h.versionMinor(), 1u);
            EXPECT_EQ(h.bitness(), 64u);
        } else {
            EXPECT_EQ(h.versionMajor(), QVFastStreamBinHeader::INVALID_VERSION);
            EXPECT_EQ(h.versionMinor(), QVFastStreamBinHeader::INVALID_VERSION);
            EXPECT_EQ(h.bitness(), QVFastStreamBinHeader::INVALID_BITNESS);
        }
    }
}

TEST(QVFastStreamBinHeader, ShortHeaderConsumesPartOfIt)
{
    std::string data = signature() + bytes({0, 0, 0, 4, 0, 0, 0, 1, 0, 0});
    QVMemoryIBuffer buf(data);
    struct Reader : QVFastIBinStream<QVMemoryIBuffer, Reader> {
        using QVFastIBinStream::QVFastIBinStream;
    } in(buf);
    QVFastStreamBinHeader h;
    EXPECT_THROW(h.streamIn(in), QVBufferUnderflowException);
    EXPECT_EQ(buf.currentSize(), 2u);
}

TEST(QVFastIBinStream, LengthWidthFollowsTheHeaderBitness)
{
    QVMemoryBufferOBinStream<8192> out(QVFastOBinStreamBase::BASE4x0);
    out << 0x0102030405060708ul;
    const std::string payload = out.asString();

    auto withHeader = [&](uint32_t bitness) {
        QVMemoryBufferOBinStream<64> h;
        QVFastStreamBinHeader(4, 0, bitness).streamOut(h);
        return h.asString() + payload;
    };
    std::string as64 = withHeader(64);
    QVMemoryBufferIBinStream in64(as64);
    unsigned long v = 0;
    in64 >> v;
    EXPECT_EQ(v, 0x0102030405060708ul);

    std::string as32 = withHeader(32);
    QVMemoryBufferIBinStream in32(as32);
    in32 >> v;
    EXPECT_EQ(v, 0x01020304ul);
    EXPECT_EQ(in32.currentSize(), 4u);

    // No header: 4-byte lengths.
    QVMemoryBufferIBinStream bare(payload);
    EXPECT_FALSE(bare.getBinHeader().isValid());
    bare >> v;
    EXPECT_EQ(v, 0x01020304ul);
}

TEST(QVFastIBinStream, SignedValuesRoundTrip)
{
    for (auto c : {QVFastOBinStreamBase::BASE3x1, QVFastOBinStreamBase::BASE4x0}) {
        QVMemoryBufferOBinStream<8192> out(c);
        out.getBinHeader().streamOut(out);
        int x = 0;
        void* p = &x;
        out << static_cast<signed char>(-3) << static_cast<short>(-300) << INT_MIN << -7L << -1.0e300 << p
            << false;
        std::string data = out.asString();
        QVMemoryBufferIBinStream in(data);
        signed char sc = 0;
        short sh = 0;
        int i = 0;
        long l = 0;
        double d = 0;
        void* q = nullptr;
        bool b = true;
        in >> sc >> sh >> i >> l >> d >> q >> b;
        EXPECT_EQ(sc, -3);
        EXPECT_EQ(sh, -300);
        EXPECT_EQ(i, INT_MIN);
        EXPECT_EQ(l, -7L);
        EXPECT_EQ(d, -1.0e300);
        EXPECT_EQ(q, p);
        EXPECT_FALSE(b);
        EXPECT_EQ(in.currentSize(), 0u);
    }
}

TEST(QVFastIBinStream, UnderflowLeavesSingleReadsWhereTheyBegan)
{
    const std::string data = bytes({0x7F, 0, 0});
    QVMemoryBufferIBinStream in(data);  // no header
    int i = 99;
    EXPECT_THROW(in >> i, QVBufferUnderflowException);
    EXPECT_EQ(i, 99);
    EXPECT_EQ(in.currentSize(), 3u);

    // A length promising more bytes than there are.
    std::string s = "keep";
    EXPECT_THROW(in >> s, QVBufferUnderflowException);
    EXPECT_EQ(in.currentSize(), 3u);
    EXPECT_EQ(s, "keep");

    unsigned short us = 0;
    in >> us;
    EXPECT_EQ(us, 0x7F00);
    char c = 1;
    in >> c;
    EXPECT_EQ(c, 0);
    EXPECT_THROW(in >> c, QVBufferUnderflowException);
}

TEST(QVFastIBinStream, ReadStringConsumesWhatThereWasAndLeavesTheTarget)
{
    const std::string data = "abcdef";
    QVMemoryBufferIBinStream in(data);
    std::string s;
    in.readString(s, 4);
    EXPECT_EQ(s, "abcd");
    EXPECT_THROW(in.readString(s, 5), QVBufferUnderflowException);
    EXPECT_EQ(s, "abcd");
    EXPECT_EQ(in.currentSize(), 0u);

    QVMemoryBufferIBinStream again(data);
    char raw[3];
    again.read(raw, 3);
    EXPECT_EQ(std::string(raw, 3), "abc");
    char tooMany[8];
    EXPECT_THROW(again.read(tooMany, 8), QVBufferUnderflowException);
    EXPECT_EQ(again.currentSize(), 3u);
}

}
