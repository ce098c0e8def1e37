#pragma once
// A dispatcher of one handler: every event the handler accepts is handed to
// it on the dispatcher's thread environment (on a trivial environment, on
// the thread that dispatches). Nothing is persisted.
#include <app/base/ThreadEnvironment.h>
#include <kre/kreApp/core/EventDispatcherCommon.h>
#include <kre/kreApp/core/EventHandler.h>

namespace kre::app::core {

class ClassicDispatcher : public EventDispatcherCommon {
public:
    // The handler outlives the dispatcher; the name is the handler's name
    // and a number of this dispatcher, unique in the process.
    ClassicDispatcher(EventHandler& handler, ThreadEnvironmentPtr env);
    ~ClassicDispatcher() override;

    void dispatchEvent(EventPtr& eventPtr) override;
    const RWCString& name() const override { return _name; }
    bool initialize(const QVHDOMElementPtr&, const AdminMgrPtr&) override { return true; }
    bool recoverPersistedEvent(QVMemoryBufferIBinStream&, unsigned int) override { return false; }

private:
    EventHandler& _handler;
    ThreadEnvironmentPtr _env;
    RWCString _name;
};

} // namespace kre::app::core
