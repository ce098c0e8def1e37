#pragma once
// The parts of the matcher that do not depend on its row and order types.
#include <kre/zarnRules/types/Types.h>

#include <QVTools/QVUuid.h>

#include <string>

namespace kre::pool::OM {

// An order's name in the round log: its OrderUUId as Base64 text in the
// process's form.
std::string uuidText(const QVUuid& uuid);

// Raises (Critical) or clears the "BookSizeThreshold" alert of one side of
// a symbol's book.
void publishBookSizeAlert(const std::string& mdSymbol, side_t side, bool raise);

}
