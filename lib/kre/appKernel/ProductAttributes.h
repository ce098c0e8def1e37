#pragma once
// The two product attributes a context row keeps, read from a product
// record: the lot size and whether the symbol crosses in blocks only.
//
// Which symbols cross in blocks only comes from a cache of such symbols
// (set once at start through BlockCrossOnlySymbol::dbCachePtr); without one
// no symbol does. Its file holds one md symbol a line; blank lines and
// lines whose first non-blank character is '#' are skipped:
//
//     # block-cross-only symbols
//     BRK.A.N
//
// testdata/refdata/blockcrossonly.txt is a sample.
#include <mutex>
#include <set>
#include <string>

#include <QVBase/QVManagedPointer.h>
#include <product/Data.h>
#include <rw/RWCString.h>

namespace kre::appKernel::product {

class BlockCrossOnlyCache {
public:
    using Ptr = QVManagedPointer<BlockCrossOnlyCache, QVDefaultRefCountingTraits>;

    // Adds the symbols of the file; on failure nothing is added.
    bool load(const std::string& path, std::string& error);
    void add(const RWCString& mdSymbol);
    bool remove(const RWCString& mdSymbol);
    bool contains(const RWCString& mdSymbol) const;

private:
    mutable std::mutex _mutex;
    std::set<std::string> _symbols;
};

namespace attribute {

struct LotSize {
    using type = int;
    // The product's lot size for no particular exchange.
    static void get(const kre::product::Data& product, int& value);
};

struct BlockCrossOnlySymbol {
    using type = bool;
    using DbCachePtr = BlockCrossOnlyCache::Ptr;

    static void get(const kre::product::Data& product, bool& value);

    static void dbCachePtr(const DbCachePtr& cache);
    static DbCachePtr dbCachePtr();

private:
    static std::mutex _mutex;
    static DbCachePtr _dbCachePtr;
};

} // namespace attribute

} // namespace kre::appKernel::product
