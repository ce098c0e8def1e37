#pragma once
// The command tuple of the administration framework: the command word and
// its arguments.
#include <boost/tuple/tuple.hpp>

#include <QVTools/QVAdminCommandArgList.h>
#include <rw/RWCString.h>

struct WLTAdminMgrTraits {
    using FirstArg = RWCString;
    using SecondArg = QVAdminCommandArgList;
    using Tuple = boost::tuple<FirstArg, SecondArg>;
};
