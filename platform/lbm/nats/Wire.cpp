#include "Wire.h"

#include <cstring>

namespace lbm::nats {

namespace {

constexpr std::uint8_t Version = 1;
constexpr const char* StoreRoot = "_LBMS";

bool plain(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

const char HexDigits[] = "0123456789ABCDEF";

void putU32(std::string& out, std::uint32_t v) { out.append(reinterpret_cast<const char*>(&v), sizeof v); }
void putText(std::string& out, const std::string& s)
{
    putU32(out, static_cast<std::uint32_t>(s.size()));
    out += s;
}

struct Reader {
    const char* p;
    const char* end;
    bool u32(std::uint32_t& v)
    {
        if (end - p < 4) return false;
        std::memcpy(&v, p, 4);
        p += 4;
        return true;
    }
    bool text(std::string& s)
    {
        std::uint32_t n = 0;
        if (!u32(n) || static_cast<size_t>(end - p) < n) return false;
        s.assign(p, n);
        p += n;
        return true;
    }
};

std::vector<std::string> split(const std::string& s, char sep)
{
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        const size_t at = s.find(sep, from);
        parts.push_back(s.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) return parts;
        from = at + 1;
    }
}

// The literal text a match of an anchored pattern must start with.
std::string literalStart(const std::string& pattern)
{
    if (pattern.empty() || pattern[0] != '^' || pattern.find('|') != std::string::npos) return "";
    std::string out;
    size_t i = 1;
    while (i < pattern.size()) {
        char c = pattern[i];
        if (c == '\\') {
            // An escaped punctuation mark stands for itself; \d, \Q and the like end the literal.
            if (i + 1 >= pattern.size() || plain(static_cast<unsigned char>(pattern[i + 1]))) break;
            c = pattern[i + 1];
            i += 2;
        } else if (std::strchr(".[()*+?{^$", c)) {
            break;
        } else {
            ++i;
        }
        // A quantifier after it makes the character optional.
        if (i < pattern.size() && std::strchr("*?{", pattern[i])) break;
        out += c;
        if (i < pattern.size() && pattern[i] == '+') break;
    }
    return out;
}

}

void putHeader(char* out, const Header& h) noexcept
{
    out[0] = static_cast<char>(h.kind);
    out[1] = static_cast<char>(Version);
    out[2] = out[3] = 0;
    std::memcpy(out + 4, &h.seq, 4);
    std::memcpy(out + 8, &h.session, 8);
    std::memcpy(out + 16, &h.index, 4);
    std::memcpy(out + 20, &h.value, 4);
}

bool getHeader(const char* data, size_t len, Header& h) noexcept
{
    if (!data || len < HeaderSize || static_cast<std::uint8_t>(data[1]) != Version) return false;
    h.kind = static_cast<std::uint8_t>(data[0]);
    std::memcpy(&h.seq, data + 4, 4);
    std::memcpy(&h.session, data + 8, 8);
    std::memcpy(&h.index, data + 16, 4);
    std::memcpy(&h.value, data + 20, 4);
    return std::strchr("ADBREHQC", static_cast<char>(h.kind)) != nullptr && h.kind != 0;
}

void putBatchEntry(std::string& out, std::uint32_t seq, const char* data, size_t len)
{
    putU32(out, seq);
    putU32(out, static_cast<std::uint32_t>(len));
    out.append(data, len);
}

bool nextBatchEntry(const char*& p, const char* end, std::uint32_t& seq, const char*& data, size_t& len) noexcept
{
    Reader r{p, end};
    std::uint32_t n = 0;
    if (!r.u32(seq) || !r.u32(n) || static_cast<size_t>(end - r.p) < n) return false;
    data = r.p;
    len = n;
    p = r.p + n;
    return true;
}

std::string encodeIdentity(const core::Identity& id)
{
    std::string out;
    putU32(out, id.registrationId);
    putU32(out, static_cast<std::uint32_t>(id.kind));
    putText(out, id.source);
    putText(out, id.topic);
    putU32(out, static_cast<std::uint32_t>(id.stores.size()));
    for (const auto& s : id.stores) putText(out, s);
    return out;
}

bool decodeIdentity(const char* data, size_t len, core::Identity& id)
{
    Reader r{data, data + len};
    std::uint32_t kind = 0, stores = 0;
    if (!r.u32(id.registrationId) || !r.u32(kind) || !r.text(id.source) || !r.text(id.topic) || !r.u32(stores))
        return false;
    id.kind = static_cast<int>(kind);
    id.stores.clear();
    for (std::uint32_t i = 0; i < stores; ++i) {
        std::string s;
        if (!r.text(s)) return false;
        id.stores.push_back(std::move(s));
    }
    return true;
}

std::string toHex(const std::string& bytes)
{
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out += HexDigits[c >> 4];
        out += HexDigits[c & 15];
    }
    return out;
}

bool fromHex(const char* text, std::string& bytes)
{
    bytes.clear();
    if (!text) return false;
    for (const char* p = text; *p; p += 2) {
        const int hi = hexValue(p[0]);
        const int lo = hi < 0 ? -1 : hexValue(p[1]);
        if (lo < 0) return false;
        bytes += static_cast<char>(hi * 16 + lo);
    }
    return true;
}

std::string escapeToken(const std::string& part)
{
    if (part.empty()) return "~";
    std::string out;
    for (unsigned char c : part) {
        if (plain(c)) {
            out += static_cast<char>(c);
        } else {
            out += '~';
            out += HexDigits[c >> 4];
            out += HexDigits[c & 15];
        }
    }
    return out;
}

bool unescapeToken(const std::string& token, std::string& part)
{
    part.clear();
    if (token == "~") return true;
    for (size_t i = 0; i < token.size(); ++i) {
        if (token[i] != '~') {
            part += token[i];
            continue;
        }
        if (i + 2 >= token.size()) return false;
        const int hi = hexValue(token[i + 1]);
        const int lo = hi < 0 ? -1 : hexValue(token[i + 2]);
        if (lo < 0) return false;
        part += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return true;
}

std::string topicSubject(const std::string& prefix, const std::string& topic)
{
    std::string out = prefix;
    for (const auto& part : split(topic, '.')) {
        out += '.';
        out += escapeToken(part);
    }
    return out;
}

bool subjectTopic(const std::string& prefix, const char* subject, std::string& topic)
{
    const size_t n = prefix.size();
    if (!subject || std::strncmp(subject, prefix.c_str(), n) != 0 || subject[n] != '.') return false;
    topic.clear();
    std::string part;
    bool first = true;
    for (const auto& token : split(subject + n + 1, '.')) {
        if (!unescapeToken(token, part)) return false;
        if (!first) topic += '.';
        topic += part;
        first = false;
    }
    return true;
}

std::string storeSubject(const std::string& store, const std::string& prefix, const std::string& topic)
{
    return std::string(StoreRoot) + "." + escapeToken(store) + "." + topicSubject(prefix, topic);
}

std::string storeStream(const std::string& store) { return "LBM_" + escapeToken(store); }

std::string storeSubjects(const std::string& store) { return std::string(StoreRoot) + "." + escapeToken(store) + ".>"; }

std::string patternFilter(const std::string& prefix, const std::string& pattern)
{
    const auto parts = split(literalStart(pattern), '.');
    std::string out = prefix;
    // The last part may go on beyond the literal: only the ones before it are whole.
    for (size_t i = 0; i + 1 < parts.size(); ++i) out += "." + escapeToken(parts[i]);
    return out + ".>";
}

bool filterMatches(const std::string& filter, const std::string& subject)
{
    const auto f = split(filter, '.');
    const auto s = split(subject, '.');
    for (size_t i = 0; i < f.size(); ++i) {
        if (f[i] == ">") return s.size() > i;
        if (i >= s.size() || (f[i] != "*" && f[i] != s[i])) return false;
    }
    return f.size() == s.size();
}

}
