#pragma once
// The process's resources: one component per component type, created on
// first use and registered under its type. The first use after static
// initialisation also configures the resource from its block of the
// Resources element (or, where it allows that, from an empty element),
// unless the configured start-up has done so, and starts it once the
// resources have been started. The application object initialises the
// configured resources in document order, starts them in that order, shuts
// them down in reverse order and destroys them.
#include <atomic>
#include <list>
#include <mutex>
#include <typeinfo>

#include <boost/thread/lock_guard.hpp>
#include <boost/thread/recursive_mutex.hpp>

#include <QVBase/QVHashMap.h>
#include <QVTools/QVAdminCommandArgList.h>
#include <kre/kreApp/core/Component.h>
#include <rw/RWCString.h>
#include <toolkit/QVXml.h>

namespace kre::app::core {

class App;
struct ResourceMgrTestAccess;

class ResourceMgr {
public:
    ResourceMgr() = delete;

    // The single resource of class T, created, registered and (after static
    // initialisation) initialised on first use. T derives from Component and
    // its default constructor gives the object its component type. A
    // failed initialisation throws ShutdownException; the next call tries
    // again.
    template <class T>
    static T& get();

    // Whether the text names a component type of this process (a class
    // whose name is registered), whether or not its resource exists.
    static bool isRegistered(const RWCString& resourceType_);

private:
    friend class App;
    friend class Component;
    friend struct ResourceMgrTestAccess;

    using InitLock = boost::recursive_mutex;
    using InitGuard = boost::lock_guard<InitLock>;
    using ResourceMap = QVHashMap<int, Resource*>;
    using ResourceList = std::list<Resource*>;

    // One per resource class: the function-static record of its get<T>().
    struct ResourceInitRecord {
        Resource* _resource = nullptr;
        // Serialises creation and first-use initialisation of the class.
        InitLock _lock;
        // Non-zero once _resource is set and registered.
        std::atomic<int> _exists{0};
        // Non-zero once the first-use initialisation is done.
        std::atomic<int> _initialized{0};
    };

    // The shared state. The map and the list are guarded by _lock, as is
    // the live Resources element (its pointer and its children); the lock
    // is never held while a component's own code runs.
    struct Registry {
        std::mutex _lock;
        ResourceMap* _ResourceMap = nullptr;
        ResourceList _ShutdownOrderList;
        QVHDOMElementPtr _ResourceConfigPtr;
        bool _InitDebug = false;
        std::atomic<bool> _Started{false};
    };
    static Registry& registry();

    // Registry: creation and first-use initialisation, kept out of line so
    // that get() stays small.
    template <class T>
    [[gnu::noinline]] static T& _firstUse(ResourceInitRecord& rec_);
    static void _get(ResourceInitRecord& r_)
    {
        if (r_._initialized.load(std::memory_order_acquire) != 0) return;
        _initializeOnFirstUse(r_);
    }
    static void _initializeOnFirstUse(ResourceInitRecord& r_);
    static void registerResource(Component* pResource_);
    static Component* lookupResource(const ResourceType& resourceType_);
    static bool supports(const RWCString& name_, Component::SupportFlag f_);
    static bool _isInitialized(const std::type_info& typeid_);
    static QVHDOMElementPtr getResourceConfig(const ResourceType& resourceType_);
    // Callers hold the registry lock.
    static ResourceMap& mapLocked(Registry& r_);

    // Lifecycle, called by the application object one at a time.
    static bool initializeMgr(QVHDOMElementPtr resourceConfigPtr_);
    static bool initializeResources();
    static bool initializeResourceByName(const RWCString& resourceName_);
    static bool initializeResource(QVHDOMElementPtr resourceConfigPtr_);
    static bool start();
    static void shutdown();
    static void destroy();
    static void setInitDebug();

    // Listing and reload.
    static void setupAdmins();
    static RWCString resourceListAdmin(const RWCString& command_, const QVAdminCommandArgList& args_);
    static bool reloadResource(const ResourceType& resourceType_, const RWCString& configFilePath_);
};

template <class T>
inline T& ResourceMgr::get()
{
    static ResourceInitRecord rec;
    // After the first use: the record's guard and one flag, no lock.
    if (rec._initialized.load(std::memory_order_acquire) != 0) [[likely]]
        return *static_cast<T*>(rec._resource);
    return _firstUse<T>(rec);
}

template <class T>
T& ResourceMgr::_firstUse(ResourceInitRecord& rec_)
{
    if (rec_._exists.load(std::memory_order_acquire) == 0) {
        InitGuard guard(rec_._lock);
        if (rec_._exists.load(std::memory_order_relaxed) == 0) {
            T* resource = new T();
            rec_._resource = resource;
            resource->_isResource = true;
            registerResource(resource);
            rec_._exists.fetch_add(1, std::memory_order_release);
        }
    }
    _get(rec_);
    return *static_cast<T*>(rec_._resource);
}

} // namespace kre::app::core
