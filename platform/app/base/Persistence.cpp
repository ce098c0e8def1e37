#include <app/base/Persistence.h>

#include <cstdlib>

namespace kre::app::core {

QVNetPersistenceInterface* PersistenceQueueFactory::allocate()
{
    return new QVNetLmdbPersistence;
}

int PersistenceManager::netSafetyLevel()
{
    const char* env = std::getenv("KREAPP_PERSISTENCE_SAFETY_LEVEL");
    return env && *env ? std::atoi(env) : 2;
}

} // namespace kre::app::core
