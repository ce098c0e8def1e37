#include <kre/kreApp/core/Component.h>

#include <app/base/App.h>
#include <kre/kreApp/core/ResourceMgr.h>
#include <toolkit/QVLog.h>

namespace kre::app::core {

namespace {

std::atomic<bool> g_initDebug{false};

} // namespace

Component::Component(const ComponentType& type_) : _logModeMgrPtr(sharedLogModeMgr()), _type(type_) {}

Component::~Component() noexcept = default;

LogModeMgr::Ptr Component::sharedLogModeMgr()
{
    static const LogModeMgr::Ptr mgr = [] {
        LogModeMgr::Ptr m;
        m.reset(new LogModeMgr);
        for (int id = LogModeTraits::Debug; id < LogModeTraits::ExtendedEnumOffSet; ++id)
            m->registerLogMode(LogMode(id), false);
        return m;
    }();
    return mgr;
}

void Component::handleEvent(const Event& event_) { handleEventImpl(event_); }

bool Component::start()
{
    setStatus(Started);
    return true;
}

AdminMgrPtr Component::adminMgrPtr() const { return _adminMgrPtr ? _adminMgrPtr : App::adminMgrPtr(); }

EventDispatcherPtr Component::createDispatcher(const ThreadEnvironmentPtr&) { return EventDispatcherPtr(); }

void Component::shutdown() {}

RWCString Component::reloadAdmin(const RWCString& command_, const QVAdminCommandArgList& args_)
{
    const std::string& name = _type.asString();
    if (args_.size() != 1) return RWCString("Usage: " + command_.std() + " <configuration file>");
    if (ResourceMgr::reloadResource(_type, RWCString(args_[0])))
        return RWCString("Reloaded resource {" + name + "} from '" + args_[0] + "'");
    return RWCString("Failed to reload resource {" + name + "} from '" + args_[0] + "'");
}

bool Component::isSupported(SupportFlag flag_) const
{
    return flag_ >= 0 && flag_ < SupportFlagMax && _optionalSupport.test(static_cast<size_t>(flag_));
}

void Component::setSupported(SupportFlag flag_, bool on_)
{
    if (flag_ >= 0 && flag_ < SupportFlagMax) _optionalSupport.set(static_cast<size_t>(flag_), on_);
}

bool Component::initializeComponent(const RWCString& name_, const QVHDOMElementPtr& config_)
{
    if (initDebug()) QV_LOG(QVLog::Debug) << "Initializing component {" << name_ << "}" << QVLog::send;
    const InitClaim claim(*this);
    _config = config_;
    if (!initialize(config_)) return false;
    if (status() == Uninitialized) setStatus(Configured);
    return true;
}

Component::InitClaim::InitClaim(Component& c_) : _c(c_)
{
    _c._initLock.lock();
    _outer = !_c.initializing();
    if (_outer) _c._initializingThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
}

Component::InitClaim::~InitClaim()
{
    if (_outer) _c._initializingThread.store(std::thread::id(), std::memory_order_relaxed);
    _c._initLock.unlock();
}

void Component::setInitDebug() noexcept { g_initDebug.store(true, std::memory_order_relaxed); }

bool Component::initDebug() noexcept { return g_initDebug.load(std::memory_order_relaxed); }

} // namespace kre::app::core
