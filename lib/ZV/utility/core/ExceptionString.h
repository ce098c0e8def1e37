#pragma once
// The text of the exception being handled; call only inside a catch block.
#include <string>

namespace kre::utility {

std::string caughtExceptionString();

}
