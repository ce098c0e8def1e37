#pragma once
// An administration command delivered as an event. Copies share the result
// escrow, so completing it through any copy answers the waiting request.
#include <string>

#include <QVTools/QVAdminCommandArgList.h>
#include <app/base/AdminMgr.h>
#include <kre/kreApp/core/EventT.h>
#include <rw/RWCString.h>
#include <rw/RWTIOUEscrow.h>

namespace kre::app::core {

class AdminEvent : public EventT<AdminEvent, Event> {
public:
    using AdminResult = RWTIOUEscrow<RWCString>;

    AdminEvent();
    AdminEvent(const RWCString& alias, const RWCString& name, const QVNetAdminArgs& args,
               const QVNetAdminFunctor& functor, const AdminResult& result);
    AdminEvent(const AdminEvent&) = default;
    AdminEvent& operator=(const AdminEvent&) = default;
    ~AdminEvent() override;

    // A command with a functor is answered by it on the delivering thread;
    // one without goes through typed delivery. Either runs as the operator
    // the event was made for: this thread's operator when it was made
    // (AdminMgr::getAdminUserID).
    void dispatchToHandler(EventHandler& handler) const override;

    static const char* eventName() noexcept { return "AdminEvent"; }

    const RWCString& alias() const noexcept { return _alias; }
    const RWCString& name() const noexcept { return _name; }
    const QVNetAdminArgs& args() const noexcept { return _args; }
    QVNetAdminArgs& args() noexcept { return _args; }
    const QVNetAdminFunctor& functor() const noexcept { return _functor; }
    AdminResult& result() noexcept { return _result; }
    const AdminResult& result() const noexcept { return _result; }

    void setAlias(const RWCString& alias) { _alias = alias; }
    void setName(const RWCString& name) { _name = name; }
    void setArgs(const QVNetAdminArgs& args) { _args = args; }
    void setFunctor(const QVNetAdminFunctor& functor) { _functor = functor; }
    void setResult(const AdminResult& result) { _result = result; }
    const std::string& adminUser() const noexcept { return _adminUser; }
    void setAdminUser(const std::string& user) { _adminUser = user; }

private:
    std::string _adminUser;
    RWCString _alias;
    RWCString _name;
    QVNetAdminArgs _args;
    QVNetAdminFunctor _functor;
    AdminResult _result;
};

} // namespace kre::app::core
