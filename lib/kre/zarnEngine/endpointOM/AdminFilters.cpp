#include <kre/zarnEngine/endpointOM/AdminFilters.h>

namespace kre::pool::OM::admin {

FixFilter::FixFilter() : _subscription("|", ";", "=") {}

}
