#pragma once
// An administration manager for tests: keeps every registered command so
// that a test can run it as the administration server would.
#include <map>
#include <string>

#include <app/base/AdminMgr.h>

namespace runtimetest {

class RecordingAdminMgr : public kre::app::core::AdminMgr {
public:
    struct Command {
        QVNetAdminFunctor functor;
        RWCString usage;
        RWCString details;
        int registrations = 0;
    };

    void addAdminCommand(const RWCString& name, const QVNetAdminFunctor& functor, const RWCString& usage,
                         const RWCString& details) override
    {
        Command& c = commands[name.std()];
        c.functor = functor;
        c.usage = usage;
        c.details = details;
        ++c.registrations;
    }
    bool hasAdminCommand(const RWCString& name) const override { return commands.count(name.std()) != 0; }

    // Runs a registered command; throws std::out_of_range for another one.
    std::string run(const std::string& name, const QVAdminCommandArgList& args) const
    {
        return commands.at(name).functor(name, args);
    }

    std::map<std::string, Command> commands;
};

} // namespace runtimetest
