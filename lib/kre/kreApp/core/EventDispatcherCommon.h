#pragma once
// What the framework's dispatchers share: handing one event to one handler
// on one thread environment (at once on a trivial environment, otherwise as
// a functor queued on it), removing a stored event once handled, and the
// persistent event queue replayed after a restart.
#include <QVBase/QVManagedPointer.h>
#include <QVTools/QVMemoryStream.h>
#include <ZV/utility/core/ProbePoint.h>
#include <app/base/EventDispatcher.h>
#include <app/base/Persistence.h>
#include <app/base/ThreadEnvironment.h>
#include <kre/kreApp/core/Event.h>
#include <kre/kreApp/core/EventHandler.h>
#include <rw/RWCString.h>
#include <toolkit/QVNet.h>

namespace kre::app::core {

extern kre::utility::ProbePoint PB_E;
extern kre::utility::ProbePoint PB_WFD;
extern kre::utility::ProbePoint PB_D;
extern kre::utility::ProbePoint PB_U;

class EventDispatcherCommon : public EventDispatcher {
public:
    using Ptr = QVManagedPointer<EventDispatcherCommon, QVDefaultRefCountingTraits>;
    using PersistenceQueue = QVNetPersistenceInterface;
    using PersistencePtr = QVManagedPointer<QVNetPersistenceInterface, QVDefaultRefCountingTraits>;

    // The record queued with each event.
    struct DequeueCallbackArgs {
        EventConstPtr eventPtr;
        EventHandler* pHandler = nullptr;
        unsigned int persistenceID = 0;
        kre::utility::StopProbe stopProbe;
        // The hand-on of a record that the replay read back: its count of
        // hand-overs grows just before the handler gets it.
        bool replayed = false;
    };

    // A record handed to its handler this many times by replays without
    // being discarded is set aside at the next start instead.
    static constexpr unsigned MaxReplays = 3;

    ~EventDispatcherCommon() override;

    virtual bool recoverPersistedEvent(QVMemoryBufferIBinStream& stream, unsigned int seqnum) = 0;

    bool enqueue(EventPtr& eventPtr, EventHandler& handler, ThreadEnvironment& threadEnv, int handlerId,
                 unsigned int persistenceID);
    void dequeueCallback(DequeueCallbackArgs args);
    void unpersistEvent(unsigned int persistenceID);
    PersistencePtr persistencePtr() const { return _persistencePtr; }

    bool initializePersistence();
    bool initializePersistence(const RWCString& path, const RWCString& name);
    void storeFullCallback(const QVNetID& name);
    void recoverPersistedEvents();

protected:
    EventDispatcherCommon() = default;

private:
    void handleUncaught(const Event& event);
    void countHandOver(unsigned int persistenceID);
    void setAside(unsigned int seqnum, const std::string& reason, bool alert);

    PersistencePtr _persistencePtr;
};

} // namespace kre::app::core
