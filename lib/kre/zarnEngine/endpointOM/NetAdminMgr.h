#pragma once
// The order commands of one engine handler: "disp_client_order",
// "cancel_client_order" and "replace_client_order" act on one order named by
// its OrderUUId, "disp_client_orders", "cancel_client_orders" and
// "replace_client_orders" on every open order that a set of filters selects.
// Each has an option set, filled once by initialize() and only read after.
// The commands are registered on the administration-function manager of the
// order manager's handler and taken off it again when the manager goes. The
// bodies run on the handler's thread against its own order store.
#include <string>
#include <vector>

#include <boost/noncopyable.hpp>

#include <QVTools/QVAdminCommandArgList.h>
#include <kre/kreApp/core/AdminOptions.h>
#include <kre/zarnEngine/endpointOM/AdminUtility.h>
#include <rw/RWCString.h>
#include <kre/wlt/core/WLTAdminFunctionMgr.h>
#include <wlt/WLTHandler.h>

namespace kre::pool::OM {

extern const std::string STATUS_SET;
extern const std::string COMMON_FILTER;
extern const std::string FORMAT;
extern const std::string DispOrderAdminCommand;      // "disp_client_order"
extern const std::string DispOrderAdminUsage;
extern const std::string DispOrdersAdminCommand;     // "disp_client_orders"
extern const std::string DispOrdersAdminUsage;
extern const std::string ReplaceOrderAdminCommand;   // "replace_client_order"
extern const std::string ReplaceOrderAdminUsage;
extern const std::string ReplaceOrdersAdminCommand;  // "replace_client_orders"
extern const std::string ReplaceOrdersAdminUsage;
extern const std::string CancelOrderAdminCommand;    // "cancel_client_order"
extern const std::string CancelOrderAdminUsage;
extern const std::string CancelOrdersAdminCommand;   // "cancel_client_orders"
extern const std::string CancelOrdersAdminUsage;

template <class MatcherT>
class OrderManager;
template <class MatcherT>
class MatcherOrder;

template <class MatcherT>
class NetAdminMgr : boost::noncopyable {
public:
    using AdminOptions = kre::app::core::admin::AdminOptions;
    using AdminArgs = kre::app::core::admin::AdminArgs;
    using OrderMgr = OrderManager<MatcherT>;
    using MatcherOrderT = MatcherOrder<MatcherT>;
    using SingleHandlerResultPair = admin::SingleHandlerResultPair;
    using NonAggAdminResult = admin::NonAggAdminResult;

    explicit NetAdminMgr(OrderMgr& orderMgr)
        : _orderMgr(orderMgr), _dispOrderOptions(RWCString(DispOrderAdminCommand)),
          _dispOrdersOptions(RWCString(DispOrdersAdminCommand)), _cancelOrderOptions(RWCString(CancelOrderAdminCommand)),
          _cancelOrdersOptions(RWCString(CancelOrdersAdminCommand)),
          _replaceOrderOptions(RWCString(ReplaceOrderAdminCommand)),
          _replaceOrdersOptions(RWCString(ReplaceOrdersAdminCommand))
    {
    }
    // Also for commands never registered (a handler whose construction failed).
    ~NetAdminMgr()
    {
        for (const std::string* name : {&DispOrderAdminCommand, &DispOrdersAdminCommand, &ReplaceOrderAdminCommand,
                                        &ReplaceOrdersAdminCommand, &CancelOrdersAdminCommand, &CancelOrderAdminCommand}) {
            const WLTHandler::AdminFunctionMgrPtr admin = _orderMgr.handler().adminFunctionMgrPtr();
            if (!admin) return;
            admin->removeAdminCommand(RWCString(*name));
        }
    }

    // Declares the six option sets and registers the six commands. A handler
    // without an administration-function manager gets the options only.
    void initialize();

    void addDispOrderOptions();
    void addDispOrdersOptions();
    void addCancelOrderOptions();
    void addCancelOrdersOptions();
    void addReplaceOrderOptions();
    void addReplaceOrdersOptions();

    // The bodies, each answering for this handler's orders only.
    SingleHandlerResultPair dispOrder(const std::string& command, const QVAdminCommandArgList& args);
    SingleHandlerResultPair cancelOrder(const std::string& command, const QVAdminCommandArgList& args);
    SingleHandlerResultPair replaceOrder(const std::string& command, const QVAdminCommandArgList& args);
    NonAggAdminResult dispOrders(const std::string& command, const QVAdminCommandArgList& args);
    NonAggAdminResult cancelOrders(const std::string& command, const QVAdminCommandArgList& args);
    NonAggAdminResult replaceOrders(const std::string& command, const QVAdminCommandArgList& args);

    // The order walkers of the bulk commands, called for every open order in
    // the order store's walking order: the order is appended when the
    // filter set selects it, as a view (disp_client_orders) or as the order
    // itself (cancel_client_orders, replace_client_orders).
    template <class Orders, class Filters>
    void filterOrders(MatcherOrderT* order, Orders& orders, Filters& filters);
    template <class Filters>
    void filterOrderPtrs(MatcherOrderT* order, std::vector<MatcherOrderT*>& orders, Filters& filters);

    OrderMgr& orderMgr() noexcept { return _orderMgr; }
    AdminOptions& dispOrderOptions() noexcept { return _dispOrderOptions; }
    AdminOptions& dispOrdersOptions() noexcept { return _dispOrdersOptions; }
    AdminOptions& cancelOrderOptions() noexcept { return _cancelOrderOptions; }
    AdminOptions& cancelOrdersOptions() noexcept { return _cancelOrdersOptions; }
    AdminOptions& replaceOrderOptions() noexcept { return _replaceOrderOptions; }
    AdminOptions& replaceOrdersOptions() noexcept { return _replaceOrdersOptions; }

private:
    template <class Filters>
    bool selectForChange(const std::string& command, const AdminOptions& options, const QVAdminCommandArgList& args,
                         AdminArgs& parsed, Filters& filterSet, std::string& user, std::string& reply);

    template <class Filters, class Change>
    NonAggAdminResult changeSelected(Filters& filterSet, const std::string& user, const char* what, Change change);

    OrderMgr& _orderMgr;
    AdminOptions _dispOrderOptions;
    AdminOptions _dispOrdersOptions;
    AdminOptions _cancelOrderOptions;
    AdminOptions _cancelOrdersOptions;
    AdminOptions _replaceOrderOptions;
    AdminOptions _replaceOrdersOptions;
};

}
