#pragma once
// A compiled Perl-compatible regular expression that tests whole texts. The
// pattern is compiled once (and just-in-time compiled where the engine can)
// and may then be matched from any number of threads at once.
//
// Every match runs under fixed limits on backtracking steps, nesting depth and
// working memory, so that no text can make a match run away; a match that
// reaches a limit counts as no match.
#include <cstddef>
#include <string>
#include <string_view>

namespace kre::utility {

class Regex {
public:
    // Whether a search stops at the first match or goes over every match.
    enum Scope { MATCH_FIRST, MATCH_ALL };

    static constexpr unsigned MatchLimit = 100000;
    static constexpr unsigned DepthLimit = 5000;
    static constexpr unsigned HeapLimitKiB = 8192;

    // Throws std::invalid_argument when the pattern does not compile.
    explicit Regex(const std::string& pattern, Scope scope = MATCH_FIRST);
    ~Regex();
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;

    // True when the whole text matches.
    bool match(std::string_view text) const;

    const std::string& pattern() const noexcept { return _pattern; }
    Scope scope() const noexcept { return _scope; }

private:
    std::string _pattern;
    Scope _scope;
    void* _code = nullptr;     // pcre2_code_8
    void* _context = nullptr;  // pcre2_match_context_8, read-only after construction
};

}
