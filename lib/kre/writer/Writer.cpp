#include "Assertion.h"
#include "StrStreamWriter.h"
#include "Writer.h"

namespace kre::writer {

namespace {

std::string assertionText(const char* expression, const char* file, int line, const char* message)
{
    std::string text = "Assertion failed: ";
    text += expression ? expression : "";
    text += " at ";
    text += file ? file : "";
    text += ":" + std::to_string(line);
    if (message) {
        text += ": ";
        text += message;
    }
    return text;
}

}

Assertion::Assertion(const char* expression, const char* file, int line, const char* message)
    : BaseException(assertionText(expression, file, line, message)),
      _expression(expression ? expression : ""),
      _file(file ? file : ""),
      _line(line)
{
}

bool StrStreamWriter::initialize(const WriterContext&)
{
    return true;
}

std::string StrStreamWriter::asString() const
{
    return std::string();
}

std::string StrStreamWriter::type() const
{
    return std::string();
}

void StrStreamWriter::adopt(StrStreamWriter&) {}

Writer& StrStreamWriter::getWriter() const
{
    throw Assertion("getWriter", __FILE__, __LINE__, "this writer kind has no structured writer");
}

}
