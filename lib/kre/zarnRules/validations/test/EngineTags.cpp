// The engine's tags take their common slots before any message exists, as
// they do in the engine; the typed access relies on those slots.
#include <ZV/fixMessage/fixBinMessage/CommonTags.h>
#include <kre/zarnRules/types/ConfigUS.h>

namespace {
using Tags = kre::pool::OM::ConfigUS::FixTags;
const bool registered = kre::fix::bin::CommonTags::registerApplicationCommonTags(Tags::tags.data(), Tags::size);
} // namespace

namespace kre {
namespace pool {
namespace OM {
namespace test {
bool engineTagsRegistered() { return registered; }
} // namespace test
} // namespace OM
} // namespace pool
} // namespace kre
