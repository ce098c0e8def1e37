#pragma once
// Text of the exception being handled, for log lines written in a catch block.
#include <string>

namespace kre::utility {

// what() of a std::exception, why() of a class-library exception,
// "unknown exception" for anything else and "no exception" outside a handler.
std::string caughtExceptionString();

} // namespace kre::utility
