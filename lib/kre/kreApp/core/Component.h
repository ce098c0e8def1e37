#pragma once
// The framework's component base: a resource or other configured part of
// the application, with its component type (whose name is the name of its
// configuration block), its state, its capabilities and its plug-ins.
// Resources are created, configured, started, shut down and destroyed by the
// resource manager.
#include <atomic>
#include <bitset>
#include <mutex>
#include <thread>

#include <QVTools/QVAdminCommandArgList.h>
#include <ZV/utility/core/TypedEnum.h>
#include <app/base/AdminMgr.h>
#include <app/base/Config.h>
#include <app/base/EventDispatcher.h>
#include <app/base/ThreadEnvironment.h>
#include <kre/kreApp/core/ComponentTraits.h>
#include <kre/kreApp/core/LogModeMgr.h>
#include <kre/kreApp/core/PlugInContainer.h>
#include <rw/RWCString.h>
#include <toolkit/QVXml.h>

namespace kre::app::core {

class ResourceMgr;

class Component : public PlugInContainer {
public:
    enum Status { Uninitialized = 0, Configured = 1, Started = 2 };
    enum SupportFlag { Zeroconfig = 0, SupportFlagMax = 1 };

    explicit Component(const ComponentType& type_);
    ~Component() noexcept override;

    // Takes a new configuration block at run time; false refuses it and
    // keeps the running configuration.
    virtual bool reload(const QVHDOMElementPtr& config_) = 0;
    // Hands the event on to the handlers registered for its type.
    void handleEvent(const Event& event_) override;
    // Reads the component's block; false fails the component.
    virtual bool initialize(const QVHDOMElementPtr& config_) = 0;
    // Marks the component started; false fails the start.
    virtual bool start();
    // The component's own dispatcher on that environment; none by default.
    virtual EventDispatcherPtr createDispatcher(const ThreadEnvironmentPtr& threadEnvironment_);
    virtual void shutdown();
    virtual RWCString statusAdmin(const RWCString& command_, const QVAdminCommandArgList& args_) = 0;
    // One argument, a configuration file: reloads this resource's block from it.
    virtual RWCString reloadAdmin(const RWCString& command_, const QVAdminCommandArgList& args_);

    bool isSupported(SupportFlag flag_) const;
    // Keeps the block and calls initialize(); the status becomes Configured
    // on success and stays Uninitialized on failure.
    bool initializeComponent(const RWCString& name_, const QVHDOMElementPtr& config_);
    bool initialized() const noexcept { return status() != Uninitialized; }
    // True while initializeComponent() runs on the calling thread.
    bool initializing() const noexcept
    {
        return _initializingThread.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }
    Status status() const noexcept { return _status.load(std::memory_order_acquire); }
    bool isResource() const noexcept { return _isResource; }
    const ComponentType& componentType() const noexcept { return _type; }
    // The block the component was initialised with.
    const QVHDOMElementPtr& config() const noexcept { return _config; }
    ConfigMgrPtr configMgrPtr() const { return _configMgrPtr; }
    // Where the component's administration commands are registered: the
    // manager set here, else the process's.
    AdminMgrPtr adminMgrPtr() const;
    void setAdminMgr(const AdminMgrPtr& adminMgr_) { _adminMgrPtr = adminMgr_; }

    const LogModeMgr::Ptr& logModeMgrPtr() const noexcept { return _logModeMgrPtr; }
    bool logMode(int mode_) const { return _logModeMgrPtr->getLogMode(mode_); }
    // The process's log-mode manager, shared by every component; it starts
    // with the framework's own modes, all off.
    static LogModeMgr::Ptr sharedLogModeMgr();

    // Initialisation-debug mode: initializeComponent logs each component it
    // initialises at Debug.
    static void setInitDebug() noexcept;
    static bool initDebug() noexcept;

    // The component type of class T, its class name appended once.
    template <class T>
    static const ComponentType& typeImpl();

protected:
    void setSupported(SupportFlag flag_, bool on_ = true);
    void setConfigMgr(const ConfigMgrPtr& configMgr_) { _configMgrPtr = configMgr_; }
    void setStatus(Status status_) noexcept { _status.store(status_, std::memory_order_release); }

private:
    friend class ResourceMgr;

    // Makes the calling thread the one initialising the component, waiting
    // while another thread is; nests on the same thread, whose
    // initialisation may ask for its own resource again.
    class InitClaim {
    public:
        explicit InitClaim(Component& c_);
        ~InitClaim();
        InitClaim(const InitClaim&) = delete;
        InitClaim& operator=(const InitClaim&) = delete;

    private:
        Component& _c;
        bool _outer;
    };

    bool _isResource = false;
    // Read by the "resources" command on the administration thread.
    std::atomic<Status> _status{Uninitialized};
    LogModeMgr::Ptr _logModeMgrPtr;
    AdminMgrPtr _adminMgrPtr;
    ConfigMgrPtr _configMgrPtr;
    ComponentType _type;
    std::bitset<SupportFlagMax> _optionalSupport;
    QVHDOMElementPtr _config;
    std::recursive_mutex _initLock;
    // Set under _initLock by the outermost claim; read by any thread, which
    // finds its own id there only while it initialises the component.
    std::atomic<std::thread::id> _initializingThread{};
};

using Resource = Component;

template <class T>
const ComponentType& Component::typeImpl()
{
    // Registers the class now if its load-time registration has not run yet.
    static const ComponentType Type(kre::utility::TypedEnum<T, ComponentType>::initialize(),
                                    ComponentType::initialize());
    return Type;
}

} // namespace kre::app::core
