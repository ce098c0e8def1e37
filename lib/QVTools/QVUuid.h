#pragma once
// The 16-byte identifier that keys orders and messages, with its Base64 text
// forms. Texts are written into caller buffers so FIX fields can take them
// without allocating.
#include <bit>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include <boost/uuid/uuid.hpp>

#include <QVBase/QVHash.h>
#include <toolkit/QVUuidServices.h>

namespace qvuuid_detail {

// The standard alphabet and the legacy (URL-safe) one.
inline constexpr char Base64Alphabets[2][65] = {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/",
                                                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"};

// Every 12-bit value as its two characters, in either alphabet.
struct Base64PairTable {
    char pairs[2][4096][2];
};

constexpr Base64PairTable makeBase64Pairs() noexcept
{
    Base64PairTable t{};
    for (int a = 0; a < 2; ++a)
        for (int v = 0; v < 4096; ++v) {
            t.pairs[a][v][0] = Base64Alphabets[a][v >> 6];
            t.pairs[a][v][1] = Base64Alphabets[a][v & 63];
        }
    return t;
}

inline constexpr Base64PairTable Base64Pairs = makeBase64Pairs();

// Eight bytes as a number, the first the most significant.
inline uint64_t bigEndianWord(const uint8_t* b) noexcept
{
    uint64_t w;
    std::memcpy(&w, b, sizeof w);
    if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
    return w;
}

} // namespace qvuuid_detail

class QVUuid : public boost::uuids::uuid {
public:
    static constexpr size_t BASE64_SIZE = 24;
    static constexpr size_t BASE64_LEGACY_SIZE = 23;

    // The process-wide text-form switch is owned by the toolkit library; this
    // lets code read and assign it like a static bool.
    struct LegacyModeSwitch {
        operator bool() const noexcept { return qvtk::uuidLegacyMode(); }
        LegacyModeSwitch& operator=(bool on) noexcept
        {
            qvtk::setUuidLegacyMode(on);
            return *this;
        }
        LegacyModeSwitch& operator=(const LegacyModeSwitch& other) noexcept { return *this = bool(other); }
    };
    static inline LegacyModeSwitch legacy_mode{};

    static void enableLegacyString(bool on) noexcept { qvtk::setUuidLegacyMode(on); }
    static bool legacyStringEnabled() noexcept { return qvtk::uuidLegacyMode(); }

    // The null identifier.
    QVUuid() noexcept : boost::uuids::uuid() {}
    // A new identifier when generate is true, else the null one.
    explicit QVUuid(bool generate) : boost::uuids::uuid()
    {
        if (generate) qvtk::uuidGenerate(data);
    }
    QVUuid(const boost::uuids::uuid& u) noexcept : boost::uuids::uuid(u) {}
    explicit QVUuid(const unsigned char* rawBytes) noexcept { std::memcpy(data, rawBytes, sizeof data); }
    // From a UUID text; the null identifier when the text is not one.
    explicit QVUuid(const char* text) noexcept : QVUuid()
    {
        if (text) fromString(*this, text, static_cast<unsigned>(std::strlen(text)));
    }
    explicit QVUuid(const std::string& text) noexcept : QVUuid()
    {
        fromString(*this, text.data(), static_cast<unsigned>(text.size()));
    }

    // Writes the text form (24 characters, or 23 in the legacy form) without
    // a terminator; returns the count written. The 16 bytes are read as two
    // big-endian words and cut into ten 12-bit values, each looked up as its
    // two characters; the last byte gives the last two: three texts an order.
    size_t asBase64String(char* out, bool legacy) const noexcept { return base64Into(out, legacy); }
    // The same, inline where the form is known.
    [[gnu::always_inline]] size_t base64Into(char* out, bool legacy) const noexcept
    {
        const int form = legacy ? 1 : 0;
        const char(*pairs)[2] = qvuuid_detail::Base64Pairs.pairs[form];
        const uint64_t hi = qvuuid_detail::bigEndianWord(data);
        const uint64_t lo = qvuuid_detail::bigEndianWord(data + 8);
        const auto put = [&](int at, uint64_t v) __attribute__((always_inline)) {
            std::memcpy(out + at, pairs[v & 4095], 2);
        };
        put(0, hi >> 52);
        put(2, hi >> 40);
        put(4, hi >> 28);
        put(6, hi >> 16);
        put(8, hi >> 4);
        put(10, (hi << 8) | (lo >> 56));
        put(12, lo >> 44);
        put(14, lo >> 32);
        put(16, lo >> 20);
        put(18, lo >> 8);
        const char* a = qvuuid_detail::Base64Alphabets[form];
        out[20] = a[(lo & 0xFF) >> 2];
        out[21] = a[(lo & 3) << 4];
        if (legacy) {
            out[22] = 'A';
            return BASE64_LEGACY_SIZE;
        }
        out[22] = '=';
        out[23] = '=';
        return BASE64_SIZE;
    }
    // The standard form.
    size_t asBase64String(char* out) const noexcept { return asBase64String(out, false); }
    std::string asBase64String() const
    {
        char b[BASE64_SIZE];
        return std::string(b, asBase64String(b, false));
    }

    // The form chosen by legacy_mode.
    size_t asString(char* out) const noexcept { return asBase64String(out, legacyStringEnabled()); }
    std::string asString() const
    {
        char b[BASE64_SIZE];
        return std::string(b, asString(b));
    }

    const uint8_t* asRawBytes() const noexcept { return data; }

    bool isNull() const noexcept { return is_nil(); }
    bool notNull() const noexcept { return !is_nil(); }
    void makeNull() noexcept { std::memset(data, 0, sizeof data); }
    static QVUuid null() noexcept { return QVUuid(); }

    // True and sets out when the length characters at text are a UUID text;
    // out is left alone otherwise.
    static bool fromString(QVUuid& out, const char* text, unsigned length) noexcept
    {
        return qvtk::uuidFromText(out.data, text, length);
    }

    static boost::uuids::uuid gen_uuid()
    {
        QVUuid u;
        qvtk::uuidGenerate(u.data);
        return u;
    }

    friend bool operator==(const QVUuid& a, const QVUuid& b) noexcept
    {
        return std::memcmp(a.data, b.data, sizeof a.data) == 0;
    }
    friend std::strong_ordering operator<=>(const QVUuid& a, const QVUuid& b) noexcept
    {
        return std::memcmp(a.data, b.data, sizeof a.data) <=> 0;
    }
};

static_assert(sizeof(QVUuid) == 16, "QVUuid is the 16 bytes and nothing else");

// Room for one UUID text; no terminator is stored.
struct UuidString {
    static constexpr size_t MAX_SIZE = QVUuid::BASE64_SIZE;
    char buffer[MAX_SIZE];
};

template <>
struct QVHash<QVUuid> {
    // The hash-combine step over the 16 bytes in storage order.
    static unsigned long hash(QVUuid u) noexcept
    {
        unsigned long seed = 0;
        for (uint8_t b : u.data) seed ^= b + 0x9e3779b9UL + (seed << 6) + (seed >> 2);
        return seed;
    }
    unsigned long operator()(QVUuid u) const noexcept { return hash(u); }
};
