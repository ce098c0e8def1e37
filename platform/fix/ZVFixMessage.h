#pragma once
// A text FIX message of the FIX library: its fields in the order they were
// set, one value per tag, and their binary FIX form.
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <fix/ZVFixBuffer.h>

class ZVFixTagValueGroup {
public:
    // Replaces the value of a tag already present; an empty value removes it.
    void setField(int tag, const std::string& value)
    {
        for (auto it = _fields.begin(); it != _fields.end(); ++it) {
            if (it->first != tag) continue;
            if (value.empty())
                _fields.erase(it);
            else
                it->second = value;
            return;
        }
        if (!value.empty()) _fields.emplace_back(tag, value);
    }

    // A value as a parsed text gives it: replaces the tag's value, and an
    // empty value is kept as one.
    void putField(int tag, const std::string& value)
    {
        for (auto& f : _fields)
            if (f.first == tag) {
                f.second = value;
                return;
            }
        _fields.emplace_back(tag, value);
    }

    // False when the tag is absent.
    bool getField(int tag, std::string& value) const
    {
        for (const auto& f : _fields)
            if (f.first == tag) {
                value = f.second;
                return true;
            }
        return false;
    }

    // Sets the tag's value, kept as given (empty included); with `replace`
    // an existing value is overwritten, without it the first value stays.
    // Always true.
    bool _setPair(int tag, const ZVFixBuffer& value, bool replace)
    {
        for (auto& f : _fields)
            if (f.first == tag) {
                if (replace) f.second.assign(value.view());
                return true;
            }
        _fields.emplace_back(tag, std::string(value.view()));
        return true;
    }

    const std::vector<std::pair<int, std::string>>& fields() const noexcept { return _fields; }

    // The fields as text FIX, "tag=value" each followed by SOH, in field order.
    std::string getFixString() const { return asString('\x01'); }
    // The same with `delimiter` after each field (the log form uses ';').
    std::string asString(char delimiter) const
    {
        std::string out;
        for (const auto& [tag, value] : _fields) {
            out += std::to_string(tag);
            out += '=';
            out += value;
            out += delimiter;
        }
        return out;
    }

    // The binary FIX buffer of the fields: the 8-byte prefix, then one text
    // pair per field in field order. Fields whose tag or value a pair cannot
    // carry (tag outside 1..16777215, value above 65533 bytes) are left out.
    // Every value is kept as text here, so the flag of the call changes nothing.
    std::string asBinBuffer(bool) const
    {
        std::string out;
        const uint32_t prefix[2] = {0xF1C5B10Cu, 0x00010002u};
        out.append(reinterpret_cast<const char*>(prefix), sizeof prefix);
        for (const auto& [tag, value] : _fields) {
            if (tag < 1 || tag > 0xFFFFFF || value.size() > 65533) continue;
            const auto t = static_cast<uint32_t>(tag);
            const unsigned tagSize = t <= 0xFF ? 1 : t <= 0xFFFF ? 2 : 3;
            const size_t lengthPrefix = value.size() <= 254 ? 1 : 2;
            const size_t capacity = value.size() + lengthPrefix;
            const bool big = capacity > 255;
            out.push_back(static_cast<char>((big ? 0x80 : 0) | (tagSize << 5) | 10));
            out.push_back(static_cast<char>(capacity & 0xFF));
            if (big) out.push_back(static_cast<char>(capacity >> 8));
            for (unsigned k = 0; k < tagSize; ++k) out.push_back(static_cast<char>((t >> (8 * k)) & 0xFF));
            out.push_back(static_cast<char>(value.size() & 0xFF));
            if (lengthPrefix == 2) out.push_back(static_cast<char>(value.size() >> 8));
            out += value;
        }
        return out;
    }

private:
    std::vector<std::pair<int, std::string>> _fields;
};

class ZVFixMessage : public ZVFixTagValueGroup {};
