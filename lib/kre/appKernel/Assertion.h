#pragma once
// The kernel library's failed-check exception. raise() throws, so a check
// that fails never returns to its caller.
#include <string>

#include <ZV/utility/core/BaseException.h>

namespace kre::appKernel {

class Assertion : public kre::utility::BaseException {
public:
    // "Assertion failed: <expression> at <file>:<line>".
    Assertion(const char* expression, const char* file, int line);

    [[noreturn]] static void raise(const char* expression, const char* file, int line);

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

} // namespace kre::appKernel
