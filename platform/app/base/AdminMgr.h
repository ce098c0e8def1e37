#pragma once
// The framework's administration manager: the table of command words that
// the administration server answers.
#include <string>
#include <vector>

#include <rw/RWCString.h>
#include <QVBase/QVManagedPointer.h>
#include <QVTools/QVAdminCommandArgList.h>
#include <QVTools/QVFunction.h>

using QVAdminFunctorA = QVFunction<std::string(const std::string&, const QVAdminCommandArgList&)>;
using QVNetAdminFunctor = QVAdminFunctorA;
using QVNetAdminArgs = QVAdminCommandArgList;

namespace kre::app::core {

class AdminMgr {
public:
    virtual ~AdminMgr() = default;

    // The functor answers every later command of that name; an empty one
    // means that the command is answered through administration events.
    virtual void addAdminCommand(const RWCString& name, const QVNetAdminFunctor& functor, const RWCString& usage,
                                 const RWCString& details) = 0;
    virtual bool hasAdminCommand(const RWCString& name) const = 0;

    // The operator of the command running on this thread: the user that
    // the administration server found for the command's connection, carried
    // with the command to every thread that runs it. Empty when the command
    // came without one (not from a loopback peer, or not through the
    // server). Both calls answer the same.
    static std::string getAdminTTYOwner();
    static std::string getAdminUserID();

    // Makes `user` this thread's operator while the scope lives; the one
    // before comes back at its end.
    class OperatorScope {
    public:
        explicit OperatorScope(std::string user);
        ~OperatorScope();
        OperatorScope(const OperatorScope&) = delete;
        OperatorScope& operator=(const OperatorScope&) = delete;

    private:
        std::string _previous;
    };

    // The users who may change orders, as the administration server's
    // configuration lists them; with none listed, only the user the
    // process runs as.
    static void setAllowedOperators(const std::vector<std::string>& users);
    static bool isAllowedOperator(const std::string& user);
    // The user the process runs as.
    static std::string processUser();
    // The name of a uid; its decimal text when the system knows no name.
    static std::string userName(unsigned long uid);
};

using AdminMgrPtr = QVManagedPointer<AdminMgr, QVDefaultRefCountingTraits>;

} // namespace kre::app::core
