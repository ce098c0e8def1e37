#pragma once
// The order commands of one engine handler, with an option set each. They
// are registered on the administration-function manager of the order
// manager's handler and taken off it again when the manager goes.
#include <string>

#include <boost/noncopyable.hpp>

#include <kre/kreApp/core/AdminOptions.h>
#include <rw/RWCString.h>
#include <kre/wlt/core/WLTAdminFunctionMgr.h>
#include <wlt/WLTHandler.h>

namespace kre::pool::OM {

extern const std::string DispOrderAdminCommand;      // "disp_client_order"
extern const std::string DispOrdersAdminCommand;     // "disp_client_orders"
extern const std::string CancelOrderAdminCommand;    // "cancel_client_order"
extern const std::string CancelOrdersAdminCommand;   // "cancel_client_orders"
extern const std::string ReplaceOrderAdminCommand;   // "replace_client_order"
extern const std::string ReplaceOrdersAdminCommand;  // "replace_client_orders"

template <class MatcherT>
class OrderManager;

template <class MatcherT>
class NetAdminMgr : boost::noncopyable {
public:
    using AdminOptions = kre::app::core::admin::AdminOptions;
    using OrderMgr = OrderManager<MatcherT>;

    explicit NetAdminMgr(OrderMgr& orderMgr)
        : _orderMgr(orderMgr), _dispOrderOptions(RWCString(DispOrderAdminCommand)),
          _dispOrdersOptions(RWCString(DispOrdersAdminCommand)), _cancelOrderOptions(RWCString(CancelOrderAdminCommand)),
          _cancelOrdersOptions(RWCString(CancelOrdersAdminCommand)),
          _replaceOrderOptions(RWCString(ReplaceOrderAdminCommand)),
          _replaceOrdersOptions(RWCString(ReplaceOrdersAdminCommand))
    {
    }
    ~NetAdminMgr()
    {
        const WLTHandler::AdminFunctionMgrPtr admin = _orderMgr.handler().adminFunctionMgrPtr();
        if (!admin) return;
        for (const std::string* name : {&DispOrderAdminCommand, &DispOrdersAdminCommand, &ReplaceOrderAdminCommand,
                                        &ReplaceOrdersAdminCommand, &CancelOrdersAdminCommand, &CancelOrderAdminCommand})
            admin->removeAdminCommand(RWCString(*name));
    }

    OrderMgr& orderMgr() noexcept { return _orderMgr; }
    AdminOptions& dispOrderOptions() noexcept { return _dispOrderOptions; }
    AdminOptions& dispOrdersOptions() noexcept { return _dispOrdersOptions; }
    AdminOptions& cancelOrderOptions() noexcept { return _cancelOrderOptions; }
    AdminOptions& cancelOrdersOptions() noexcept { return _cancelOrdersOptions; }
    AdminOptions& replaceOrderOptions() noexcept { return _replaceOrderOptions; }
    AdminOptions& replaceOrdersOptions() noexcept { return _replaceOrdersOptions; }

private:
    OrderMgr& _orderMgr;
    AdminOptions _dispOrderOptions;
    AdminOptions _dispOrdersOptions;
    AdminOptions _cancelOrderOptions;
    AdminOptions _cancelOrdersOptions;
    AdminOptions _replaceOrderOptions;
    AdminOptions _replaceOrdersOptions;
};

}
