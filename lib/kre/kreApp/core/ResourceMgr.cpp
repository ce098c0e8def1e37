#include <kre/kreApp/core/ResourceMgr.h>

#include <algorithm>
#include <iomanip>
#include <unordered_set>
#include <vector>

#include <QVTools/QVMemoryStream.h>
#include <app/base/App.h>
#include <kre/kreApp/core/ShutdownException.h>
#include <toolkit/QVLog.h>
#include <toolkit/QVStackTrace.h>

namespace kre::app::core {

namespace {

const char* const ZeroconfHelp = "docs/ARCHITECTURE.md, section \"Resources and the process entry\"";

// A failure that ends the application: the text, two line feeds and the
// calling thread's stack.
[[noreturn]] void shutdownWith(const std::string& text)
{
    throw ShutdownException(RWCString(text + "\n\n" + QVStackTrace().asString()));
}

ResourceType typeNamed(const std::string& name)
{
    const int enumType = ComponentType::initialize();
    return ResourceType(kre::utility::EnumBase::lookupEnumValue(name, enumType), enumType);
}

const std::string& nameOf(const Component& c) { return c.componentType().asString(); }

} // namespace

// The child of `resourcesConfigPtr_` named after the type; null when there is none.
QVHDOMElementPtr _getResourceConfig(const ResourceType& resourceType_, const QVHDOMElementPtr& resourcesConfigPtr_)
{
    if (!resourcesConfigPtr_) return nullptr;
    return resourcesConfigPtr_->getChildElement(resourceType_.asString());
}

ResourceMgr::Registry& ResourceMgr::registry()
{
    // Never destroyed: resources may be asked for while the process exits.
    static Registry* r = new Registry;
    return *r;
}

ResourceMgr::ResourceMap& ResourceMgr::mapLocked(Registry& r_)
{
    if (!r_._ResourceMap) r_._ResourceMap = new ResourceMap;
    return *r_._ResourceMap;
}

// ---- registry

void ResourceMgr::_initializeOnFirstUse(ResourceInitRecord& r_)
{
    if (App::inStaticInit()) return;
    Component& c = *r_._resource;
    // Asked for again by its own initialisation on this thread: it is
    // being initialised already. Seen before the record lock, which another
    // thread may hold while it waits for this initialisation.
    if (c.initializing()) return;
    InitGuard guard(r_._lock);
    if (r_._initialized.load(std::memory_order_relaxed) != 0) return;
    // Waits while another thread initialises it: the configured start-up
    // does so without the record lock.
    const Component::InitClaim claim(c);
    const std::string& name = nameOf(c);
    if (c.status() == Component::Uninitialized) {
        QVHDOMElementPtr cfg = getResourceConfig(c._type);
        if (!cfg) {
            if (!c.isSupported(Component::Zeroconfig)) {
                const std::string reason =
                    std::string("empty config but resource does not support zeroconf; please see \n") + ZeroconfHelp;
                QV_LOG(QVLog::Warning) << "Failed to initialize resource " << name << ": " << reason << QVLog::send;
                shutdownWith(reason);
            }
            QV_LOG(QVLog::Warning) << "Attempting to initialize resource " << name
                                   << " with empty config as it has none in config file" << QVLog::send;
            cfg = QVHDOMElement::newElement(name);
        }
        if (!c.initializeComponent(RWCString(name), cfg)) {
            QV_LOG(QVLog::Critical) << "initializeComponent failed for resource " << name << QVLog::send;
            shutdownWith("initializeComponent failed for resource ");
        }
        // Before the resources have started it is listed for the manager's
        // start, which walks the list until every listed one has started;
        // the flag is read under the lock that start() sets it under.
        Registry& r = registry();
        bool startHere;
        {
            std::lock_guard<std::mutex> lock(r._lock);
            startHere = r._Started.load(std::memory_order_relaxed);
            if (!startHere) r._ShutdownOrderList.push_front(&c);
        }
        if (startHere) {
            if (!c.start()) {
                QV_LOG(QVLog::Critical) << "start() failed for resource " << name << QVLog::send;
                shutdownWith("start() failed for resource ");
            }
            std::lock_guard<std::mutex> lock(r._lock);
            r._ShutdownOrderList.push_front(&c);
        }
    }
    r_._initialized.fetch_add(1, std::memory_order_release);
}

void ResourceMgr::registerResource(Component* pResource_)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r._lock);
    mapLocked(r).insert(ResourceMap::value_type(pResource_->_type.value(), pResource_));
}

Component* ResourceMgr::lookupResource(const ResourceType& resourceType_)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r._lock);
    ResourceMap& map = mapLocked(r);
    const auto it = map.find(resourceType_.value());
    return it == map.end() ? nullptr : it->second;
}

bool ResourceMgr::isRegistered(const RWCString& resourceType_) { return typeNamed(resourceType_.std()).isValid(); }

bool ResourceMgr::supports(const RWCString& name_, Component::SupportFlag f_)
{
    const Component* resource = lookupResource(typeNamed(name_.std()));
    if (resource) return resource->isSupported(f_);
    QV_LOG(QVLog::Critical) << "Failed to find {" << name_ << "} resource was not registered" << QVLog::send;
    return false;
}

bool ResourceMgr::_isInitialized(const std::type_info& typeid_)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r._lock);
    if (!r._ResourceMap) return false;
    for (const auto& entry : *r._ResourceMap) {
        const Component* c = entry.second;
        if (c->initialized() && typeid(*c) == typeid_) return true;
    }
    return false;
}

QVHDOMElementPtr ResourceMgr::getResourceConfig(const ResourceType& resourceType_)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r._lock);
    return _getResourceConfig(resourceType_, r._ResourceConfigPtr);
}

// ---- lifecycle

bool ResourceMgr::initializeMgr(QVHDOMElementPtr resourceConfigPtr_)
{
    if (!resourceConfigPtr_) return false;
    QV_LOG(QVLog::Debug) << "Initializing ResourceMgr" << QVLog::send;
    Registry& r = registry();
    bool initDebug;
    {
        std::lock_guard<std::mutex> lock(r._lock);
        r._ResourceConfigPtr = std::move(resourceConfigPtr_);
        initDebug = r._InitDebug;
    }
    if (!initDebug) setupAdmins();
    return true;
}

bool ResourceMgr::initializeResources()
{
    Registry& r = registry();
    std::vector<QVHDOMElementPtr> blocks;
    {
        std::lock_guard<std::mutex> lock(r._lock);
        if (r._ResourceConfigPtr) blocks = r._ResourceConfigPtr->getChildElements();
    }
    for (const QVHDOMElementPtr& block : blocks) {
        if (!initializeResource(block)) return false;
    }
    return true;
}

bool ResourceMgr::initializeResourceByName(const RWCString& resourceName_)
{
    const ResourceType type = typeNamed(resourceName_.std());
    if (!type.isValid()) {
        QV_LOG(QVLog::Critical) << "Failed to initialize {" << resourceName_
                                << "} - resource type invalid (most likely not linked with binary)" << QVLog::send;
        return false;
    }
    if (QVHDOMElementPtr block = getResourceConfig(type)) return initializeResource(block);
    if (supports(resourceName_, Component::Zeroconfig))
        return initializeResource(QVHDOMElement::newElement(resourceName_.std()));
    QV_LOG(QVLog::Critical) << "Failed to initialize {" << resourceName_
                            << "} - resource neither configured nor capable of zero-config initialization"
                            << QVLog::send;
    return false;
}

bool ResourceMgr::initializeResource(QVHDOMElementPtr resourceConfigPtr_)
{
    if (!resourceConfigPtr_) return false;
    const std::string elementName = resourceConfigPtr_->getName();
    const ResourceType type = typeNamed(elementName);
    Component* c = lookupResource(type);
    if (!c) {
        QV_LOG(QVLog::Critical) << "Failed to initialize {" << elementName << "} resource was not registered"
                                << QVLog::send;
        return false;
    }
    {
        // Another thread's first use may be initialising it.
        const Component::InitClaim claim(*c);
        if (c->status() == Component::Uninitialized &&
            !c->initializeComponent(RWCString(nameOf(*c)), resourceConfigPtr_)) {
            QV_LOG(QVLog::Critical) << "Failed to initialize {" << type.asString() << "} resource." << QVLog::send;
            return false;
        }
    }
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> lock(r._lock);
        ResourceList& list = r._ShutdownOrderList;
        if (std::find(list.begin(), list.end(), c) == list.end()) list.push_front(c);
    }
    QV_LOG(QVLog::Info) << "Successfully initialized {" << type.asString() << "} resource." << QVLog::send;
    return true;
}

bool ResourceMgr::start()
{
    QV_LOG(QVLog::Debug) << "start ResourceMgr" << QVLog::send;
    Registry& r = registry();
    // A resource first asked for during a start is initialised and listed
    // then, not started: the walk goes on until every listed resource has
    // started once in this call.
    std::unordered_set<Component*> started;
    for (;;) {
        // In initialisation order, each resource once, at its earliest initialisation.
        std::vector<Component*> order;
        {
            std::lock_guard<std::mutex> lock(r._lock);
            std::unordered_set<Component*> seen;
            ResourceList rebuilt;
            for (auto it = r._ShutdownOrderList.rbegin(); it != r._ShutdownOrderList.rend(); ++it) {
                if (!seen.insert(*it).second) continue;
                rebuilt.push_front(*it);
                if (!started.count(*it)) order.push_back(*it);
            }
            r._ShutdownOrderList.swap(rebuilt);
            if (order.empty()) {
                r._Started.store(true, std::memory_order_release);
                return true;
            }
        }
        for (Component* c : order) {
            started.insert(c);
            QV_LOG(QVLog::Info) << "Starting resource {" << nameOf(*c) << "}" << QVLog::send;
            if (!c->start()) return false;
        }
    }
}

void ResourceMgr::shutdown()
{
    Registry& r = registry();
    std::vector<Component*> order;
    {
        std::lock_guard<std::mutex> lock(r._lock);
        order.assign(r._ShutdownOrderList.begin(), r._ShutdownOrderList.end());
    }
    for (Component* c : order) {
        QV_LOG(QVLog::Info) << "Sending shutdown signal to resource {" << nameOf(*c) << "}" << QVLog::send;
        c->shutdown();
    }
    QV_LOG(QVLog::Info) << "All resources have been shut down." << QVLog::send;
}

void ResourceMgr::destroy()
{
    Registry& r = registry();
    std::vector<Component*> doomed;
    {
        std::lock_guard<std::mutex> lock(r._lock);
        ResourceMap& map = mapLocked(r);
        std::unordered_set<Component*> seen;
        for (Component* c : r._ShutdownOrderList) {
            if (!seen.insert(c).second) continue;
            const auto it = map.find(c->_type.value());
            if (it != map.end() && it->second == c) map.erase(it);
            doomed.push_back(c);
        }
        // The list would otherwise name deleted resources.
        r._ShutdownOrderList.clear();
    }
    for (Component* c : doomed) delete c;
    QV_LOG(QVLog::Info) << "All resources have been destroyed." << QVLog::send;
}

void ResourceMgr::setInitDebug()
{
    Registry& r = registry();
    {
        std::lock_guard<std::mutex> lock(r._lock);
        r._InitDebug = true;
    }
    Component::setInitDebug();
}

// ---- listing and reload

void ResourceMgr::setupAdmins()
{
    AdminMgrPtr adminMgr = App::adminMgrPtr();
    if (!adminMgr) {
        QV_LOG(QVLog::Warning) << "No administration manager: command {resources} not registered" << QVLog::send;
        return;
    }
    QVNetAdminFunctor handler([](const std::string& command, const QVAdminCommandArgList& args) {
        return resourceListAdmin(RWCString(command), args).std();
    });
    adminMgr->addAdminCommand("resources", handler, "Outputs state of all resources", "");
}

RWCString ResourceMgr::resourceListAdmin(const RWCString&, const QVAdminCommandArgList&)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r._lock);
    const size_t count = r._ResourceMap ? r._ResourceMap->size() : 0;
    QVFastStdOStream os;
    os << "Total Number of resources: " << count << "\n";
    if (count == 0) return RWCString(os.str());
    os << std::left << std::setfill(' ') << std::setw(30) << "Resource name" << std::setw(15) << "Initialized" << "\n";
    os << std::setfill('-') << std::setw(45) << "" << std::setfill(' ') << "\n";
    for (const auto& entry : *r._ResourceMap) {
        const Component* c = entry.second;
        os << std::setw(30) << nameOf(*c) << std::setw(15) << (c->initialized() ? "Y" : "N") << "\n";
    }
    return RWCString(os.str());
}

bool ResourceMgr::reloadResource(const ResourceType& resourceType_, const RWCString& configFilePath_)
{
    const std::string& name = resourceType_.asString();
    Component* c = lookupResource(resourceType_);
    if (!c) {
        QV_LOG(QVLog::Error) << "Failed to reload {" << name
                             << "} resource. Resource was not registered Check if valid type is provided in "
                                "Resource constructor which is required for registering the Resource"
                             << QVLog::send;
        return false;
    }
    const ConfigParser parser(configFilePath_.std());
    if (!parser.isValid()) {
        QV_LOG(QVLog::Error) << "Failed to reload {" << name << "} service: Could not reread config file: '"
                             << configFilePath_ << "'" << QVLog::send;
        return false;
    }
    const QVHDOMElementPtr block =
        _getResourceConfig(resourceType_, parser.rootElement()->getChildElement("Resources"));
    if (!block) {
        QV_LOG(QVLog::Error) << "Failed to reload {" << name
                             << "} resource. Resource configuration block is missing in the XML config file"
                             << QVLog::send;
        return false;
    }
    // The configuration manager first: a block it refuses reaches neither
    // the resource nor the live configuration.
    const ConfigMgrPtr configMgr = c->configMgrPtr();
    const QVHDOMElementPtr previous = configMgr ? configMgr->config() : nullptr;
    if (configMgr && !configMgr->reload(block)) {
        QV_LOG(QVLog::Error) << "Failed to reload {" << name
                             << "} resource. Its configuration manager refused the new configuration block"
                             << QVLog::send;
        return false;
    }
    if (!c->reload(block)) {
        // The resource keeps its configuration: so does its manager, back
        // to none when it had none.
        if (configMgr) {
            if (previous)
                configMgr->reload(previous);
            else
                configMgr->clear();
        }
        return false;
    }
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r._lock);
    if (r._ResourceConfigPtr) {
        if (const QVHDOMElementPtr old = _getResourceConfig(resourceType_, r._ResourceConfigPtr))
            r._ResourceConfigPtr->removeChild(old);
        r._ResourceConfigPtr->addChild(block);
    }
    return true;
}

} // namespace kre::app::core
