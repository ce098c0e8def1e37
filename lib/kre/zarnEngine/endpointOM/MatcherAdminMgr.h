#pragma once
// The book commands of one engine handler: "trigger_cross", "disp_book" and
// the probe toggle "toggle_vexo", with the option sets of the first two.
// Destruction takes all three off the handler's administration-function
// manager: a command must not stay callable once its manager is gone.
#include <string>

#include <boost/noncopyable.hpp>

#include <kre/kreApp/core/AdminOptions.h>
#include <rw/RWCString.h>
#include <kre/wlt/core/WLTAdminFunctionMgr.h>
#include <wlt/WLTHandler.h>

namespace kre::pool::OM {

extern const std::string TriggerCrossAdminCommand;  // "trigger_cross"
extern const std::string DispBookAdminCommand;      // "disp_book"
extern const std::string ToggleVexoAdminCommand;    // "toggle_vexo"

template <class MatcherT>
class PoolHandler;

template <class MatcherT>
class MatcherAdminMgr : boost::noncopyable {
public:
    using Handler = PoolHandler<MatcherT>;

    explicit MatcherAdminMgr(Handler& handler)
        : _triggerCrossOptions(RWCString(TriggerCrossAdminCommand)), _dispBookOptions(RWCString(DispBookAdminCommand)),
          _handler(handler)
    {
    }
    ~MatcherAdminMgr()
    {
        const WLTHandler::AdminFunctionMgrPtr admin = _handler.wltAdminFunctionMgrPtr();
        if (!admin) return;
        admin->removeAdminCommand(RWCString(TriggerCrossAdminCommand));
        admin->removeAdminCommand(RWCString(DispBookAdminCommand));
        admin->removeAdminCommand(RWCString(ToggleVexoAdminCommand));
    }

    Handler& handler() noexcept { return _handler; }
    kre::app::core::admin::AdminOptions& triggerCrossOptions() noexcept { return _triggerCrossOptions; }
    kre::app::core::admin::AdminOptions& dispBookOptions() noexcept { return _dispBookOptions; }

private:
    kre::app::core::admin::AdminOptions _triggerCrossOptions;
    kre::app::core::admin::AdminOptions _dispBookOptions;
    Handler& _handler;
};

}
