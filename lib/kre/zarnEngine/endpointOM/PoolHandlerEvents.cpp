#include <kre/zarnEngine/endpointOM/PoolHandlerEvents.h>

namespace kre::pool::OM {

const std::string UnsuspendTimer("UnsuspendTimer");
const std::string MarketOpenTimer("MarketOpenTimer");
const std::string MarketCloseTimer("MarketCloseTimer");

}
