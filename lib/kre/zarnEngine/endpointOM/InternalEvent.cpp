#include <kre/zarnEngine/endpointOM/InternalEvent.h>

namespace kre::pool::OM {

const bool internalEventRegistered = (InternalEvent::eventType(), true);

}
