#include <ZV/fr/fix/ZuvEvozor.h>

#include <QVBase/QVSingleton.h>
#include <ZV/fr/ump/UMPConfigMgr.h>
#include <kre/kreApp/core/ResourceMgr.h>
#include <toolkit/QVLog.h>

namespace kre::router::vumo {

ZuvEvozor& registrar = ZuvEvozor::instance();

ZuvEvozor::ZuvEvozor() : Component(type()) {}

ZuvEvozor::~ZuvEvozor() noexcept = default;

ZuvEvozor& ZuvEvozor::instance() { return kre::app::core::ResourceMgr::get<ZuvEvozor>(); }

const RWCString& ZuvEvozor::className()
{
    static const RWCString name("ZuvEvozor");
    return name;
}

const kre::app::core::ComponentType& ZuvEvozor::type() { return Component::typeImpl<ZuvEvozor>(); }

bool ZuvEvozor::initialize(const QVHDOMElementPtr&) { return true; }

bool ZuvEvozor::reload(const QVHDOMElementPtr&) { return true; }

bool ZuvEvozor::start()
{
    Component::start();
    UMPConfigMgr().startLinesOnRouterStart();
    return true;
}

RWCString ZuvEvozor::statusAdmin(const RWCString&, const QVAdminCommandArgList&)
{
    return RWCString("statusAdmin not implemented");
}

UMPConfigMgr& ZuvEvozor::UMPConfigMgr() const
{
    vumo::UMPConfigMgr& mgr = QVSingleton<vumo::UMPConfigMgr>::instance();
    if (!mgr.isInitialized()) QV_LOG(QVLog::Debug) << "UMPConfigMgr is not yet initialized." << QVLog::send;
    return mgr;
}

} // namespace kre::router::vumo
