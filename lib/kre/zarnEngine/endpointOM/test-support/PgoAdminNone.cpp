// The profiling-command hook for programs without the engine's entry (the
// engine's tests and benchmarks): it adds no command.
#include <kre/zarnEngine/endpointOM/PgoAdmin.h>

namespace kre::pool::OM {

void registerPgoAdminFunctions(WLTAdminFunctionMgr&, PgoAdminAggregator) {}

}
