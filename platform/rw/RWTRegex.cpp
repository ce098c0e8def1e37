#include "RWTRegex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace {
constexpr unsigned MatchLimit = 100000;
constexpr unsigned DepthLimit = 5000;
constexpr unsigned HeapLimitKiB = 8192;
}

struct RWTRegex<char>::Compiled {
    pcre2_code* code = nullptr;
    pcre2_match_context* context = nullptr;
    ~Compiled()
    {
        pcre2_match_context_free(context);
        pcre2_code_free(code);
    }
};

RWTRegex<char>::RWTRegex(const RWCString& pattern) : _pattern(pattern)
{
    auto c = std::make_shared<Compiled>();
    int error = 0;
    PCRE2_SIZE offset = 0;
    c->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.length(), 0, &error, &offset,
                            nullptr);
    if (!c->code) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(error, message, sizeof message);
        throw RWRegexErr("invalid regular expression '" + std::string(pattern.data(), pattern.length()) +
                         "' at offset " + std::to_string(offset) + ": " + reinterpret_cast<const char*>(message));
    }
    (void)pcre2_jit_compile(c->code, PCRE2_JIT_COMPLETE);
    c->context = pcre2_match_context_create(nullptr);
    if (!c->context)
        throw std::bad_alloc();
    pcre2_set_match_limit(c->context, MatchLimit);
    pcre2_set_depth_limit(c->context, DepthLimit);
    pcre2_set_heap_limit(c->context, HeapLimitKiB);
    _compiled = std::move(c);
}

size_t RWTRegex<char>::index(const RWCString& text, size_t* matchLength, size_t start, bool* limitReached) const
{
    if (limitReached) *limitReached = false;
    if (start > text.length())
        return npos;
    std::unique_ptr<pcre2_match_data, void (*)(pcre2_match_data*)> data(
        pcre2_match_data_create_from_pattern(_compiled->code, nullptr), pcre2_match_data_free);
    if (!data)
        throw std::bad_alloc();
    // An empty text has a null data() in no case here, but pcre2 wants a valid pointer.
    const char* subject = text.data() ? text.data() : "";
    const int rc = pcre2_match(_compiled->code, reinterpret_cast<PCRE2_SPTR>(subject), text.length(), start, 0,
                               data.get(), _compiled->context);
    if (rc < 0) {
        if (limitReached)
            *limitReached = rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT ||
                            rc == PCRE2_ERROR_HEAPLIMIT || rc == PCRE2_ERROR_JIT_STACKLIMIT;
        return npos;
    }
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data.get());
    if (matchLength)
        *matchLength = ov[1] > ov[0] ? ov[1] - ov[0] : 0;
    return ov[0];
}

RWCString RWTRegex<char>::search(const RWCString& text, size_t start) const
{
    size_t len = 0;
    const size_t pos = index(text, &len, start);
    if (pos == npos)
        return RWCString();
    return RWCString(text.data() + pos, len);
}
