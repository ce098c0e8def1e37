#include <kre/appKernel/ProductAttributes.h>

#include <sstream>

#include <app/base/DataFile.h>

namespace kre::appKernel::product {

bool BlockCrossOnlyCache::load(const std::string& path, std::string& error)
{
    std::set<std::string> read;
    const bool ok = kre::app::core::readDataFile(
        path,
        [&](const std::string& line, std::string& reason) {
            std::istringstream words(line);
            std::string symbol;
            std::string extra;
            words >> symbol;
            if (words >> extra) {
                reason = "one md symbol a line";
                return false;
            }
            read.insert(symbol);
            return true;
        },
        error);
    if (!ok) return false;
    std::lock_guard<std::mutex> guard(_mutex);
    _symbols.insert(read.begin(), read.end());
    return true;
}

void BlockCrossOnlyCache::add(const RWCString& mdSymbol)
{
    std::lock_guard<std::mutex> guard(_mutex);
    _symbols.insert(mdSymbol.std());
}

bool BlockCrossOnlyCache::remove(const RWCString& mdSymbol)
{
    std::lock_guard<std::mutex> guard(_mutex);
    return _symbols.erase(mdSymbol.std()) != 0;
}

bool BlockCrossOnlyCache::contains(const RWCString& mdSymbol) const
{
    std::lock_guard<std::mutex> guard(_mutex);
    return _symbols.count(mdSymbol.std()) != 0;
}

namespace attribute {

std::mutex BlockCrossOnlySymbol::_mutex;
BlockCrossOnlySymbol::DbCachePtr BlockCrossOnlySymbol::_dbCachePtr;

void LotSize::get(const kre::product::Data& product, int& value)
{
    value = product.lotSize(RWCString());
}

void BlockCrossOnlySymbol::get(const kre::product::Data& product, bool& value)
{
    const DbCachePtr cache = dbCachePtr();
    value = cache && cache->contains(product.mdSymbol());
}

void BlockCrossOnlySymbol::dbCachePtr(const DbCachePtr& cache)
{
    std::lock_guard<std::mutex> guard(_mutex);
    _dbCachePtr = cache;
}

BlockCrossOnlySymbol::DbCachePtr BlockCrossOnlySymbol::dbCachePtr()
{
    std::lock_guard<std::mutex> guard(_mutex);
    return _dbCachePtr;
}

} // namespace attribute

} // namespace kre::appKernel::product
