#pragma once
// Products of the reference data as the engine looks them up. An empty
// pointer is the only sign of a product not found: each caller decides.
#include <product/Data.h>

#include <string>

namespace kre::pool::OM {

// The first product whose market-data symbol is `mdSymbol`, or null.
kre::product::ProductPtr getProductByMDSymbol(const std::string& mdSymbol, bool lookupDBOnCacheMiss);

// The primary-market listing of the product's issue: the product itself
// when it is one (the product manager is not asked), else the first primary
// listing of its issue; null for a null product or an issue without one.
kre::product::ProductPtr getPrimaryProduct(const kre::product::ProductPtr& product, bool lookupDBOnCacheMiss);

}
