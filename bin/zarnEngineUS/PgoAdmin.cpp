#include <kre/zarnEngine/endpointOM/PgoAdmin.h>

namespace kre::pool::OM {

// The engine program has no profiling commands of its own.
void registerPgoAdminFunctions(WLTAdminFunctionMgr&, PgoAdminAggregator) {}

} // namespace kre::pool::OM
