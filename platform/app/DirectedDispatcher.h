#pragma once
// The framework's dispatcher: it hands each event to every bound handler
// that accepts the event's type, on the thread environment of the
// dispatcher. With persistence on, a persistent event is stored once per
// receiving handler before it is handed on, so that after a restart each
// handler gets exactly the events it had not finished.
#include <mutex>
#include <vector>

#include <app/base/ThreadEnvironment.h>
#include <kre/kreApp/core/EventDispatcherCommon.h>
#include <kre/kreApp/core/EventHandler.h>
#include <kre/kreApp/core/PersistentEvent.h>

namespace kre::app::core {

class DirectedDispatcher : public EventDispatcherCommon {
public:
    DirectedDispatcher(const RWCString& name, ThreadEnvironmentPtr env);
    ~DirectedDispatcher() override;

    // Handlers are bound during set-up, before events flow.
    void addHandler(EventHandler& handler, int handlerId);

    void dispatchEvent(EventPtr& eventPtr) override;
    const RWCString& name() const override { return _name; }
    bool initialize(const QVHDOMElementPtr& config, const AdminMgrPtr& adminMgr) override;
    bool recoverPersistedEvent(QVMemoryBufferIBinStream& stream, unsigned int seqnum) override;

    // The image of a stored event: the handler id, the class name, then
    // what the event serialises.
    static void writeImage(const PersistentEvent& event, int handlerId, PersistentEvent::OutputStream& out);

private:
    struct Binding {
        EventHandler* handler;
        int handlerId;
    };
    const Binding* findBinding(int handlerId) const;

    RWCString _name;
    ThreadEnvironmentPtr _env;
    std::vector<Binding> _bindings;
};

// An environment that delivers on the calling thread.
class TrivialThreadEnvironment : public ThreadEnvironment {
public:
    bool isTrivial() const override { return true; }
    bool enqueue(const RWFunctor0& functor, const EventPriority&, int) override
    {
        functor();
        return true;
    }
};

} // namespace kre::app::core
