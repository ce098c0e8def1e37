#pragma once
// The opening every engine command with an option set shares: its
// arguments parsed against the set, and "--help".
#include <string>

#include <QVTools/QVAdminCommandArgList.h>
#include <app/base/AdminOptions.h>
#include <rw/RWCString.h>

namespace kre::pool::OM::admin {

// False with the answer in `reply`: the parser's error text immediately
// followed by the set's details, or for "--help" the details alone.
inline bool parseCommandArgs(kre::app::core::admin::AdminArgs& parsed,
                             const kre::app::core::admin::AdminOptions& options, const QVAdminCommandArgList& args,
                             std::string& reply)
{
    RWCString error;
    if (!parsed.parse(args, error)) {
        reply = error.std() + options.details().std();
        return false;
    }
    if (parsed.isHelp()) {
        reply = options.details().std();
        return false;
    }
    return true;
}

}
