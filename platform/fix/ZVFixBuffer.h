#pragma once
// A non-owning view of bytes inside a FIX text or a table entry.
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

class ZVFixBuffer {
public:
    ZVFixBuffer() noexcept : _data(nullptr), _curSize(0) {}
    ZVFixBuffer(const char* data, size_t size) noexcept : _data(data), _curSize(size) {}
    // Views the string's bytes; the string must outlive the view.
    explicit ZVFixBuffer(const std::string& s) noexcept : _data(s.data()), _curSize(s.size()) {}

    const char* data() const noexcept { return _data; }
    size_t size() const noexcept { return _curSize; }
    bool empty() const noexcept { return _curSize == 0; }
    std::string_view view() const noexcept { return std::string_view(_data == nullptr ? "" : _data, _curSize); }
    std::string asString() const { return std::string(view()); }

    // Equal when the lengths and the bytes are equal.
    bool operator==(const ZVFixBuffer& o) const noexcept
    {
        return _curSize == o._curSize && (_curSize == 0 || std::memcmp(_data, o._data, _curSize) == 0);
    }

    const char* _data;
    size_t _curSize;
};
