#pragma once
// Stand-in for the class library's regular expressions over Perl-compatible
// patterns. A search finds the leftmost match anywhere in the text from a
// starting position. The compiled pattern is shared by copies and may be
// searched from several threads at once; a search runs under fixed limits so
// that no text makes it run away (reaching one counts as no match).
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>

#include "RWCString.h"

// Thrown when a pattern does not compile.
class RWRegexErr : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

template <class charT>
class RWTRegex;

template <>
class RWTRegex<char> {
public:
    static constexpr size_t npos = static_cast<size_t>(-1);

    // Throws RWRegexErr naming the pattern and the engine's reason.
    explicit RWTRegex(const RWCString& pattern);
    explicit RWTRegex(const char* pattern) : RWTRegex(RWCString(pattern)) {}

    // Position of the leftmost match at or after start (npos when none);
    // its length goes to *matchLength when given. *limitReached, when
    // given, says whether the search stopped at a limit (then npos too).
    size_t index(const RWCString& text, size_t* matchLength = nullptr, size_t start = 0,
                 bool* limitReached = nullptr) const;

    // The text of the leftmost match at or after start; empty when none.
    RWCString search(const RWCString& text, size_t start = 0) const;

    const RWCString& pattern() const noexcept { return _pattern; }
    bool operator==(const RWTRegex& o) const noexcept { return _pattern == o._pattern; }

private:
    struct Compiled;
    RWCString _pattern;
    std::shared_ptr<const Compiled> _compiled;
};
