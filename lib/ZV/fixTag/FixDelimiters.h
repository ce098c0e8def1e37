#pragma once
// The FIX library's field delimiters as plain characters. Each compile unit
// that includes this holds its own pair, set while the program loads.
#include <fix/ZVFixProtocol.h>

namespace kre::fix::adapter {

static const char DefaultTagDelimiter = ZVFixProtocol::tagDelimiter()[0];
static const char DefaultPairDelimiter = ZVFixProtocol::pairDelimiter()[0];

}
