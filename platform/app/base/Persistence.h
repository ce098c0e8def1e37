#pragma once
// Placeholder interface until the LMDB store lands.
#include <functional>
#include <set>
#include <string>

#include <QVTools/QVFunction.h>
#include <toolkit/QVNet.h>

class QVNetPersistenceInterface {
public:
    virtual ~QVNetPersistenceInterface() = default;
    virtual bool initialize(const QVNetID& name, const std::string& path, unsigned long recordSize, int maxRecords,
                            int autoIncrement, int safetyLevel, int fragmentationPolicy) = 0;
    virtual void discard(unsigned int seq) = 0;
    virtual unsigned long getSize(unsigned int seq) const = 0;
    virtual void getData(unsigned int seq, char** p, unsigned long len) const = 0;
    virtual std::set<unsigned int> allSequenceNumbers() const = 0;
    virtual void storeFullCallback(const QVFunction<void(const QVNetID&)>& cb) = 0;
    virtual std::string getInfoMsg() const = 0;
    virtual unsigned int persist(const char* data, unsigned long len) = 0;
    virtual bool setAside(unsigned int seq, const std::string& reason) = 0;
    virtual unsigned replayCount(unsigned int seq) const = 0;
    virtual bool incrementReplayCount(unsigned int seq) = 0;
};

namespace kre::app::core {
struct PersistenceQueueFactory {
    static QVNetPersistenceInterface* allocate();
};
struct PersistenceManager {
    static int netSafetyLevel();
};
}
