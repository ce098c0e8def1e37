#pragma once
// Products of the reference data as the engine looks them up.
#include <product/Data.h>

#include <string>

namespace kre::pool::OM {

// The first product whose market-data symbol is `mdSymbol`, or null.
kre::product::ProductPtr getProductByMDSymbol(const std::string& mdSymbol, bool lookupDBOnCacheMiss);

}
