#pragma once
// The router's tests: a router of their own on the test clock, the events
// it posts, its administration commands and its test lines.
#include <map>
#include <set>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <ZV/fr/fix/ZuvEvozor.h>
#include <app/NetLoop.h>
#include <app/ProcEvents.h>
#include <app/base/App.h>
#include <fixrtr/FixRtrBuiltInLines.h>
#include <fixrtr/ZuvEvozorConnStatusEvent.h>
#include <fixrtr/base/ZuvEvozorLogModeTraits.h>
#include <kre/kreApp/core/Event.h>
#include <toolkit/QVLog.h>

#include <gtest/gtest.h>

namespace kre::router::vumo::test {

using kre::app::core::App;
using kre::app::core::EventPtr;

// Keeps every event the application publishes.
class RecordingDispatcher : public kre::app::core::EventDispatcher {
public:
    RecordingDispatcher() : _name("RouterTestRecorder") {}
    void dispatchEvent(EventPtr& e) override
    {
        std::lock_guard<std::mutex> g(_lock);
        _events.push_back(e);
    }
    const RWCString& name() const override { return _name; }
    bool initialize(const QVHDOMElementPtr&, const kre::app::core::AdminMgrPtr&) override { return true; }

    template <class T>
    std::vector<const T*> of() const
    {
        std::lock_guard<std::mutex> g(_lock);
        std::vector<const T*> out;
        for (const EventPtr& e : _events)
            if (const T* t = dynamic_cast<const T*>(e.get())) out.push_back(t);
        return out;
    }
    void clear()
    {
        std::lock_guard<std::mutex> g(_lock);
        _events.clear();
    }

private:
    RWCString _name;
    mutable std::mutex _lock;
    std::vector<EventPtr> _events;
};

// The commands registered with it, callable by name.
class TableAdminMgr : public kre::app::core::AdminMgr {
public:
    void addAdminCommand(const RWCString& name, const QVNetAdminFunctor& functor, const RWCString& usage,
                         const RWCString&) override
    {
        std::lock_guard<std::mutex> g(_lock);
        _commands[name.std()] = functor;
        _usage[name.std()] = usage.std();
        _order.push_back(name.std());
    }
    bool hasAdminCommand(const RWCString& name) const override
    {
        std::lock_guard<std::mutex> g(_lock);
        return _commands.count(name.std()) != 0;
    }
    std::string run(const std::string& name, const QVAdminCommandArgList& args) const
    {
        QVNetAdminFunctor f;
        {
            std::lock_guard<std::mutex> g(_lock);
            f = _commands.at(name);
        }
        return f(name, args);
    }
    std::vector<std::string> order() const
    {
        std::lock_guard<std::mutex> g(_lock);
        return _order;
    }
    std::string usage(const std::string& name) const
    {
        std::lock_guard<std::mutex> g(_lock);
        return _usage.at(name);
    }

private:
    mutable std::mutex _lock;
    std::map<std::string, QVNetAdminFunctor> _commands;
    std::map<std::string, std::string> _usage;
    std::vector<std::string> _order;
};

inline QVAdminCommandArgList args(std::initializer_list<std::string> list)
{
    QVAdminCommandArgList a;
    for (const auto& s : list) a.push_back(s);
    return a;
}

inline ZVFixMessagePtr fix(const std::string& semicolonText)
{
    std::string soh = semicolonText;
    for (char& c : soh)
        if (c == ';') c = '\x01';
    return ZVFixMessageFactory::allocate(soh.data(), soh.size());
}

// Sets a log mode of the shared manager for one test and puts it back.
class ScopedLogMode {
public:
    ScopedLogMode(const ZuvEvozor& router, int mode, bool on) : _router(router), _mode(mode), _was(router.logMode(mode))
    {
        set(on);
    }
    ~ScopedLogMode() { set(_was); }
    ScopedLogMode(const ScopedLogMode&) = delete;
    ScopedLogMode& operator=(const ScopedLogMode&) = delete;

private:
    void set(bool on)
    {
        kre::utility::EnumBase::EnumValueToStringMap names;
        ZuvEvozorLogModeTraits::getMapping(names);
        _router.logModeMgrPtr()->setLogMode(RWCString(names[_mode]), on);
    }
    const ZuvEvozor& _router;
    int _mode;
    bool _was;
};

class RouterFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        kre::app::core::Event::enableDispatch();
        App::netLoop().reset();
        App::netLoop().useManualClock();
        _admin.reset(new TableAdminMgr);
        _recorder.reset(new RecordingDispatcher);
        App::eventDispatcherMgrPtr()->registerDispatcher(_recorder);
        kre::app::proc::Manager::instance().setAvailable(true);
    }
    void TearDown() override
    {
        App::netLoop().reset();
        kre::app::proc::MarkDown::clientNotificationCB(kre::app::proc::MarkDown::Function());
        _router.reset();
        App::eventDispatcherMgrPtr()->unregisterDispatcher(_recorder);
        kre::app::proc::Manager::instance().setAvailable(true);
    }

    // A new router initialised from a block: the router's child (own
    // attributes and rules), the connections and the rest as given.
    bool init(const std::string& own, const std::string& connections, const std::string& rest = std::string())
    {
        _router = std::make_unique<ZuvEvozor>();
        _router->setAdminMgr(adminPtr());
        _config = QVHDOMDocument::parseString("<ZuvEvozor>" + own + "<FixRouter>" + connections + "</FixRouter>" +
                                              rest + "</ZuvEvozor>")
                      ->getRootElement();
        return _router->initialize(_config);
    }
    QVHDOMElementPtr block(const std::string& text) const { return QVHDOMDocument::parseString(text)->getRootElement(); }

    kre::app::core::AdminMgrPtr adminPtr() const { return kre::app::core::AdminMgrPtr(_admin); }
    ZuvEvozor& router() { return *_router; }
    std::shared_ptr<FixRtrTestLine> line(const std::string& name) const
    {
        return std::dynamic_pointer_cast<FixRtrTestLine>(_router->connectionMgr().connection(RWCString(name)));
    }
    std::shared_ptr<FixSessionLine> session(const std::string& name) const
    {
        return std::dynamic_pointer_cast<FixSessionLine>(_router->connectionMgr().connection(RWCString(name)));
    }
    std::string run(const std::string& command, std::initializer_list<std::string> a) const
    {
        return _admin->run(command, args(a));
    }

    QVManagedPointer<TableAdminMgr, QVDefaultRefCountingTraits> _admin;
    QVManagedPointer<RecordingDispatcher, QVDefaultRefCountingTraits> _recorder;
    std::unique_ptr<ZuvEvozor> _router;
    QVHDOMElementPtr _config;
};

} // namespace kre::router::vumo::test
