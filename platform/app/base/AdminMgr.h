#pragma once
// The framework's administration manager: the table of command words that
// the administration server answers.
#include <string>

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
};

using AdminMgrPtr = QVManagedPointer<AdminMgr, QVDefaultRefCountingTraits>;

} // namespace kre::app::core
