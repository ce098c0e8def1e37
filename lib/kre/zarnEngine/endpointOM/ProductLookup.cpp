#include <kre/zarnEngine/endpointOM/ProductLookup.h>

#include <product/Manager.h>

namespace kre::pool::OM {

kre::product::ProductPtr getProductByMDSymbol(const std::string& mdSymbol, bool lookupDBOnCacheMiss)
{
    kre::product::Manager::ProductList products;
    if (!kre::product::Manager::instance().getProduct(kre::product::SecurityIdType::MDSymbol, RWCString(mdSymbol),
                                                      products, lookupDBOnCacheMiss) ||
        products.empty())
        return kre::product::ProductPtr();
    return products.front();
}

}
