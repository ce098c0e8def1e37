#include <kre/wlt/core/WLTAdminFunctionMgr.h>

WLTAdminFunctionMgr::WLTAdminFunctionMgr() { setName(plugInName()); }

WLTAdminFunctionMgr::~WLTAdminFunctionMgr() noexcept = default;

const RWCString& WLTAdminFunctionMgr::plugInName() { return className(); }

WLTAdminFunctionMgr::MgrPtr WLTAdminFunctionMgr::mgrPtr()
{
    const WLTHandler* handler = container();
    const WLTComponent* component = handler ? handler->component() : nullptr;
    return component ? component->wltAdminMgrPtr() : MgrPtr();
}

WLTAdminFunctionMgr::Key WLTAdminFunctionMgr::extractKey(const Tuple& tuple_) const { return boost::get<0>(tuple_); }

void WLTAdminFunctionMgr::removeAdminCommand(const RWCString& command_) { removeAction(command_); }

kre::app::core::AdminMgrPtr WLTAdminFunctionMgr::requireAdminMgr(const RWCString& command_) const
{
    const WLTHandler* handler = container();
    if (!handler)
        throw kre::app::core::ShutdownException("WLTAdminFunctionMgr::addAdminCommand : command {" + command_.std() +
                                                "} cannot be registered: the manager belongs to no handler");
    const WLTComponent* component = handler->component();
    if (!component)
        throw kre::app::core::ShutdownException("WLTAdminFunctionMgr::addAdminCommand : command {" + command_.std() +
                                                "} cannot be registered: handler {" + handler->name().std() +
                                                "} belongs to no component");
    kre::app::core::AdminMgrPtr adminMgr = component->adminMgrPtr();
    if (!adminMgr)
        throw kre::app::core::ShutdownException("WLTAdminFunctionMgr::addAdminCommand : command {" + command_.std() +
                                                "} cannot be registered: the component of handler {" +
                                                handler->name().std() + "} has no administration manager");
    return adminMgr;
}
