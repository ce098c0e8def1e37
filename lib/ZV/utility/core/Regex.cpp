#include "Regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>
#include <stdexcept>

namespace kre::utility {

namespace {

pcre2_code* code(void* p) noexcept { return static_cast<pcre2_code*>(p); }
pcre2_match_context* context(void* p) noexcept { return static_cast<pcre2_match_context*>(p); }

struct MatchDataFree {
    void operator()(pcre2_match_data* d) const noexcept { pcre2_match_data_free(d); }
};

}

Regex::Regex(const std::string& pattern, Scope scope) : _pattern(pattern), _scope(scope)
{
    int error = 0;
    PCRE2_SIZE offset = 0;
    // Anchored at both ends when compiled, as anchoring at match time would
    // forgo the just-in-time code; "$" means the very end of the text, not
    // also before a final newline.
    pcre2_code* compiled =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                      PCRE2_ANCHORED | PCRE2_ENDANCHORED | PCRE2_DOLLAR_ENDONLY, &error, &offset, nullptr);
    if (!compiled) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(error, message, sizeof message);
        throw std::invalid_argument("Regex: " + std::string(reinterpret_cast<const char*>(message)) + " at offset "
                                    + std::to_string(offset) + " of \"" + pattern + "\"");
    }
    // Without the just-in-time compiler the interpreter is used.
    (void)pcre2_jit_compile(compiled, PCRE2_JIT_COMPLETE);

    pcre2_match_context* ctx = pcre2_match_context_create(nullptr);
    if (!ctx) {
        pcre2_code_free(compiled);
        throw std::bad_alloc();
    }
    pcre2_set_match_limit(ctx, MatchLimit);
    pcre2_set_depth_limit(ctx, DepthLimit);
    pcre2_set_heap_limit(ctx, HeapLimitKiB);
    _code = compiled;
    _context = ctx;
}

Regex::~Regex()
{
    pcre2_match_context_free(context(_context));
    pcre2_code_free(code(_code));
}

bool Regex::match(std::string_view text) const
{
    // One pair of offsets is all a yes or no needs; each call has its own.
    std::unique_ptr<pcre2_match_data, MatchDataFree> data(pcre2_match_data_create(1, nullptr));
    if (!data) throw std::bad_alloc();
    // An empty view may carry no pointer, which the engine refuses.
    const char* subject = text.data() ? text.data() : "";
    const int rc = pcre2_match(code(_code), reinterpret_cast<PCRE2_SPTR>(subject), text.size(), 0, 0,
                               data.get(), context(_context));
    // Below zero: no match, a limit reached, or an engine error; all refuse.
    return rc >= 0;
}

}
