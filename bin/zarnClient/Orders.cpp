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

// Where the wire holds the order id: the one place where it differs from
// the wire of the same message with every bit of the id flipped. Zero when
// there is no such place (the wire starts with its header, never an id).
size_t uuidPlace(kre::fix::bin::Message& message, const std::string& wire, const QVUuid& uuid)
{
    unsigned char flipped[16];
    std::memcpy(flipped, uuid.asRawBytes(), sizeof flipped);
    for (unsigned char& b : flipped) b = static_cast<unsigned char>(~b);
    const QVUuid other(flipped);
    message.setPair(OrderUUId, other);
    const std::string alike = message.asBinBuffer();
    message.setPair(OrderUUId, uuid);
    if (alike.size() != wire.size()) return 0;
    const size_t at = static_cast<size_t>(
        std::mismatch(wire.begin(), wire.end(), alike.begin()).first - wire.begin());
    if (at == 0 || at + sizeof flipped > wire.size() || std::memcmp(wire.data() + at, uuid.asRawBytes(), sizeof flipped) != 0
        || std::memcmp(alike.data() + at, flipped, sizeof flipped) != 0
        || std::memcmp(wire.data() + at + sizeof flipped, alike.data() + at + sizeof flipped,
                       wire.size() - at - sizeof flipped) != 0)
        return 0;
    return at;
}

}

void renewOrderIds(std::vector<Request>& requests)
{
    for (size_t i = 0; i < requests.size(); ++i) {
        Request& r = requests[i];
        if (r.idOf == Request::None) continue;
        r.orderUUId = r.idOf == i ? QVUuid(true) : requests[r.idOf].orderUUId;
        std::memcpy(r.wire.data() + r.uuidAt, r.orderUUId.asRawBytes(), 16);
    }
}

bool readOrders(std::istream& in, const std::string& replyTopic, std::vector<Request>& requests, std::string& error)
{
    std::map<std::string, size_t> byClOrdID; // the latest request of that ClOrdID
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
            r.idOf = requests.size();
        } else {
            const std::string orig = textOf(*message, OrigClOrdID);
            const auto earlier = byClOrdID.find(orig);
            if (orig.empty() || earlier == byClOrdID.end())
                return fail("without OrderUUId(10914), OrigClOrdID(41) must name an earlier request's ClOrdID(11)");
            r.orderUUId = requests[earlier->second].orderUUId;
            r.idOf = requests[earlier->second].idOf;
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
        if (!clOrdId.empty()) byClOrdID[clOrdId] = requests.size();

        message->setPair(ReturnAddress, replyTopic);
        message->setPair(OrderUUId, r.orderUUId);
        message->setPair(OrderVId, static_cast<unsigned int>(r.orderVId));
        r.wire = message->asBinBuffer();
        if (r.wire.empty()) return fail("no binary form");
        if (r.idOf != Request::None && !(r.uuidAt = uuidPlace(*message, r.wire, r.orderUUId)))
            return fail("no binary form");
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

void Progress::reserve(size_t requests)
{
    _orders.reserve(_orders.size() + requests);
    _pending.reserve(_pending.size() + requests);
    _roundTrips.reserve(_roundTrips.size() + requests);
    // About two reports a request: its answer and a fill or cancel.
    _execIds.reserve(_execIds.size() + 2 * requests);
}

void Progress::expect(const Request& request, Clock::time_point sentAt)
{
    auto [order, added] = _orders.try_emplace(request.orderUUId);
    Order& o = order->second;
    if (added) {
        o.line = request.line;
        ++_open;
    }
    const auto at = static_cast<uint32_t>(_pending.size());
    _pending.push_back(Pending{request.line, request.msgType, request.orderVId, NoPending, sentAt});
    if (o.last == NoPending) o.first = at;
    else _pending[o.last].next = at;
    o.last = at;
    ++_unanswered;
}

bool Progress::newExecId(std::string_view id)
{
    if (_execIds.count(id)) return false;
    if (_chunks.empty() || _chunkUsed + id.size() > ChunkSize) {
        _chunks.push_back(std::make_unique<char[]>(std::max(ChunkSize, id.size())));
        _chunkUsed = 0;
    }
    char* kept = _chunks.back().get() + _chunkUsed;
    std::memcpy(kept, id.data(), id.size());
    _chunkUsed += id.size();
    _execIds.insert(std::string_view(kept, id.size()));
    return true;
}

void Progress::seen(const Report& report, Clock::time_point at)
{
    if (!report.execId.empty() && !newExecId(report.execId)) ++_repeated;
    if (!report.hasOrder || (report.msgType != "8" && report.msgType != "9")) return;
    const auto order = _orders.find(report.orderUUId);
    if (order == _orders.end()) return;
    Order& o = order->second;
    if (report.hasVersion) {
        // The earliest request of that version is the one answered.
        uint32_t before = NoPending;
        for (uint32_t i = o.first; i != NoPending; before = i, i = _pending[i].next) {
            const Pending& p = _pending[i];
            if (p.orderVId != report.orderVId) continue;
            _roundTrips.push_back(at - p.sentAt);
            if (before == NoPending) o.first = p.next;
            else _pending[before].next = p.next;
            if (o.last == i) o.last = before;
            --_unanswered;
            break;
        }
    }
    if (!o.final && isFinal(report.ordStatus)) {
        o.final = true;
        --_open;
    }
}

std::vector<std::string> Progress::waiting() const
{
    // Ties of a line come in the order of order id, version and sending.
    struct Unanswered {
        const QVUuid* order;
        uint32_t at;
    };
    std::vector<Unanswered> unanswered;
    std::vector<const std::pair<const QVUuid, Order>*> open;
    for (const auto& o : _orders) {
        for (uint32_t i = o.second.first; i != NoPending; i = _pending[i].next) unanswered.push_back({&o.first, i});
        if (!o.second.final) open.push_back(&o);
    }
    std::sort(unanswered.begin(), unanswered.end(), [this](const Unanswered& a, const Unanswered& b) {
        if (*a.order != *b.order) return *a.order < *b.order;
        if (_pending[a.at].orderVId != _pending[b.at].orderVId) return _pending[a.at].orderVId < _pending[b.at].orderVId;
        return a.at < b.at;
    });
    std::sort(open.begin(), open.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    std::vector<std::pair<int, std::string>> lines;
    for (const Unanswered& u : unanswered) {
        const Pending& pending = _pending[u.at];
        lines.emplace_back(pending.line, "line " + std::to_string(pending.line) + ": 35=" + pending.msgType
                                             + " request of " + versionText(*u.order, pending.orderVId)
                                             + " not answered");
    }
    for (const auto* o : open)
        lines.emplace_back(o->second.line, "order " + o->first.asString() + " (line "
                                               + std::to_string(o->second.line) + "): no final state");
    std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (auto& l : lines) out.push_back(std::move(l.second));
    return out;
}

}
