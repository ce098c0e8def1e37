#pragma once
// Stand-in for the framework's product service: a process-wide cache of
// product records, found by identifier or by search criteria, behind which
// stands a "database" of further products that a lookup may fall back to.
// Changes made at run time (insert, update, delete) are reported to every
// registered product-change callback, on the thread that made the change.
//
// Configuration (the block is handed to initialize):
//
//     <ProductMgr>
//       <DataFile>products.txt</DataFile>          cache, read in order
//       <DatabaseFile>more-products.txt</DatabaseFile>   only on a cache miss
//     </ProductMgr>
//
// Product file: one product a line in the text form of Data (Data.h):
//
//     # comment
//     IBM.N issueID=IBM marketID=IBM.N marketPrimaryFlag=Y lotSize=100 consolidatedMdTick=IBM consolidatedMdExch=US
//
// Blank lines and lines whose first non-blank character is '#' are
// skipped. The md symbol identifies a product: a second line for one
// symbol is an error. testdata/refdata/products.txt is a sample.
//
// Callbacks run with the manager's lock held: a change reaches every
// callback before the next change is made, and a callback may call the
// manager again from its own thread.
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include <QVBase/QVManagedPointer.h>
#include <product/Data.h>
#include <product/FilterCriteria.h>
#include <product/SecurityIdType.h>
#include <rw/RWCString.h>
#include <rw/RWFunctor.h>
#include <toolkit/QVXml.h>

namespace kre::product {

class Manager {
public:
    enum ProductChangeType { INSERT = 0, UPDATE = 1, DELETE = 2 };

    struct ProductChangeInfo {
        Data::Ptr oldProduct;  // empty for INSERT
        Data::Ptr newProduct;  // empty for DELETE
        ProductChangeType changeType;
    };

    using ProductChangeCallback = RWTFunctor1<const ProductChangeInfo&>;
    using ProductList = std::list<Data::Ptr>;

    enum class Store { Cache, Database };

    static Manager& instance();
    // "ProductMgr", the name of its configuration block.
    static const RWCString& className();

    // Reads every DataFile into the cache and every DatabaseFile into the
    // database; false, with an Error logged, at the first file that fails.
    bool initialize(const QVHDOMElementPtr& config);
    // Adds the products of one file; nobody is told. On failure (file not
    // readable, a line that is not a product, a symbol already known) the
    // store is left as it was and `error` names the file and line.
    bool load(const std::string& path, std::string& error, Store store = Store::Cache);

    // Appends the products whose identifier of that kind equals `id`, in
    // the order they were added; true when it found any. On a cache miss,
    // with lookupDBOnCacheMiss, the database's products are taken into the
    // cache and returned.
    bool getProduct(const SecurityIdType& idType, const RWCString& id, ProductList& products,
                    bool lookupDBOnCacheMiss) const;
    // The same for products meeting all criteria; false for an invalid
    // criteria list (an empty one included).
    bool getProduct(const FilterCriteria& criteria, ProductList& products, bool lookupDBOnCacheMiss) const;

    // The callback is called for every change made after this call. A
    // callback registered twice is called twice.
    void addProductChangeCallback(const ProductChangeCallback& callback);
    // Removes every registration of that callback (the same functor body);
    // false when it had none. Once it returns, the callback is not running
    // on another thread and is not called again.
    bool removeProductChangeCallback(const ProductChangeCallback& callback);
    size_t callbackCount() const;

    // Run-time changes. Each reports one change and answers false, changing
    // nothing and reporting nothing, when the product cannot take it: an
    // insert of a symbol the cache holds, an update or delete of one it
    // does not hold, an empty record or symbol.
    bool insertProduct(const Data::Ptr& product);
    // Replaces the cached product of the same md symbol.
    bool updateProduct(const Data::Ptr& product);
    // A copy of the cached product with one attribute changed, as an update.
    bool updateAttribute(const RWCString& mdSymbol, const AttributeEnum& attribute, const RWCString& text);
    bool deleteProduct(const RWCString& mdSymbol);

    size_t size(Store store = Store::Cache) const;
    // Drops every product and callback (tests).
    void reset();

private:
    using Products = std::vector<Data::Ptr>;

    Manager() = default;

    static bool matches(const Data& product, const SecurityIdType& idType, const RWCString& id);
    template <class Match>
    bool find(Match match, ProductList& products, bool lookupDBOnCacheMiss) const;
    Products::iterator findSymbol(Products& products, const RWCString& mdSymbol) const;
    void notify(const ProductChangeInfo& info);

    // Held while a change is made and reported, so that a callback removed
    // by another thread is not running any more; a callback may call back in.
    mutable std::recursive_mutex _lock;
    mutable Products _cache;
    mutable Products _database;
    std::vector<ProductChangeCallback> _callbacks;
};

} // namespace kre::product
