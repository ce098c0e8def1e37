#pragma once
// The framework's persistence services: where new persistent queues come
// from and how durable their writes are.
#include <app/base/QVNetPersistence.h>

namespace kre::app::core {

class PersistenceQueueFactory {
public:
    // A new, uninitialised queue; the caller owns it.
    static QVNetPersistenceInterface* allocate();
};

class PersistenceManager {
public:
    // "KREAPP_PERSISTENCE_SAFETY_LEVEL" read with atoi when set to a non-empty
    // text, else 2 (every commit flushed); see QVNetPersistenceInterface::initialize.
    static int netSafetyLevel();
};

} // namespace kre::app::core
