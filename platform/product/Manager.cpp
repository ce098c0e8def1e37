#include <product/Manager.h>

#include <set>

#include <app/base/DataFile.h>
#include <toolkit/QVLog.h>

namespace kre::product {

namespace {

AttributeEnum attributeOf(const SecurityIdType& idType)
{
    switch (idType) {
    case SecurityIdType::Cusip: return AttributeEnumTraits::Cusip;
    case SecurityIdType::Sedol: return AttributeEnumTraits::Sedol;
    case SecurityIdType::Isin: return AttributeEnumTraits::Isin;
    case SecurityIdType::Ric: return AttributeEnumTraits::Ric;
    case SecurityIdType::MarketID: return AttributeEnumTraits::MarketID;
    case SecurityIdType::MDSymbol: return AttributeEnumTraits::MdSymbol;
    case SecurityIdType::TradeSymbol: return AttributeEnumTraits::TradeSymbol;
    case SecurityIdType::IssueID: return AttributeEnumTraits::IssueID;
    case SecurityIdType::Unknown: break;
    }
    return AttributeEnumTraits::Invalid;
}

} // namespace

Manager& Manager::instance()
{
    static Manager manager;
    return manager;
}

const RWCString& Manager::className()
{
    static const RWCString name("ProductMgr");
    return name;
}

bool Manager::initialize(const QVHDOMElementPtr& config)
{
    if (!config) {
        QV_LOG(QVLog::Error) << "No configuration for {" << className() << "}" << QVLog::send;
        return false;
    }
    const std::pair<const char*, Store> kinds[] = {{"DataFile", Store::Cache}, {"DatabaseFile", Store::Database}};
    for (const auto& [element, store] : kinds) {
        for (const QVHDOMElementPtr& file : config->getChildElements(element)) {
            std::string path;
            file->getValue(path, "");
            std::string error;
            if (!load(path, error, store)) {
                QV_LOG(QVLog::Error) << "Could not load products: " << error << QVLog::send;
                return false;
            }
        }
    }
    return true;
}

bool Manager::load(const std::string& path, std::string& error, Store store)
{
    std::lock_guard<std::recursive_mutex> guard(_lock);
    Products& target = store == Store::Cache ? _cache : _database;
    std::set<std::string> known;
    for (const Data::Ptr& p : target) known.insert(p->mdSymbol().std());
    Products read;
    const bool ok = kre::app::core::readDataFile(
        path,
        [&](const std::string& line, std::string& reason) {
            Data data;
            if (!Data::parse(line, data, reason)) return false;
            if (!known.insert(data.mdSymbol().std()).second) {
                reason = "md symbol {" + data.mdSymbol().std() + "} given twice";
                return false;
            }
            read.push_back(Data::make(data));
            return true;
        },
        error);
    if (ok) target.insert(target.end(), read.begin(), read.end());
    return ok;
}

bool Manager::matches(const Data& product, const SecurityIdType& idType, const RWCString& id)
{
    const AttributeEnum attribute = attributeOf(idType);
    return attribute.isValid() && product.hasAttribute(attribute) && product.attributeValue(attribute) == id;
}

template <class Match>
bool Manager::find(Match match, ProductList& products, bool lookupDBOnCacheMiss) const
{
    std::lock_guard<std::recursive_mutex> guard(_lock);
    bool found = false;
    for (const Data::Ptr& p : _cache) {
        if (!match(*p)) continue;
        products.push_back(p);
        found = true;
    }
    if (found || !lookupDBOnCacheMiss) return found;
    for (auto it = _database.begin(); it != _database.end();) {
        if (!match(**it)) {
            ++it;
            continue;
        }
        // A product fetched once is cached from then on.
        products.push_back(*it);
        _cache.push_back(*it);
        it = _database.erase(it);
        found = true;
    }
    return found;
}

bool Manager::getProduct(const SecurityIdType& idType, const RWCString& id, ProductList& products,
                         bool lookupDBOnCacheMiss) const
{
    return find([&](const Data& p) { return matches(p, idType, id); }, products, lookupDBOnCacheMiss);
}

bool Manager::getProduct(const FilterCriteria& criteria, ProductList& products, bool lookupDBOnCacheMiss) const
{
    if (!criteria.isValid()) return false;
    return find([&](const Data& p) { return criteria.match(p); }, products, lookupDBOnCacheMiss);
}

void Manager::addProductChangeCallback(const ProductChangeCallback& callback)
{
    if (!callback) return;
    std::lock_guard<std::recursive_mutex> guard(_lock);
    _callbacks.push_back(callback);
}

bool Manager::removeProductChangeCallback(const ProductChangeCallback& callback)
{
    std::lock_guard<std::recursive_mutex> guard(_lock);
    const size_t before = _callbacks.size();
    std::erase(_callbacks, callback);
    return _callbacks.size() != before;
}

size_t Manager::callbackCount() const
{
    std::lock_guard<std::recursive_mutex> guard(_lock);
    return _callbacks.size();
}

void Manager::notify(const ProductChangeInfo& info)
{
    // A callback may add or remove callbacks: walk a copy, and skip those
    // removed meanwhile.
    const std::vector<ProductChangeCallback> callbacks = _callbacks;
    for (const ProductChangeCallback& callback : callbacks) {
        if (std::find(_callbacks.begin(), _callbacks.end(), callback) == _callbacks.end()) continue;
        callback(info);
    }
}

Manager::Products::iterator Manager::findSymbol(Products& products, const RWCString& mdSymbol) const
{
    return std::find_if(products.begin(), products.end(),
                        [&](const Data::Ptr& p) { return p->mdSymbol() == mdSymbol; });
}

bool Manager::insertProduct(const Data::Ptr& product)
{
    if (!product || product->mdSymbol().isNull()) return false;
    std::lock_guard<std::recursive_mutex> guard(_lock);
    if (findSymbol(_cache, product->mdSymbol()) != _cache.end()) return false;
    _cache.push_back(product);
    notify({Data::Ptr(), product, INSERT});
    return true;
}

bool Manager::updateProduct(const Data::Ptr& product)
{
    if (!product || product->mdSymbol().isNull()) return false;
    std::lock_guard<std::recursive_mutex> guard(_lock);
    auto it = findSymbol(_cache, product->mdSymbol());
    if (it == _cache.end()) return false;
    const Data::Ptr old = *it;
    *it = product;
    notify({old, product, UPDATE});
    return true;
}

bool Manager::updateAttribute(const RWCString& mdSymbol, const AttributeEnum& attribute, const RWCString& text)
{
    // The md symbol names the product; changing it would be a delete and an insert.
    if (!attribute.isValid() || attribute == AttributeEnumTraits::MdSymbol) return false;
    std::lock_guard<std::recursive_mutex> guard(_lock);
    auto it = findSymbol(_cache, mdSymbol);
    if (it == _cache.end()) return false;
    Data changed(**it);
    changed.setAttribute(attribute, text);
    return updateProduct(Data::make(changed));
}

bool Manager::deleteProduct(const RWCString& mdSymbol)
{
    std::lock_guard<std::recursive_mutex> guard(_lock);
    auto it = findSymbol(_cache, mdSymbol);
    if (it == _cache.end()) return false;
    const Data::Ptr old = *it;
    _cache.erase(it);
    notify({old, Data::Ptr(), DELETE});
    return true;
}

size_t Manager::size(Store store) const
{
    std::lock_guard<std::recursive_mutex> guard(_lock);
    return store == Store::Cache ? _cache.size() : _database.size();
}

void Manager::reset()
{
    std::lock_guard<std::recursive_mutex> guard(_lock);
    _cache.clear();
    _database.clear();
    _callbacks.clear();
}

} // namespace kre::product
