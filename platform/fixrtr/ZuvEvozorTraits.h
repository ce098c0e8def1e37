#pragma once
// The router's configuration names: the child element that holds the
// connections (also the component name of the router's alerts) and the
// path of the tape element, both below the router's block.
#include <rw/RWCString.h>

namespace kre::router::vumo {

struct ZuvEvozorTraits {
    static const RWCString RouterName;  // "FixRouter"
    static const RWCString TapeXpath;   // "Tape"
};

} // namespace kre::router::vumo
