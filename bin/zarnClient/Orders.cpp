#include "Orders.h"

#include <lbmcat/LbmCat.h>

#include <ZV/fixMessage/fixBinMessage/MessageFactory.h>

#include <algorithm>
#include <memory>

namespace zarnclient {

namespace {

constexpr int MsgType = 35;
constexpr int ClOrdID = 11;
constexpr int OrigClOrdID = 41;
constexpr int OrdStatus = 39;
constexpr int ExecID = 17;
constexpr int ReturnAddress = 7202;
constexpr int OrderUUId = 10914;
constexpr int OrderVId = 10916;

std::string textOf(const kre::fix::bin::TagValueGroup& message, int tag)
{
    std::string value;
    if (!message.getPair(tag, value)) value.clear();
    return value;
}

bool isFinal(const std::string& ordStatus)
{
    return ordStatus.size() == 1 && std::string_view("2348C").find(ordStatus[0]) != std::string_view::npos;
}

std::string versionText(const QVUuid& uuid, uint32_t vid)
{
    return "order " + uuid.asString() + " version " + std::to_string(vid);
}

}

bool readOrders(std::istream& in, const std::string& replyTopic, std::vector<Request>& requests, std::string& error)
{
    std::map<std::string, QVUuid> byClOrdID;
    std::map<QVUuid, uint32_t> versions;
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
        auto fail = [&](const std::string& why) {
            error = "line " + std::to_string(line) + ": " + why;
            return false;
        };
        const size_t first = text.find_first_not_of(" \t");
        if (first != std::string::npos && text[first] == '#') continue;
        std::string fix = lbmcat::fixTextOfLine(text);
        if (fix.empty()) continue;
        // The text parse wants every field ended.
        if (fix.back() != '\x01') fix += '\x01';
        const std::unique_ptr<kre::fix::bin::Message> message(
            kre::fix::bin::MessageFactory::allocateFromAscii(fix.data(), fix.size(), '=', '\x01'));
        if (!message) return fail("not a FIX message");
        const std::string type = textOf(*message, MsgType);
        if (type != "D" && type != "F" && type != "G") return fail("MsgType(35) must be D, F or G");

        Request r;
        r.line = line;
        r.msgType = type[0];
        const std::string clOrdId = textOf(*message, ClOrdID);
        if (!textOf(*message, OrderUUId).empty()) {
            if (!message->getPair(OrderUUId, r.orderUUId)) return fail("OrderUUId(10914) is not a UUID");
        } else if (r.msgType == 'D') {
            r.orderUUId = QVUuid(true);
        } else {
            const std::string orig = textOf(*message, OrigClOrdID);
            const auto earlier = byClOrdID.find(orig);
            if (orig.empty() || earlier == byClOrdID.end())
                return fail("without OrderUUId(10914), OrigClOrdID(41) must name an earlier request's ClOrdID(11)");
            r.orderUUId = earlier->second;
        }
        uint32_t& highest = versions[r.orderUUId];
        if (!textOf(*message, OrderVId).empty()) {
            unsigned int v = 0;
            if (!message->getPair(OrderVId, v)) return fail("OrderVId(10916) is not a number");
            r.orderVId = v;
        } else {
            r.orderVId = highest + 1;
        }
        highest = std::max(highest, r.orderVId);
        if (!clOrdId.empty()) byClOrdID[clOrdId] = r.orderUUId;

        message->setPair(ReturnAddress, replyTopic);
        message->setPair(OrderUUId, r.orderUUId);
        message->setPair(OrderVId, static_cast<unsigned int>(r.orderVId));
        r.wire = message->asBinBuffer();
        if (r.wire.empty()) return fail("no binary form");
        requests.push_back(std::move(r));
    }
    return true;
}

bool readReport(const char* data, size_t len, Report& report)
{
    using kre::fix::bin::TagValueGroup;
    std::unique_ptr<kre::fix::bin::Message> message;
    if (len >= sizeof(uint32_t) && TagValueGroup::getEncoding(data, len) == TagValueGroup::Binary)
        message.reset(kre::fix::bin::MessageFactory::allocate(data, len));
    else
        message.reset(kre::fix::bin::MessageFactory::allocateFromAscii(data, len, '=', '\x01'));
    if (!message) return false;
    report = Report();
    report.msgType = textOf(*message, MsgType);
    report.hasOrder = message->getPair(OrderUUId, report.orderUUId);
    unsigned int v = 0;
    report.hasVersion = message->getPair(OrderVId, v);
    report.orderVId = v;
    report.ordStatus = textOf(*message, OrdStatus);
    report.execId = textOf(*message, ExecID);
    return true;
}

void Progress::expect(const Request& request, Clock::time_point sentAt)
{
    auto [order, added] = _orders.try_emplace(request.orderUUId);
    if (added) {
        order->second.line = request.line;
        ++_open;
    }
    _unanswered[Key(request.orderUUId, request.orderVId)].push_back(Pending{request.line, request.msgType, sentAt});
}

void Progress::seen(const Report& report, Clock::time_point at)
{
    if (!report.execId.empty() && !_execIds.insert(report.execId).second) ++_repeated;
    if (!report.hasOrder || (report.msgType != "8" && report.msgType != "9")) return;
    const auto order = _orders.find(report.orderUUId);
    if (order == _orders.end()) return;
    if (report.hasVersion) {
        // The earliest request of that version is the one answered.
        const Key key(report.orderUUId, report.orderVId);
        const auto pending = _unanswered.find(key);
        if (pending != _unanswered.end()) {
            _roundTrips.push_back(at - pending->second.front().sentAt);
            pending->second.pop_front();
            if (pending->second.empty()) _unanswered.erase(pending);
        }
    }
    if (!order->second.final && isFinal(report.ordStatus)) {
        order->second.final = true;
        --_open;
    }
}

std::vector<std::string> Progress::waiting() const
{
    // Ties of a line come in key order, as they always have.
    std::vector<const std::pair<const Key, std::deque<Pending>>*> versions;
    for (const auto& v : _unanswered) versions.push_back(&v);
    std::sort(versions.begin(), versions.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    std::vector<const std::pair<const QVUuid, Order>*> open;
    for (const auto& o : _orders)
        if (!o.second.final) open.push_back(&o);
    std::sort(open.begin(), open.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    std::vector<std::pair<int, std::string>> lines;
    for (const auto* v : versions)
        for (const Pending& pending : v->second)
            lines.emplace_back(pending.line, "line " + std::to_string(pending.line) + ": 35=" + pending.msgType
                                                 + " request of " + versionText(v->first.first, v->first.second)
                                                 + " not answered");
    for (const auto* o : open)
        lines.emplace_back(o->second.line, "order " + o->first.asString() + " (line "
                                               + std::to_string(o->second.line) + "): no final state");
    std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (auto& l : lines) out.push_back(std::move(l.second));
    return out;
}

}
