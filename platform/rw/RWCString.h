#pragma once
// Stand-in for the class library's string: a thin value wrapper over std::string.
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

class RWCString {
public:
    RWCString() = default;
    RWCString(const char* s) : _s(s ? s : "") {}
    RWCString(const char* s, size_t n) : _s(s, n) {}
    RWCString(const std::string& s) : _s(s) {}
    RWCString(std::string&& s) : _s(std::move(s)) {}
    explicit RWCString(std::string_view s) : _s(s) {}

    const char* data() const noexcept { return _s.data(); }
    size_t length() const noexcept { return _s.size(); }
    bool isNull() const noexcept { return _s.empty(); }
    const std::string& std() const noexcept { return _s; }
    std::string& std() noexcept { return _s; }
    operator const char*() const noexcept { return _s.c_str(); }

    RWCString& append(const char* s, size_t n) { _s.append(s, n); return *this; }
    RWCString& operator+=(const RWCString& o) { _s += o._s; return *this; }
    RWCString& operator+=(const char* s) { _s += s; return *this; }
    char operator[](size_t i) const { return _s[i]; }

    friend bool operator==(const RWCString& a, const RWCString& b) noexcept { return a._s == b._s; }
    friend bool operator==(const RWCString& a, const char* b) noexcept { return a._s == b; }
    friend auto operator<=>(const RWCString& a, const RWCString& b) noexcept { return a._s <=> b._s; }
    friend std::ostream& operator<<(std::ostream& os, const RWCString& s) { return os << s._s; }

private:
    std::string _s;
};
