// The order commands' bodies, run on the handler's thread against its own
// order store: one order by its OrderUUId, or every open order the filters
// select. Administrator cancels and replaces are new requests built here
// and handed straight to the order; their outcome reaches the client as the
// order's own reports on its reply topic.
//
// Only an allowed operator may cancel or replace, and never through the
// tags that carry the request's identity, its audit trail or its reply
// topic: each run and each order changed is logged at Info.
#include <kre/zarnEngine/endpointOM/NetAdminMgr.h>

#include <algorithm>
#include <array>
#include <set>
#include <vector>

#include <QVBase/QVFastList.h>
#include <QVTools/QVUuid.h>
#include <app/base/AdminMgr.h>
#include <kre/writer/DynamicWritable.h>
#include <kre/zarnEngine/endpointOM/AdminArgumentAliases.h>
#include <kre/zarnEngine/endpointOM/AdminCommandArgs.h>
#include <kre/zarnEngine/endpointOM/AdminFilterSet.h>
#include <kre/zarnEngine/endpointOM/AdminWriter.h>
#include <kre/zarnEngine/endpointOM/EngineTypes.h>
#include <kre/zarnEngine/endpointOM/WriterUtil.h>
#include <toolkit/QVLog.h>

namespace kre::pool::OM {

namespace {

using OrderWrapperUS = OrderWrapper<MatcherOrderUS>;
using Request = kre::fix::bin::MessagePtr;

// The request's identity (OrderUUId, OrderVId), its audit trail (the
// administrator's id) and its reply topic are the engine's to set.
constexpr std::array<int, 5> OperatorForbiddenTags{7338, 10641, 7202, 10914, 10916};

std::string forbiddenTagText(int tag)
{
    return "Error: tag " + std::to_string(tag) + " may not be set or removed by an operator";
}

// The first forbidden tag among the given ones; 0 when none.
template <class Tags>
int firstForbidden(const Tags& tags)
{
    for (int tag : OperatorForbiddenTags)
        if (std::find(tags.begin(), tags.end(), tag) != tags.end()) return tag;
    return 0;
}

int firstForbidden(kre::fix::bin::TagValueGroup& group)
{
    group.parseNonCommonTags();
    std::set<int> tags;
    group.getTags(tags);
    return firstForbidden(tags);
}

// The "-t" pairs into the group; false with the refusal in `error`: no
// pair read, or a tag the engine keeps for itself.
bool readOperatorTags(kre::fix::bin::TagValueGroup& group, const std::string& text, std::string& error)
{
    if (!admin::setTagValueGroup(group, text, error)) return false;
    if (const int tag = firstForbidden(group)) {
        error = forbiddenTagText(tag);
        return false;
    }
    return true;
}

std::string base64(const QVUuid& id)
{
    char b64[QVUuid::BASE64_SIZE];
    return std::string(b64, id.asBase64String(b64, QVUuid::legacy_mode));
}

// The operator of the running command, when allowed to change orders;
// otherwise false with the refusal in `refusal`. Every run that passes is
// logged with its arguments.
bool allowedOperator(const std::string& command, const QVAdminCommandArgList& args, std::string& user,
                     std::string& refusal)
{
    user = admin::getAdminUserID();
    if (user.empty())
        refusal = "Error: administrator user id unknown, command refused";
    else if (!kre::app::core::AdminMgr::isAllowedOperator(user))
        refusal = "Error: user " + user + " may not run " + command;
    if (!refusal.empty()) {
        QV_LOG(QVLog::Warning) << "Command {" << command << "} refused: " << refusal << QVLog::send;
        return false;
    }
    QV_LOG(QVLog::Info) << "Operator {" << user << "} runs {" << command << "} " << args.asString(" ")
                        << QVLog::send;
    return true;
}

void logOrderChanged(const std::string& user, const char* what, const std::string& id)
{
    QV_LOG(QVLog::Info) << "Operator {" << user << "} " << what << " order {" << id << "}" << QVLog::send;
}

// A new request stamped with the administrator's id: 7338 and 10641; an
// empty id leaves both absent.
Request newRequest()
{
    Request request(new kre::fix::bin::Message(), QVExplicitInit());
    request->parseNonCommonTags();
    return request;
}

void stampOperator(kre::fix::bin::Message& request, const std::string& user)
{
    TagAccess tags(request);
    const kre::fix::bin::TagValueBuffer id{user.data(), user.size()};
    tags.setPair<7338>(id);
    tags.setPair<10641>(id);
}

// The one-column table of the orders a bulk command acted on.
WriterUtil::WriterPtr orderIdTable()
{
    WriterUtil::WriterPtr writer = WriterUtil::getWriter("table");
    if (writer) WriterUtil::initializeWriterForMultiObjects(writer, {"OrderUUId"}, "Orders");
    return writer;
}

void addOrderRow(WriterUtil::WriterPtr& writer, const std::string& id)
{
    admin::addField("OrderUUId", id)->write(writer->getWriter());
}

}

// ------------------------------------------------------------------ walkers

template <class MatcherT>
template <class Orders, class Filters>
void NetAdminMgr<MatcherT>::filterOrders(MatcherOrderT* order, Orders& orders, Filters& filters)
{
    OrderWrapperUS wrapper(*order);
    if (filters.match(wrapper)) orders.push_back(wrapper);
}

template <class MatcherT>
template <class Filters>
void NetAdminMgr<MatcherT>::filterOrderPtrs(MatcherOrderT* order, std::vector<MatcherOrderT*>& orders,
                                            Filters& filters)
{
    OrderWrapperUS wrapper(*order);
    if (filters.match(wrapper)) orders.push_back(order);
}

// ------------------------------------------------------------------ one order

template <class MatcherT>
admin::SingleHandlerResultPair NetAdminMgr<MatcherT>::dispOrder(const std::string&, const QVAdminCommandArgList& args)
{
    _orderMgr.transactionStart();
    AdminArgs parsed(&_dispOrderOptions);
    std::string reply;
    if (!admin::parseCommandArgs(parsed, _dispOrderOptions, args, reply)) return {false, reply};
    std::string error;
    std::string text;
    if (!parsed.getValue(RWCString(OrderUUId), text)) return {false, error};
    QVUuid id(true);
    if (!QVUuid::fromString(id, text.data(), static_cast<unsigned>(text.size()))) return {false, "Invalid QVUuid"};
    MatcherOrderT* order = _orderMgr.findOpenMatcherOrder(id, error);
    if (order == nullptr) return {false, error};
    admin::AdminWriter writer(true);
    QVFastList<OrderWrapperUS> orders;
    orders.push_back(OrderWrapperUS(*order));
    return {true, writer.write(orders.begin(), orders.end())->asString()};
}

template <class MatcherT>
admin::SingleHandlerResultPair NetAdminMgr<MatcherT>::cancelOrder(const std::string&, const QVAdminCommandArgList& args)
{
    _orderMgr.transactionStart();
    AdminArgs parsed(&_cancelOrderOptions);
    std::string reply;
    if (!admin::parseCommandArgs(parsed, _cancelOrderOptions, args, reply)) return {false, reply};
    std::string user;
    if (!allowedOperator(CancelOrderAdminCommand, args, user, reply)) return {false, reply};
    kre::fix::bin::TagValueGroup group;
    std::string text;
    parsed.getValue(RWCString(OrderUUId), text);
    QVUuid id(true);
    if (!QVUuid::fromString(id, text.data(), static_cast<unsigned>(text.size()))) return {false, "Invalid QVUuid"};
    std::string error;
    std::string tagValues;
    if (parsed.getValue(RWCString(Cancel), tagValues)) {
        if (!readOperatorTags(group, tagValues, error)) return {false, error};
    }
    const Request request = newRequest();
    stampOperator(*request, user);
    group.copyTagsHelper(*request, nullptr, true);
    TagAccess(*request).setPair<10914>(id);
    MatcherOrderT* order = _orderMgr.findOpenMatcherOrder(id, error);
    if (order == nullptr) return {false, error};
    const std::string shown = base64(id);
    // The report goes on the order's own reply topic: the request names none.
    order->template processCancel<true>(ZarnBFixProxyPtr(request), order->requestTopic());
    logOrderChanged(user, "cancelled", shown);
    return {true, admin::printSingleColTable("OrderUUId", shown)};
}

template <class MatcherT>
admin::SingleHandlerResultPair NetAdminMgr<MatcherT>::replaceOrder(const std::string&,
                                                                   const QVAdminCommandArgList& args)
{
    _orderMgr.transactionStart();
    if (args.size() < 4) return {true, "Need atleast 2 valid arguments: " + _replaceOrderOptions.details().std()};
    AdminArgs parsed(&_replaceOrderOptions);
    std::string reply;
    if (!admin::parseCommandArgs(parsed, _replaceOrderOptions, args, reply)) return {false, reply};
    std::string user;
    if (!allowedOperator(ReplaceOrderAdminCommand, args, user, reply)) return {false, reply};
    kre::fix::bin::TagValueGroup group;
    std::vector<int> removed;
    std::string text;
    parsed.getValue(RWCString(OrderUUId), text);
    QVUuid id(true);
    if (!QVUuid::fromString(id, text.data(), static_cast<unsigned>(text.size()))) return {false, "Invalid QVUuid"};
    std::string error;
    MatcherOrderT* order = _orderMgr.findOpenMatcherOrder(id, error);
    if (order == nullptr) return {false, error};
    std::string tagValues;
    if (parsed.getValue(RWCString(Replace), tagValues)) {
        if (!readOperatorTags(group, tagValues, error)) return {true, error};
    }
    std::string removeText;
    if (parsed.getValue(RWCString(Remove), removeText)) {
        if (!admin::parseRemoveTags(removeText, removed)) return {true, "Remove Tag Parsing Error"};
        if (const int tag = firstForbidden(removed)) return {true, forbiddenTagText(tag)};
    }
    const Request request = newRequest();
    const ZarnBFixProxyPtr current = order->orderPtr();
    current->parseNonCommonTags();
    current->copyTagsHelper(*request, nullptr, true);
    stampOperator(*request, user);
    group.copyTagsHelper(*request, nullptr, true);
    TagAccess(*request).setPair<10914>(id);
    for (int tag : removed) request->eraseTag(tag);
    const std::string shown = base64(id);
    order->template processReplace<true>(ZarnBFixProxyPtr(request));
    logOrderChanged(user, "replaced", shown);
    return {true, admin::printSingleColTable("OrderUUId", shown)};
}

// ------------------------------------------------------------------ by filter

template <class MatcherT>
admin::NonAggAdminResult NetAdminMgr<MatcherT>::dispOrders(const std::string&, const QVAdminCommandArgList& args)
{
    _orderMgr.transactionStart();
    AdminArgs parsed(&_dispOrdersOptions);
    std::string reply;
    if (!admin::parseCommandArgs(parsed, _dispOrdersOptions, args, reply)) return reply;
    admin::AdminFilterSet filterSet;
    std::string error;
    if (!filterSet.parse(parsed, error)) return error;
    admin::AdminWriter writer(false);
    if (!writer.parse(parsed, filterSet, error)) return error;
    if (!admin::isFilteringON(filterSet)) filterSet.template get<admin::StatusFilter>().setOpen(true);
    QVFastList<OrderWrapperUS> orders;
    _orderMgr.forEachOpenOrder([&](MatcherOrderT* order) { filterOrders(order, orders, filterSet); });
    return admin::WriterResult(writer.write(orders.begin(), orders.end()));
}

// The front shared by the bulk cancel and replace: parse, help, operator,
// filters, and the candidates. False with the answer in `reply`.
template <class MatcherT>
template <class Filters>
bool NetAdminMgr<MatcherT>::selectForChange(const std::string& command, const AdminOptions& options,
                                            const QVAdminCommandArgList& args, AdminArgs& parsed,
                                            Filters& filterSet, std::string& user, std::string& reply)
{
    _orderMgr.transactionStart();
    if (args.empty()) {
        reply = options.details().std();
        return false;
    }
    if (!admin::parseCommandArgs(parsed, options, args, reply)) return false;
    if (!allowedOperator(command, args, user, reply)) return false;
    if (!filterSet.parse(parsed, reply)) return false;
    if (!admin::isFilteringON(filterSet)) {
        reply = "Error: no filter criteria specified";
        return false;
    }
    return true;
}

// The back shared by the bulk cancel and replace: the candidates walked
// first (a change may retire orders from the store), then one new request
// each, made by `change`, and one row per order sent a request. An order
// retired by an earlier candidate's round, or without a readable OrderUUId,
// is skipped.
template <class MatcherT>
template <class Filters, class Change>
admin::NonAggAdminResult NetAdminMgr<MatcherT>::changeSelected(Filters& filterSet, const std::string& user,
                                                               const char* what, Change change)
{
    std::vector<MatcherOrderT*> candidates;
    _orderMgr.forEachOpenOrder([&](MatcherOrderT* order) { filterOrderPtrs(order, candidates, filterSet); });
    WriterUtil::WriterPtr table = orderIdTable();
    for (MatcherOrderT* order : candidates) {
        if (order->orderStatus() == ZVFixOrderStatusTraits::Invalid) continue;
        const ZarnBFixProxyPtr current = order->orderPtr();
        current->parseNonCommonTags();
        QVUuid id(true);
        if (!TagAccess(*current).getPair<10914>(id)) continue;
        change(*order, newRequest());
        const std::string shown = id.asString();
        logOrderChanged(user, what, shown);
        addOrderRow(table, shown);
    }
    return admin::WriterResult(table);
}

template <class MatcherT>
admin::NonAggAdminResult NetAdminMgr<MatcherT>::cancelOrders(const std::string&, const QVAdminCommandArgList& args)
{
    AdminArgs parsed(&_cancelOrdersOptions);
    admin::AdminFilterSet filterSet;
    std::string user, reply;
    if (!selectForChange(CancelOrdersAdminCommand, _cancelOrdersOptions, args, parsed, filterSet, user, reply))
        return reply;
    kre::fix::bin::TagValueGroup cancellation;
    cancellation.parseNonCommonTags();
    std::string cancelStr;
    if (parsed.getValue(RWCString(Cancel), cancelStr)) {
        std::string error;
        if (!readOperatorTags(cancellation, cancelStr, error)) return error;
    }
    return changeSelected(filterSet, user, "cancelled", [&](MatcherOrderT& order, const Request& request) {
        stampOperator(*request, user);
        cancellation.copyTagsHelper(*request, nullptr, true);
        order.orderPtr()->copyTag(*request, 10914, true);
        order.template processCancel<true>(ZarnBFixProxyPtr(request), order.requestTopic());
    });
}

template <class MatcherT>
admin::NonAggAdminResult NetAdminMgr<MatcherT>::replaceOrders(const std::string&, const QVAdminCommandArgList& args)
{
    AdminArgs parsed(&_replaceOrdersOptions);
    admin::AdminFilterSet filterSet;
    std::string user, reply;
    if (!selectForChange(ReplaceOrdersAdminCommand, _replaceOrdersOptions, args, parsed, filterSet, user, reply))
        return reply;
    kre::fix::bin::TagValueGroup mod;
    mod.parseNonCommonTags();
    std::string modStr;
    if (!parsed.getValue(RWCString(Replace), modStr)) return _replaceOrdersOptions.details().std();
    std::string error;
    if (!readOperatorTags(mod, modStr, error)) return error;
    return changeSelected(filterSet, user, "replaced", [&](MatcherOrderT& order, const Request& request) {
        const ZarnBFixProxyPtr current = order.orderPtr();
        current->copyTagsHelper(*request, nullptr, true);
        stampOperator(*request, user);
        mod.copyTagsHelper(*request, nullptr, true);
        // The walked order's own id, whatever the copies brought.
        current->copyTag(*request, 10914, true);
        order.template processReplace<true>(ZarnBFixProxyPtr(request));
    });
}

template admin::SingleHandlerResultPair NetAdminMgr<MatcherUS>::dispOrder(const std::string&,
                                                                          const QVAdminCommandArgList&);
template admin::SingleHandlerResultPair NetAdminMgr<MatcherUS>::cancelOrder(const std::string&,
                                                                            const QVAdminCommandArgList&);
template admin::SingleHandlerResultPair NetAdminMgr<MatcherUS>::replaceOrder(const std::string&,
                                                                             const QVAdminCommandArgList&);
template admin::NonAggAdminResult NetAdminMgr<MatcherUS>::dispOrders(const std::string&, const QVAdminCommandArgList&);
template admin::NonAggAdminResult NetAdminMgr<MatcherUS>::cancelOrders(const std::string&,
                                                                       const QVAdminCommandArgList&);
template admin::NonAggAdminResult NetAdminMgr<MatcherUS>::replaceOrders(const std::string&,
                                                                        const QVAdminCommandArgList&);

}
