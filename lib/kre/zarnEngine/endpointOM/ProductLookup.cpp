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

kre::product::ProductPtr getPrimaryProduct(const kre::product::ProductPtr& product, bool lookupDBOnCacheMiss)
{
    if (!product.isValid()) return kre::product::ProductPtr();
    if (product->marketPrimaryFlag()) return product;
    kre::product::Manager::ProductList products;
    if (!kre::product::Manager::instance().getProduct(kre::product::SecurityIdType::IssueID, product->issueID(),
                                                      products, lookupDBOnCacheMiss))
        return kre::product::ProductPtr();
    for (const kre::product::ProductPtr& p : products)
        if (p->marketPrimaryFlag()) return p;
    return kre::product::ProductPtr();
}

}
