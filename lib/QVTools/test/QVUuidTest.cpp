#include <QVTools/QVUuid.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::array<uint8_t, 16>;

QVUuid fromBytes(const Bytes& b) { return QVUuid(b.data()); }

// Plain RFC 4648 encoding, bit by bit, as the reference for the fast writer.
std::string referenceBase64(const Bytes& b, const char* alphabet)
{
    std::string out;
    unsigned acc = 0;
    int bits = 0;
    for (uint8_t byte : b) {
        acc = (acc << 8) | byte;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out += alphabet[(acc >> bits) & 63];
        }
    }
    if (bits > 0) out += alphabet[(acc << (6 - bits)) & 63];
    while (out.size() % 4) out += '=';
    return out;
}

const char* const kStandard = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const char* const kUrlSafe = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string referenceLegacy(const Bytes& b)
{
    std::string s = referenceBase64(b, kUrlSafe);
    return s.substr(0, 22) + "A";
}

// Each test leaves the process-wide switch as it found it (off).
class QVUuidTest : public ::testing::Test {
protected:
    void TearDown() override { QVUuid::legacy_mode = false; }
};

TEST_F(QVUuidTest, LegacySwitchStartsOffAndForwardsToToolkit)
{
    EXPECT_FALSE(qvtk::uuidLegacyMode());
    EXPECT_FALSE(QVUuid::legacy_mode);
    QVUuid::legacy_mode = true;
    EXPECT_TRUE(qvtk::uuidLegacyMode());
    EXPECT_TRUE(QVUuid::legacyStringEnabled());
    QVUuid::enableLegacyString(false);
    EXPECT_FALSE(QVUuid::legacy_mode);
    qvtk::setUuidLegacyMode(true);
    EXPECT_TRUE(QVUuid::legacy_mode);
}

TEST_F(QVUuidTest, FixedTextsInBothForms)
{
    struct Case {
        Bytes bytes;
        const char* standard;
        const char* legacy;
    };
    const Case cases[] = {
        {{}, "AAAAAAAAAAAAAAAAAAAAAA==", "AAAAAAAAAAAAAAAAAAAAAAA"},
        // 0xFB 0xFF 0xBF: 111110 111111 111110 111111 → 62 63 62 63
        {{0xFB, 0xFF, 0xBF}, "+/+/AAAAAAAAAAAAAAAAAA==", "-_-_AAAAAAAAAAAAAAAAAAA"},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         "/////////////////////w==", "_____________________wA"},
        // Byte 15 alone: its top six bits, then its low two bits shifted by four.
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x03}, "AAAAAAAAAAAAAAAAAAAAAw==",
         "AAAAAAAAAAAAAAAAAAAAAwA"},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFC}, "AAAAAAAAAAAAAAAAAAAA/A==",
         "AAAAAAAAAAAAAAAAAAAA_AA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.standard);
        QVUuid u = fromBytes(c.bytes);
        EXPECT_EQ(u.asBase64String(), c.standard);
        EXPECT_EQ(u.asString(), c.standard);
        QVUuid::legacy_mode = true;
        EXPECT_EQ(u.asString(), c.legacy);
        EXPECT_EQ(u.asBase64String(), c.standard); // the Base64 forms ignore the switch
        QVUuid::legacy_mode = false;
    }
}

TEST_F(QVUuidTest, TextMatchesPlainBase64)
{
    std::vector<Bytes> patterns;
    Bytes b{};
    for (int i = 0; i < 16; ++i) b[i] = uint8_t(i * 17 + 3);
    patterns.push_back(b);
    for (int i = 0; i < 16; ++i) b[i] = uint8_t(0x80 >> (i % 8));
    patterns.push_back(b);
    uint32_t x = 0x12345678;
    for (int n = 0; n < 200; ++n) {
        for (auto& v : b) {
            x = x * 1103515245u + 12345u;
            v = uint8_t(x >> 23);
        }
        patterns.push_back(b);
    }
    for (const Bytes& p : patterns) {
        QVUuid u = fromBytes(p);
        char out[32];
        std::memset(out, '#', sizeof out);
        ASSERT_EQ(u.asBase64String(out, false), QVUuid::BASE64_SIZE);
        EXPECT_EQ(std::string(out, 24), referenceBase64(p, kStandard));
        EXPECT_EQ(out[24], '#'); // no terminator, nothing beyond the count

        std::memset(out, '#', sizeof out);
        ASSERT_EQ(u.asBase64String(out, true), QVUuid::BASE64_LEGACY_SIZE);
        EXPECT_EQ(std::string(out, 23), referenceLegacy(p));
        EXPECT_EQ(out[23], '#');
    }
}

TEST_F(QVUuidTest, FromStringReadsWhatAsStringWritesInEitherMode)
{
    for (bool legacy : {false, true}) {
        QVUuid::legacy_mode = legacy;
        for (int n = 0; n < 100; ++n) {
            QVUuid u(true);
            std::string text = u.asString();
            ASSERT_EQ(text.size(), legacy ? 23u : 24u);
            QVUuid back;
            ASSERT_TRUE(QVUuid::fromString(back, text.data(), static_cast<unsigned>(text.size()))) << text;
            EXPECT_EQ(back, u);
        }
    }
    // Both forms are read whatever the switch says.
    const Bytes b{0xFB, 0xFF, 0xBF, 0xDE, 0xAD, 0xBE, 0xEF, 0, 0, 0, 0, 0, 0, 0, 0x42, 0x7F};
    QVUuid u = fromBytes(b);
    for (bool legacy : {false, true}) {
        QVUuid::legacy_mode = legacy;
        for (const std::string& t : {referenceBase64(b, kStandard), referenceLegacy(b)}) {
            QVUuid back;
            EXPECT_TRUE(QVUuid::fromString(back, t.data(), static_cast<unsigned>(t.size()))) << t;
            EXPECT_EQ(back, u) << t;
        }
    }
}

TEST_F(QVUuidTest, FromStringReadsDceForm)
{
    const char* t = "00112233-4455-6677-8899-aAbBcCdDeEfF";
    QVUuid u;
    ASSERT_TRUE(QVUuid::fromString(u, t, 36));
    const Bytes b{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    EXPECT_EQ(u, fromBytes(b));
}

TEST_F(QVUuidTest, FromStringRefusesOtherTexts)
{
    const std::string good = "q83vASNFZ4mrze8BI0VniQ=="; // 16 arbitrary bytes
    const std::string goodLegacy = "q83vASNFZ4mrze8BI0VniQA";
    {
        QVUuid u;
        ASSERT_TRUE(QVUuid::fromString(u, good.data(), 24));
        ASSERT_TRUE(QVUuid::fromString(u, goodLegacy.data(), 23));
    }
    const std::string bad[] = {
        "",
        good.substr(0, 22),                // no padding
        good + "=",                        // too long
        goodLegacy.substr(0, 22),          // legacy without its trailing A
        "q83vASNFZ4mrze8BI0VniQ=A",        // wrong padding
        "q83vASNFZ4mrze8BI0VniQAA",        // 24 characters without padding
        "q83vASNFZ4mrze8BI0VniQB",         // legacy must end in A
        "q83vASNFZ4mrze8BI0VniR==",        // spare bits of the last character set
        "q83vASNFZ4mrze8BI0VniRA",         // the same in the legacy form
        "q83v*SNFZ4mrze8BI0VniQ==",        // not in the alphabet
        "q83v SNFZ4mrze8BI0VniQ==",        // blank
        "q83v-SNFZ4mrze8BI0VniQ==",        // URL-safe character in the standard form
        "q83v+SNFZ4mrze8BI0VniQA",         // standard character in the legacy form
        "00112233-4455-6677-8899-aabbccddeefg", // not hexadecimal
        "001122334-455-6677-8899-aabbccddeeff", // dash out of place
        "00112233-4455-6677-8899-aabbccddeeff0",
    };
    const Bytes marker{9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    for (const std::string& t : bad) {
        QVUuid u = fromBytes(marker);
        EXPECT_FALSE(QVUuid::fromString(u, t.data(), static_cast<unsigned>(t.size()))) << '"' << t << '"';
        EXPECT_EQ(u, fromBytes(marker)) << t;
    }
    // The length decides: a valid text read with the wrong length is refused.
    QVUuid u;
    EXPECT_FALSE(QVUuid::fromString(u, good.data(), 23));
    EXPECT_FALSE(QVUuid::fromString(u, nullptr, 24));
}

TEST_F(QVUuidTest, ConstructorsAndNull)
{
    QVUuid n;
    EXPECT_TRUE(n.isNull());
    EXPECT_FALSE(n.notNull());
    EXPECT_EQ(n, QVUuid::null());
    EXPECT_TRUE(QVUuid(false).isNull());

    const Bytes b{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    QVUuid u = fromBytes(b);
    EXPECT_EQ(std::memcmp(u.asRawBytes(), b.data(), 16), 0);
    EXPECT_TRUE(u.notNull());
    EXPECT_EQ(QVUuid(u.asString()), u);
    EXPECT_EQ(QVUuid(u.asString().c_str()), u);
    EXPECT_TRUE(QVUuid("not a uuid").isNull());

    boost::uuids::uuid base = u;
    EXPECT_EQ(QVUuid(base), u);
    u.makeNull();
    EXPECT_TRUE(u.isNull());
}

TEST_F(QVUuidTest, ComparesByBytesInStorageOrder)
{
    Bytes lo{}, hi{};
    lo[0] = 1;
    lo[15] = 0xFF;
    hi[0] = 2;
    EXPECT_LT(fromBytes(lo), fromBytes(hi));
    EXPECT_GT(fromBytes(hi), fromBytes(lo));
    EXPECT_NE(fromBytes(lo), fromBytes(hi));
    EXPECT_EQ(fromBytes(lo), fromBytes(lo));
    Bytes lo2 = lo;
    lo2[15] = 0xFE;
    EXPECT_LT(fromBytes(lo2), fromBytes(lo));
}

TEST_F(QVUuidTest, GeneratedAreVersion4AndDistinctAcrossThreads)
{
    constexpr int kThreads = 4, kEach = 2000;
    std::vector<std::vector<QVUuid>> made(kThreads);
    std::vector<std::thread> ts;
    for (int t = 0; t < kThreads; ++t)
        ts.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) made[t].push_back(QVUuid(QVUuid::gen_uuid()));
        });
    for (auto& t : ts) t.join();
    std::set<QVUuid> all;
    for (const auto& v : made)
        for (const QVUuid& u : v) {
            EXPECT_EQ(u.version(), boost::uuids::uuid::version_random_number_based);
            EXPECT_EQ(u.variant(), boost::uuids::uuid::variant_rfc_4122);
            all.insert(u);
        }
    EXPECT_EQ(all.size(), size_t(kThreads * kEach));
    EXPECT_EQ(QVUuid(true).version(), boost::uuids::uuid::version_random_number_based);
}

TEST_F(QVUuidTest, HashDependsOnEveryByteAndTheirOrder)
{
    Bytes b{};
    for (int i = 0; i < 16; ++i) b[i] = uint8_t(0x10 + i);
    const QVUuid base = fromBytes(b);
    const unsigned long h = QVHash<QVUuid>::hash(base);
    EXPECT_EQ(QVHash<QVUuid>()(base), h);
    EXPECT_EQ(QVHash<QVUuid>::hash(fromBytes(b)), h);

    std::set<unsigned long> seen{h};
    for (int i = 0; i < 16; ++i) {
        Bytes c = b;
        c[i] ^= 1;
        EXPECT_TRUE(seen.insert(QVHash<QVUuid>::hash(fromBytes(c))).second) << "byte " << i;
    }
    for (int i = 0; i + 1 < 16; ++i) {
        Bytes c = b;
        std::swap(c[i], c[i + 1]);
        EXPECT_NE(QVHash<QVUuid>::hash(fromBytes(c)), h) << "swap at " << i;
    }
}

TEST_F(QVUuidTest, HashValuesArePinned)
{
    // Computed outside this code with the hash-combine step in 64-bit
    // arithmetic; stored bucket choices depend on these exact values.
    Bytes ramp{};
    for (int i = 0; i < 16; ++i) ramp[i] = uint8_t(i);
    Bytes ones;
    ones.fill(0xFF);
    EXPECT_EQ(QVHash<QVUuid>::hash(QVUuid()), 0xf3b95195c79f012fUL);
    EXPECT_EQ(QVHash<QVUuid>::hash(fromBytes(ramp)), 0xd22761ca754981b7UL);
    EXPECT_EQ(QVHash<QVUuid>::hash(fromBytes(ones)), 0x19b5a22acb10c33fUL);
}

}
