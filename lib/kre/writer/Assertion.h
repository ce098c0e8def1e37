#pragma once
// The writer library's failed-check exception.
#include <string>

#include <ZV/utility/core/BaseException.h>

namespace kre::writer {

class Assertion : public kre::utility::BaseException {
public:
    // "Assertion failed: <expression> at <file>:<line>", then ": <message>"
    // when one is given.
    Assertion(const char* expression, const char* file, int line, const char* message = nullptr);

    const std::string& expression() const noexcept { return _expression; }
    const std::string& file() const noexcept { return _file; }
    int line() const noexcept { return _line; }

    void raise() const override { throw *this; }
    RWTHRxmsg* clone() const override { return new Assertion(*this); }

private:
    std::string _expression;
    std::string _file;
    int _line;
};

}

// Throws Assertion naming the expression when it does not hold.
#define KRE_WRITER_ASSERT(expression)                                                   \
    do {                                                                                \
        if (!(expression)) throw ::kre::writer::Assertion(#expression, __FILE__, __LINE__); \
    } while (0)
