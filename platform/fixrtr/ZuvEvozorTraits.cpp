#include <fixrtr/ZuvEvozorTraits.h>

namespace kre::router::vumo {

const RWCString ZuvEvozorTraits::RouterName("FixRouter");
const RWCString ZuvEvozorTraits::TapeXpath("Tape");

} // namespace kre::router::vumo
