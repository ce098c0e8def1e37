#include <kre/zarnEngine/endpointOM/ContextMgr.h>

namespace kre::pool::OM {

// One unit, in this order: the usage text is built from the command name.
const std::string WaitingSymbolsAdminCommand = "disp_symbols_awaiting_data";
const std::string WaitingSymbolsAdminUsage =
    "Usage: " + WaitingSymbolsAdminCommand + " [--format (table, csv, xml, terse, pretty, perl)]";

}
