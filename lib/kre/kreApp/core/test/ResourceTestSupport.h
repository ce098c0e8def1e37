#pragma once
// Resources for tests: a class per number, each with switchable behaviour,
// writing what is done to it into one journal; and the tests' access to the
// resource manager's private operations and state.
#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <app/base/App.h>
#include <kre/kreApp/core/ResourceMgr.h>

namespace kre::app::core {

struct ResourceMgrTestAccess {
    using M = ResourceMgr;

    // Empties the registry; resources stay alive with their records.
    static void reset()
    {
        M::Registry& r = M::registry();
        std::lock_guard<std::mutex> lock(r._lock);
        if (r._ResourceMap) r._ResourceMap->clear();
        r._ShutdownOrderList.clear();
        r._ResourceConfigPtr.reset();
        r._InitDebug = false;
        r._Started.store(false);
    }
    static std::vector<std::string> listNames()
    {
        M::Registry& r = M::registry();
        std::lock_guard<std::mutex> lock(r._lock);
        std::vector<std::string> names;
        for (const Component* c : r._ShutdownOrderList) names.push_back(c->componentType().asString());
        return names;
    }
    static void listAtFront(Component* c)
    {
        M::Registry& r = M::registry();
        std::lock_guard<std::mutex> lock(r._lock);
        r._ShutdownOrderList.push_front(c);
    }
    static size_t mapSize()
    {
        M::Registry& r = M::registry();
        std::lock_guard<std::mutex> lock(r._lock);
        return r._ResourceMap ? r._ResourceMap->size() : 0;
    }
    static QVHDOMElementPtr liveResources()
    {
        M::Registry& r = M::registry();
        std::lock_guard<std::mutex> lock(r._lock);
        return r._ResourceConfigPtr;
    }
    static bool started() { return M::registry()._Started.load(); }

    static void registerResource(Component* c) { M::registerResource(c); }
    static Component* lookupResource(const ResourceType& t) { return M::lookupResource(t); }
    static bool supports(const RWCString& name, Component::SupportFlag f) { return M::supports(name, f); }
    static bool isInitialized(const std::type_info& t) { return M::_isInitialized(t); }
    static QVHDOMElementPtr getResourceConfig(const ResourceType& t) { return M::getResourceConfig(t); }
    static bool initializeMgr(QVHDOMElementPtr e) { return M::initializeMgr(std::move(e)); }
    static bool initializeResources() { return M::initializeResources(); }
    static bool initializeResourceByName(const RWCString& n) { return M::initializeResourceByName(n); }
    static bool initializeResource(QVHDOMElementPtr e) { return M::initializeResource(std::move(e)); }
    static bool start() { return M::start(); }
    static void shutdown() { M::shutdown(); }
    static void destroy() { M::destroy(); }
    static void setInitDebug() { M::setInitDebug(); }
    static RWCString resourceListAdmin(const QVAdminCommandArgList& args) { return M::resourceListAdmin("resources", args); }
    static bool reloadResource(const ResourceType& t, const RWCString& path) { return M::reloadResource(t, path); }
};

} // namespace kre::app::core

namespace restest {

using namespace kre::app::core;

// What was done to the test resources, in order, as "<name>.<operation>".
class Journal {
public:
    void add(const std::string& entry)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _entries.push_back(entry);
    }
    std::vector<std::string> entries() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _entries;
    }
    // Entries of one operation, in order.
    std::vector<std::string> of(const std::string& operation) const
    {
        std::vector<std::string> out;
        for (const std::string& e : entries()) {
            const size_t dot = e.find('.');
            if (dot != std::string::npos && e.compare(dot + 1, std::string::npos, operation) == 0)
                out.push_back(e.substr(0, dot));
        }
        return out;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _entries.clear();
    }

private:
    mutable std::mutex _mutex;
    std::vector<std::string> _entries;
};

inline Journal& journal()
{
    static Journal j;
    return j;
}

// The test resources alive now.
class LiveSet {
public:
    void add(const void* p)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _live.push_back(p);
    }
    void remove(const void* p)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _live.erase(std::remove(_live.begin(), _live.end(), p), _live.end());
    }
    bool contains(const void* p) const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return std::find(_live.begin(), _live.end(), p) != _live.end();
    }

private:
    mutable std::mutex _mutex;
    std::vector<const void*> _live;
};

inline LiveSet& live()
{
    static LiveSet l;
    return l;
}

// Switches of one resource class; read when the operation runs.
struct Behaviour {
    bool zeroconfig = false;
    bool initializeOk = true;
    bool startOk = true;
    bool reloadOk = true;
    bool throwInConstructor = false;
    // initialize() asks for its own class again.
    bool nestedGet = false;
    // Run by initialize() and by start(), when set.
    std::function<void()> duringInitialize;
    std::function<void()> duringStart;
    // The configuration manager that initialize() installs: none, one that
    // takes every block (starting with the initial one, or with none), or
    // one that refuses every reload.
    enum class ConfigMgrKind { None, Accepting, AcceptingFromNone, Refusing } configMgr = ConfigMgrKind::None;
};

class RefusingConfigMgr : public ConfigMgr {
public:
    using ConfigMgr::ConfigMgr;
    bool reload(const QVHDOMElementPtr&) override { return false; }
};

template <int N>
class TestResource : public Component {
public:
    static Behaviour& behaviour()
    {
        static Behaviour b;
        return b;
    }
    static std::atomic<int>& constructions()
    {
        static std::atomic<int> n{0};
        return n;
    }
    static const std::string& className()
    {
        static const std::string name = "TestResource" + std::to_string(N);
        return name;
    }
    static const ComponentType& type() { return Component::typeImpl<TestResource>(); }

    TestResource() : Component(type())
    {
        if (behaviour().throwInConstructor) throw std::runtime_error("cannot construct " + className());
        ++constructions();
        if (behaviour().zeroconfig) setSupported(Zeroconfig);
        live().add(this);
    }
    ~TestResource() override
    {
        live().remove(this);
        journal().add(className() + ".destroy");
    }

    bool initialize(const QVHDOMElementPtr& config_) override
    {
        journal().add(className() + ".initialize");
        initializedWith = config_;
        if (behaviour().nestedGet) nested = &ResourceMgr::get<TestResource>();
        if (behaviour().duringInitialize) behaviour().duringInitialize();
        switch (behaviour().configMgr) {
        case Behaviour::ConfigMgrKind::None: break;
        case Behaviour::ConfigMgrKind::Accepting: setConfigMgr(ConfigMgrPtr(new ConfigMgr(config_), QVExplicitInit())); break;
        case Behaviour::ConfigMgrKind::AcceptingFromNone: setConfigMgr(ConfigMgrPtr(new ConfigMgr, QVExplicitInit())); break;
        case Behaviour::ConfigMgrKind::Refusing:
            setConfigMgr(ConfigMgrPtr(new RefusingConfigMgr(config_), QVExplicitInit()));
            break;
        }
        return behaviour().initializeOk;
    }
    bool start() override
    {
        journal().add(className() + ".start");
        if (behaviour().duringStart) behaviour().duringStart();
        return behaviour().startOk && Component::start();
    }
    void shutdown() override { journal().add(className() + ".shutdown"); }
    bool reload(const QVHDOMElementPtr& config_) override
    {
        journal().add(className() + ".reload");
        if (behaviour().reloadOk) reloadedWith = config_;
        return behaviour().reloadOk;
    }
    RWCString statusAdmin(const RWCString&, const QVAdminCommandArgList&) override { return RWCString(); }

    QVHDOMElementPtr initializedWith;
    QVHDOMElementPtr reloadedWith;
    TestResource* nested = nullptr;
};

// A class derived from a resource class: not the class itself.
template <int N>
class DerivedTestResource : public TestResource<N> {};

} // namespace restest
