#pragma once
// Heap allocations of the whole benchmark program so far (the program links
// zvalloccount, which counts every malloc).
#include <ZV/utility/core/test-support/AllocationCount.h>

namespace benchsupport {
inline long allocations() noexcept { return kre::utility::testsupport::allocations(); }
}
