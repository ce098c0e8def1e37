#pragma once
// The bytes between the order-state client and its service.
//
// A query is one bus request on the recovery topic:
//   "OOMQ" u16 version, str topic
// The answer is a run of responses to it, numbered from 0:
//   "OOMA" u16 version, u8 kind, u32 number, body
//   kind 1, items: u32 count, then count records, each
//     u8 1, an order: str uuid, str request topic, u8 flags (1 pending new,
//       2 pending replace, 4 pending cancel, 8 partially filled, 16
//       replaced), u8 status (OrderState::Status), then the Current, Target
//       and Cancel field sets, each u32 count and count of (u32 tag, str value)
//     u8 2, a closed id: str uuid, u32 OrderVId, u32 count, count of str ExecID
//   kind 2, the end, last: u32 code (ReturnCode), u32 item responses before
//     it, u32 orders, u32 closed ids
// Numbers are little-endian; str is u32 length and bytes. A response whose
// start or version differs is a protocol mismatch; a number out of turn, a
// short record or an end whose counts differ from what came is corrupt data.
#include <oom/Recovery.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace kre::oom::wire {

constexpr std::uint16_t Version = 1;
constexpr std::uint8_t Items = 1, End = 2;
constexpr std::uint8_t OrderRecord = 1, ClosedRecord = 2;
constexpr std::uint8_t PendingNewFlag = 1, PendingReplaceFlag = 2, PendingCancelFlag = 4, PartiallyFilledFlag = 8,
                       ReplacedFlag = 16;
// Items responses are cut at about this size.
constexpr size_t ChunkBytes = 256 * 1024;

// One order as the service keeps and sends it.
struct Order {
    std::string uuid;
    std::string requestTopic;
    std::uint8_t flags = 0;
    std::uint8_t status = OrderState::New;
    Fields fields[3];
};

// Little-endian numbers and length-prefixed texts, for the answer and for
// the service's own records.
template <class T>
inline void put(std::string& out, T value)
{
    static_assert(std::is_integral_v<T>);
    if constexpr (std::endian::native == std::endian::little) {
        out.append(reinterpret_cast<const char*>(&value), sizeof(T));
    } else {
        char bytes[sizeof(T)];
        for (size_t i = 0; i < sizeof(T); ++i)
            bytes[i] = static_cast<char>((static_cast<std::uint64_t>(value) >> (8 * i)) & 0xff);
        out.append(bytes, sizeof(T));
    }
}

// Overwrites the number at `at`, which put wrote.
template <class T>
inline void putAt(std::string& out, size_t at, T value)
{
    for (size_t i = 0; i < sizeof(T); ++i)
        out[at + i] = static_cast<char>((static_cast<std::uint64_t>(value) >> (8 * i)) & 0xff);
}

inline void putString(std::string& out, std::string_view s)
{
    put<std::uint32_t>(out, static_cast<std::uint32_t>(s.size()));
    out.append(s);
}

class Cursor {
public:
    explicit Cursor(std::string_view bytes) : _b(bytes) {}
    template <class T>
    bool get(T& value)
    {
        static_assert(std::is_integral_v<T>);
        if (_b.size() - _at < sizeof(T)) return false;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(&value, _b.data() + _at, sizeof(T));
        } else {
            std::uint64_t v = 0;
            for (size_t i = 0; i < sizeof(T); ++i)
                v |= std::uint64_t(static_cast<unsigned char>(_b[_at + i])) << (8 * i);
            value = static_cast<T>(v);
        }
        _at += sizeof(T);
        return true;
    }
    bool getString(std::string& s)
    {
        std::uint32_t n = 0;
        if (!get(n) || _b.size() - _at < n) return false;
        s.assign(_b.data() + _at, n);
        _at += n;
        return true;
    }
    bool magic(const char (&m)[4])
    {
        if (_b.size() - _at < 4 || std::memcmp(_b.data() + _at, m, 4) != 0) return false;
        _at += 4;
        return true;
    }
    bool getFields(Fields& fields);
    bool atEnd() const noexcept { return _at == _b.size(); }

private:
    std::string_view _b;
    size_t _at = 0;
};

inline bool Cursor::getFields(Fields& fields)
{
    std::uint32_t n = 0;
    if (!get(n)) return false;
    fields.clear();
    fields.reserve(n < 4096 ? n : 4096);
    for (std::uint32_t i = 0; i < n; ++i) {
        std::uint32_t tag = 0;
        std::string value;
        if (!get(tag) || !getString(value)) return false;
        fields.emplace_back(static_cast<int>(tag), std::move(value));
    }
    return true;
}

inline void putFields(std::string& out, const Fields& fields)
{
    put<std::uint32_t>(out, static_cast<std::uint32_t>(fields.size()));
    for (const auto& [tag, value] : fields) {
        put<std::uint32_t>(out, static_cast<std::uint32_t>(tag));
        putString(out, value);
    }
}

std::string encodeQuery(const std::string& topic);
// False when the bytes are not a query of this version.
bool decodeQuery(std::string_view bytes, std::string& topic);

// Builds the responses of one answer.
class AnswerWriter {
public:
    void add(const Order& order);
    void add(const std::string& uuid, std::uint32_t vid, const std::set<std::string>& execIds);
    // The responses, the end last.
    std::vector<std::string> finish(ReturnCode code);

    // For fault injection: the counts the end will carry.
    std::uint32_t& orders() noexcept { return _orders; }

private:
    void open();
    void cut();
    std::vector<std::string> _chunks;
    // The items response being filled, its header written ahead with the
    // number and count set when it is cut.
    std::string _current;
    std::uint32_t _inCurrent = 0, _orders = 0, _closed = 0;
};

// Reads the responses of one answer as they come.
class AnswerReader {
public:
    enum State { More, Done, Failed };
    // Takes the next response; Done once the end came (its code is the
    // result's), Failed with the result's code set.
    State take(std::string_view bytes, RecoveryResult& result, std::vector<Order>& orders);

private:
    std::uint32_t _next = 0, _orders = 0, _closed = 0;
};

}
