#include <app/filter/Manager.h>

#include <algorithm>
#include <sstream>

#include <app/base/DataFile.h>
#include <app/filter/ConnStatusEvent.h>
#include <kre/kreAppFilter/filter/DataConfig.h>
#include <toolkit/QVLog.h>

namespace kre::app::filter {

namespace {

const char* const StaticCacheType = "QVFStaticCache";

bool addAll(AttributeSet& to, const AttributeSet& from)
{
    if (from.empty()) return false;
    for (const std::string& name : from) to.insert(name);
    return true;
}

bool wanted(const AttributeSet& requested, const std::string& name)
{
    return requested.empty() || requested.find(name) != requested.end();
}

} // namespace

bool CacheMgr::cacheExists(const RWCString& cacheName) const
{
    std::lock_guard<std::recursive_mutex> guard(_mgr._lock);
    return _mgr.findCache(cacheName) != nullptr;
}

Manager& Manager::instance()
{
    static Manager mgr;
    return mgr;
}

const RWCString& Manager::className()
{
    static const RWCString name("FilterMgr");
    return name;
}

Manager::Cache* Manager::findCache(const RWCString& cacheName)
{
    auto it = _caches.find(cacheName.std());
    return it == _caches.end() ? nullptr : &it->second;
}

const Manager::Cache* Manager::findCache(const RWCString& cacheName) const
{
    auto it = _caches.find(cacheName.std());
    return it == _caches.end() ? nullptr : &it->second;
}

bool Manager::initialize(const QVHDOMElementPtr& config)
{
    if (!config) {
        QV_LOG(QVLog::Error) << "No configuration for {" << className() << "}" << QVLog::send;
        return false;
    }
    for (const QVHDOMElementPtr& element : config->getChildElements("Cache")) {
        std::string name;
        element->getAttribute("name", name);
        DataCacheConfig options;
        for (const QVHDOMElementPtr& option : element->getChildElements("Option")) {
            std::string field;
            option->getAttribute("name", field);
            if (!options.initializeField(field, *option)) {
                QV_LOG(QVLog::Error) << "Bad option {" << field << "} of filter cache {" << name << "}"
                                     << QVLog::send;
                return false;
            }
        }
        std::string type;
        std::string filePath;
        bool skipUnchanged = false;
        options.getAsString("type", type);
        options.getAsString("QVFStaticCache:filePath", filePath);
        options.getAsBool("FilterCache:skipUnchangedAttrs", skipUnchanged);
        if (!type.empty() && type != StaticCacheType) {
            QV_LOG(QVLog::Error) << "Unsupported type {" << type << "} of filter cache {" << name << "}"
                                 << QVLog::send;
            return false;
        }
        if (!addCache(RWCString(name), filePath, skipUnchanged)) return false;
    }
    return true;
}

bool Manager::addCache(const RWCString& cacheName, const std::string& filePath, bool skipUnchangedAttrs)
{
    std::lock_guard<std::recursive_mutex> guard(_lock);
    if (cacheName.isNull() || findCache(cacheName)) {
        QV_LOG(QVLog::Error) << "Filter cache name {" << cacheName << "} is empty or taken" << QVLog::send;
        return false;
    }
    std::vector<Update> updates;
    std::string error;
    if (!filePath.empty() && !readFile(filePath, updates, error)) {
        QV_LOG(QVLog::Error) << "Could not load filter cache {" << cacheName << "}: " << error << QVLog::send;
        return false;
    }
    Cache& cache = _caches[cacheName.std()];
    cache.skipUnchangedAttrs = skipUnchangedAttrs;
    for (const Update& u : updates) apply(cache, u.first, u.second);
    return true;
}

bool Manager::select(const RWCString& cacheName, const AttributeSet& attributes)
{
    std::lock_guard<std::recursive_mutex> guard(_lock);
    Cache* cache = findCache(cacheName);
    return cache && addAll(cache->selected, attributes);
}

bool Manager::requestEvents(const RWCString& cacheName, const AttributeSet& attributes)
{
    std::lock_guard<std::recursive_mutex> guard(_lock);
    Cache* cache = findCache(cacheName);
    return cache && addAll(cache->requested, attributes);
}

Manager::AttributeSet Manager::selectedAttributes(const RWCString& cacheName) const
{
    std::lock_guard<std::recursive_mutex> guard(_lock);
    const Cache* cache = findCache(cacheName);
    return cache ? cache->selected : AttributeSet();
}

Manager::AttributeSet Manager::requestedAttributes(const RWCString& cacheName) const
{
    std::lock_guard<std::recursive_mutex> guard(_lock);
    const Cache* cache = findCache(cacheName);
    return cache ? cache->requested : AttributeSet();
}

bool Manager::subscribe(const RWCString& cacheName, const RWCString& key, const DataSubscription::Ptr& subscription)
{
    std::lock_guard<std::recursive_mutex> guard(_lock);
    Cache* cache = findCache(cacheName);
    if (!cache) {
        QV_LOG(QVLog::Error) << "Cannot subscribe to {" << key << "}: no filter cache {" << cacheName << "}"
                             << QVLog::send;
        return false;
    }
    if (key.isNull() || !subscription) {
        QV_LOG(QVLog::Error) << "Cannot subscribe to an empty key or without a subscription in filter cache {"
                             << cacheName << "}" << QVLog::send;
        return false;
    }
    std::vector<DataSubscription::Ptr>& subs = cache->subscriptions[key.std()];
    if (std::find(subs.begin(), subs.end(), subscription) != subs.end()) {
        QV_LOG(QVLog::Error) << "Subscription {" << subscription->name() << "} to {" << key << "} made twice"
                             << QVLog::send;
        return false;
    }
    subs.push_back(subscription);
    auto it = cache->data.find(key.std());
    if (it == cache->data.end()) return true;
    Attributes changed;
    for (const auto& entry : it->second.values()) {
        if (wanted(cache->requested, entry.first)) changed.insert(entry.first);
    }
    if (!changed.empty()) subscription->handleChange(key, it->second.selected(cache->selected), changed);
    return true;
}

bool Manager::unsubscribe(const RWCString& cacheName, const RWCString& key,
                          const DataSubscription::Ptr& subscription)
{
    std::lock_guard<std::recursive_mutex> guard(_lock);
    Cache* cache = findCache(cacheName);
    if (!cache) return false;
    auto it = cache->subscriptions.find(key.std());
    if (it == cache->subscriptions.end()) return false;
    const size_t before = it->second.size();
    std::erase(it->second, subscription);
    const bool removed = it->second.size() != before;
    if (it->second.empty()) cache->subscriptions.erase(it);
    return removed;
}

size_t Manager::subscriptionCount(const RWCString& cacheName, const RWCString& key) const
{
    return subscriptionNames(cacheName, key).size();
}

std::vector<RWCString> Manager::subscriptionNames(const RWCString& cacheName, const RWCString& key) const
{
    std::vector<RWCString> names;
    std::lock_guard<std::recursive_mutex> guard(_lock);
    const Cache* cache = findCache(cacheName);
    if (!cache) return names;
    auto it = cache->subscriptions.find(key.std());
    if (it == cache->subscriptions.end()) return names;
    for (const DataSubscription::Ptr& subscription : it->second) names.push_back(subscription->name());
    return names;
}

void Manager::apply(Cache& cache, const std::string& key, const AttributeValues& values)
{
    Data& data = cache.data[key];
    Attributes changed;
    for (const auto& [name, text] : values) {
        if (cache.skipUnchangedAttrs && data.has(name) && data.latestData(name) == text) continue;
        data.set(name, text);
        if (wanted(cache.requested, name)) changed.insert(name);
    }
    if (changed.empty()) return;
    auto it = cache.subscriptions.find(key);
    if (it == cache.subscriptions.end()) return;
    const Data selected = data.selected(cache.selected);
    const RWCString keyText(key);
    // A subscriber may subscribe or unsubscribe from its handler: walk a copy.
    const std::vector<DataSubscription::Ptr> subs = it->second;
    for (const DataSubscription::Ptr& sub : subs) sub->handleChange(keyText, selected, changed);
}

bool Manager::update(const RWCString& cacheName, const RWCString& key, const AttributeValues& values)
{
    std::lock_guard<std::recursive_mutex> guard(_lock);
    Cache* cache = findCache(cacheName);
    if (!cache || key.isNull()) return false;
    apply(*cache, key.std(), values);
    return true;
}

bool Manager::readFile(const std::string& path, std::vector<Update>& updates, std::string& error)
{
    return kre::app::core::readDataFile(
        path,
        [&](const std::string& line, std::string& reason) {
            std::istringstream words(line);
            Update u;
            words >> u.first;
            if (u.first.find('=') != std::string::npos) {
                reason = "first word {" + u.first + "} is not a key";
                return false;
            }
            std::string word;
            while (words >> word) {
                const std::string::size_type eq = word.find('=');
                if (eq == std::string::npos || eq == 0) {
                    reason = "{" + word + "} is not name=text";
                    return false;
                }
                u.second[word.substr(0, eq)] = word.substr(eq + 1);
            }
            updates.push_back(std::move(u));
            return true;
        },
        error);
}

bool Manager::load(const RWCString& cacheName, const std::string& path, std::string& error)
{
    std::vector<Update> updates;
    if (!readFile(path, updates, error)) return false;
    std::lock_guard<std::recursive_mutex> guard(_lock);
    Cache* cache = findCache(cacheName);
    if (!cache) {
        error = "no filter cache {" + cacheName.std() + "}";
        return false;
    }
    for (const Update& u : updates) apply(*cache, u.first, u.second);
    return true;
}

bool Manager::getData(const RWCString& cacheName, const RWCString& key, Data& out) const
{
    std::lock_guard<std::recursive_mutex> guard(_lock);
    const Cache* cache = findCache(cacheName);
    if (!cache) return false;
    auto it = cache->data.find(key.std());
    if (it == cache->data.end()) return false;
    out = it->second;
    return true;
}

bool Manager::subscribeConnStatus(const kre::app::core::EventDispatcherPtr& dispatcher)
{
    std::lock_guard<std::recursive_mutex> guard(_lock);
    if (!dispatcher) return false;
    if (std::find(_statusReceivers.begin(), _statusReceivers.end(), dispatcher) != _statusReceivers.end())
        return false;
    _statusReceivers.push_back(dispatcher);
    return true;
}

bool Manager::unsubscribeConnStatus(const kre::app::core::EventDispatcherPtr& dispatcher)
{
    std::lock_guard<std::recursive_mutex> guard(_lock);
    const size_t before = _statusReceivers.size();
    std::erase(_statusReceivers, dispatcher);
    return _statusReceivers.size() != before;
}

void Manager::setConnectionStatus(const RWCString& connName, bool isUp)
{
    std::lock_guard<std::recursive_mutex> guard(_lock);
    const std::vector<kre::app::core::EventDispatcherPtr> receivers = _statusReceivers;
    for (const auto& dispatcher : receivers) {
        // One event each: a dispatcher may hold on to the event it was given.
        kre::app::core::EventPtr event(new ConnStatusEvent(connName, isUp), QVExplicitInit());
        dispatcher->dispatchEvent(event);
    }
}

void Manager::reset()
{
    std::lock_guard<std::recursive_mutex> guard(_lock);
    _caches.clear();
    _statusReceivers.clear();
}

} // namespace kre::app::filter
