#include <app/base/Persistence.h>

// Placeholder until the LMDB store lands: no store, fully durable.
namespace kre::app::core {
QVNetPersistenceInterface* PersistenceQueueFactory::allocate() { return nullptr; }
int PersistenceManager::netSafetyLevel() { return 2; }
}
