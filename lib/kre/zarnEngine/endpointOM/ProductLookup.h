#pragma once
// Products of the reference data as the engine looks them up.
#include <product/Data.h>

#include <string>

namespace kre::pool::OM {

// The first product whose market-data symbol is `mdSymbol`, or null.
kre::product::ProductPtr getProductByMDSymbol(const std::string& mdSymbol, bool lookupDBOnCacheMiss);

// The primary-market listing of the product's issue: the product itself
// when it is one, else the first primary listing of its issue, else null.
kre::product::ProductPtr getPrimaryProduct(const kre::product::ProductPtr& product, bool lookupDBOnCacheMiss);

}
