#pragma once
// Stand-in for the framework's filter service: named caches of filter data,
// one record of attribute texts per key, and subscriptions to the changes
// of a key. Changes are made through the API (tests, tools) or read from
// filter data files, and are handed to the subscriptions on the thread
// that made them; a subscription posts them on as events. The connection
// status of the filter feed goes, as ConnStatusEvent, to the dispatchers
// that asked for it.
//
// Per cache, `select` chooses the attributes that a change carries in its
// data (all when nothing is selected) and `requestEvents` the attributes
// whose changes are reported (every attribute when none was requested).
//
// Configuration (the block is handed to initialize): one Cache element a
// cache, its options being fields of DataCacheConfig by class name:
//
//     <FilterMgr>
//       <Cache name="USEQ">
//         <Option name="type" value="QVFStaticCache"/>
//         <Option name="QVFStaticCache:filePath" value="filter.txt"/>
//         <Option name="FilterCache:skipUnchangedAttrs" value="true"/>
//       </Cache>
//     </FilterMgr>
//
// "QVFStaticCache" (also taken for an empty type) is the one kind of cache:
// its data come from its file, read at initialisation, and from the API.
// With skipUnchangedAttrs an attribute given its present text again does
// not count as changed.
//
// Filter data file: one update a line, the key and its attributes:
//
//     # comment
//     IBM.US.1.1 ssr=N r=N rt= pop=0 th=Off uipl=152.5 lipl=148.25
//
// A text runs to the next blank and may be empty ("rt="). A key may have
// several lines; each is applied in turn. Blank and '#' lines are skipped.
// testdata/refdata/filter.txt is a sample.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <app/base/EventDispatcher.h>
#include <app/filter/Data.h>
#include <app/filter/DataSubscription.h>
#include <rw/RWCString.h>
#include <toolkit/QVXml.h>

namespace kre::app::filter {

class Manager;

// The manager's view of which caches are configured.
class CacheMgr {
public:
    bool cacheExists(const RWCString& cacheName) const;

private:
    friend class Manager;
    explicit CacheMgr(const Manager& mgr) : _mgr(mgr) {}
    const Manager& _mgr;
};

class Manager {
public:
    using AttributeSet = kre::app::filter::AttributeSet;
    using AttributeValues = std::map<std::string, std::string>;

    static Manager& instance();
    // "FilterMgr", the name of its configuration block.
    static const RWCString& className();

    // Creates the configured caches and reads their files; false, with an
    // Error logged, at the first cache that fails.
    bool initialize(const QVHDOMElementPtr& config);
    // False when the name is empty or taken, or the file cannot be loaded.
    bool addCache(const RWCString& cacheName, const std::string& filePath = std::string(),
                  bool skipUnchangedAttrs = false);

    CacheMgr& cacheMgr() noexcept { return _cacheMgr; }
    const CacheMgr& cacheMgr() const noexcept { return _cacheMgr; }

    // Both add to the cache's set; false for an unknown cache or an empty set.
    bool select(const RWCString& cacheName, const AttributeSet& attributes);
    bool requestEvents(const RWCString& cacheName, const AttributeSet& attributes);
    AttributeSet selectedAttributes(const RWCString& cacheName) const;
    AttributeSet requestedAttributes(const RWCString& cacheName) const;

    // False, with an Error logged, for an unknown cache, an empty key or
    // subscription, or a subscription already made for that key. A key
    // that has data hands them to the new subscription at once.
    bool subscribe(const RWCString& cacheName, const RWCString& key, const DataSubscription::Ptr& subscription);
    // False when the subscription was not made.
    bool unsubscribe(const RWCString& cacheName, const RWCString& key, const DataSubscription::Ptr& subscription);
    size_t subscriptionCount(const RWCString& cacheName, const RWCString& key) const;
    // The names of the key's subscriptions, in the order they were made.
    std::vector<RWCString> subscriptionNames(const RWCString& cacheName, const RWCString& key) const;

    // Sets the key's attributes to the texts given and reports the change;
    // false for an unknown cache or an empty key.
    bool update(const RWCString& cacheName, const RWCString& key, const AttributeValues& values);
    // Applies every line of a filter data file; on a malformed line nothing
    // of the file is applied and `error` names the file and line.
    bool load(const RWCString& cacheName, const std::string& path, std::string& error);
    // The key's data as stored (every attribute); false when it has none.
    bool getData(const RWCString& cacheName, const RWCString& key, Data& out) const;

    // Connection status of the filter feed, posted to every dispatcher
    // that asked for it.
    bool subscribeConnStatus(const kre::app::core::EventDispatcherPtr& dispatcher);
    bool unsubscribeConnStatus(const kre::app::core::EventDispatcherPtr& dispatcher);
    void setConnectionStatus(const RWCString& connName, bool isUp);

    // Drops every cache, subscription and status receiver (tests).
    void reset();

private:
    friend class CacheMgr;

    struct Cache {
        bool skipUnchangedAttrs = false;
        AttributeSet selected;
        AttributeSet requested;
        std::map<std::string, Data> data;
        std::map<std::string, std::vector<DataSubscription::Ptr>> subscriptions;
    };
    using Update = std::pair<std::string, AttributeValues>;

    Manager() : _cacheMgr(*this) {}

    Cache* findCache(const RWCString& cacheName);
    const Cache* findCache(const RWCString& cacheName) const;
    static bool readFile(const std::string& path, std::vector<Update>& updates, std::string& error);
    void apply(Cache& cache, const std::string& key, const AttributeValues& values);

    // Held while data change and the change is handed on, so that changes
    // of one cache reach subscribers in order; a subscriber may call back in.
    mutable std::recursive_mutex _lock;
    std::map<std::string, Cache> _caches;
    std::vector<kre::app::core::EventDispatcherPtr> _statusReceivers;
    CacheMgr _cacheMgr;
};

} // namespace kre::app::filter
