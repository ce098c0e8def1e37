#include <wlt/WLTRouting.h>

#include <boost/tuple/tuple.hpp>

#include <QVBase/QVSingleton.h>
#include <kre/wlt/core/WLTAdminFunctionMgr.h>
#include <kre/wlt/core/WLTAdminMgrTraits.h>
#include <kre/wlt/core/WLTFunctionEvent.h>
#include <wlt/WLTDispatcher.h>

WLTRIEBasePtr WLTRIEPkg::getRIE(int interface) const
{
    QVReadLockGuard<QVLiteRWLock> read(_pkgLock);
    return unsafeGetRIE(interface);
}

WLTRIEBasePtr WLTRIEPkg::unsafeGetRIE(int interface) const
{
    const Pkg::const_iterator it = _pkg.find(interface);
    return it == _pkg.end() ? WLTRIEBasePtr() : it->second;
}

WLTRIEPkgMgr& WLTRIEPkgMgr::instance() { return QVSingleton<WLTRIEPkgMgr>::instance(); }

bool WLTRIEPkgMgr::registerPkg(const WLTRIEPkgPtr& pkg)
{
    QVLockGuard<QVLiteRWLock> write(_pkgMgrLock);
    return unsafeRegisterPkg(pkg);
}

bool WLTRIEPkgMgr::unsafeRegisterPkg(const WLTRIEPkgPtr& pkg)
{
    if (!pkg) return false;
    return _pkgMgr.insert(PkgMgr::value_type(pkg->eventType(), pkg)).second;
}

WLTRIEPkgPtr WLTRIEPkgMgr::getPkg(int eventType) const
{
    QVReadLockGuard<QVLiteRWLock> read(_pkgMgrLock);
    return unsafeGetPkg(eventType);
}

WLTRIEPkgPtr WLTRIEPkgMgr::unsafeGetPkg(int eventType) const
{
    const PkgMgr::const_iterator it = _pkgMgr.find(eventType);
    return it == _pkgMgr.end() ? WLTRIEPkgPtr() : it->second;
}

void WLTRIEPkgMgr::asString(QVFastStdOStream& out) const
{
    QVReadLockGuard<QVLiteRWLock> read(_pkgMgrLock);
    for (const auto& entry : _pkgMgr) out << "routing package for event type " << entry.first << '\n';
}

WLTRouteDecision WLTRegisteredHandlersPolicy::route(const kre::app::core::Event& prototype_, WLTRIEPkgPtr,
                                                    RWBitVec& handlers_)
{
    using CommandEvent = WLTFunctionEventBase<WLTAdminMgrTraits::Tuple>;
    const auto* command = dynamic_cast<const CommandEvent*>(&prototype_);
    for (size_t i = 0; i < handlers_.length(); ++i) {
        if (!handlers_.testBit(i)) continue;
        const WLTHandler* handler = _dispatcher.handler(static_cast<int>(i));
        bool wanted = false;
        if (handler && command) {
            const WLTHandler::AdminFunctionMgrPtr mgr = handler->wltAdminFunctionMgrPtr();
            wanted = mgr && mgr->hasAction(boost::get<0>(command->getTuple()));
        } else if (handler) {
            wanted = handler->canHandleEvent(prototype_.type());
        }
        if (!wanted) handlers_.clearBit(i);
    }
    return WLTRouteDecision(WLTRouteDecision::Final);
}
