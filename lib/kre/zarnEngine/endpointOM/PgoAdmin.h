#pragma once
// The hook through which the book administration lets the engine program add
// profiling commands of its own. The engine program defines it (and adds
// none); a program that does not link the engine's entry must define it.
#include <string>

#include <QVTools/QVAdminCommandArgList.h>
#include <kre/zarnEngine/endpointOM/AdminUtility.h>

class WLTAdminFunctionMgr;

namespace kre::pool::OM {

using PgoAdminAggregator = std::string (*)(const std::string&, const QVAdminCommandArgList&,
                                           const admin::AggList<std::string>&);

void registerPgoAdminFunctions(WLTAdminFunctionMgr& manager_, PgoAdminAggregator aggregator_);

} // namespace kre::pool::OM
