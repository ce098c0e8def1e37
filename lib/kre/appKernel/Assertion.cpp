#include <kre/appKernel/Assertion.h>

namespace kre::appKernel {

namespace {

std::string text(const char* expression, const char* file, int line)
{
    return "Assertion failed: " + std::string(expression ? expression : "") + " at " + (file ? file : "") + ":" +
           std::to_string(line);
}

} // namespace

Assertion::Assertion(const char* expression, const char* file, int line)
    : BaseException(text(expression, file, line)),
      _expression(expression ? expression : ""),
      _file(file ? file : ""),
      _line(line)
{
}

void Assertion::raise(const char* expression, const char* file, int line) { throw Assertion(expression, file, line); }

} // namespace kre::appKernel
