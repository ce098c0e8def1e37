#include <oom/Wire.h>

#include <cstring>

namespace kre::oom::wire {

namespace {

constexpr char QueryMagic[4] = {'O', 'O', 'M', 'Q'};
constexpr char AnswerMagic[4] = {'O', 'O', 'M', 'A'};

void header(std::string& out, std::uint8_t kind, std::uint32_t number)
{
    out.append(AnswerMagic, 4);
    put<std::uint16_t>(out, Version);
    put<std::uint8_t>(out, kind);
    put<std::uint32_t>(out, number);
}


}

std::string encodeQuery(const std::string& topic)
{
    std::string out(QueryMagic, 4);
    put<std::uint16_t>(out, Version);
    putString(out, topic);
    return out;
}

bool decodeQuery(std::string_view bytes, std::string& topic)
{
    Cursor c(bytes);
    std::uint16_t version = 0;
    return c.magic(QueryMagic) && c.get(version) && version == Version && c.getString(topic) && c.atEnd();
}

// Where an items response's number and count are.
constexpr size_t NumberAt = 4 + 2 + 1, CountAt = NumberAt + 4, ItemsAt = CountAt + 4;

void AnswerWriter::open()
{
    _current.reserve(ChunkBytes + 4096);
    header(_current, Items, 0);
    put<std::uint32_t>(_current, 0);
}

void AnswerWriter::add(const Order& order)
{
    if (_current.empty()) open();
    put<std::uint8_t>(_current, OrderRecord);
    putString(_current, order.uuid);
    putString(_current, order.requestTopic);
    put<std::uint8_t>(_current, order.flags);
    put<std::uint8_t>(_current, order.status);
    for (const Fields& set : order.fields) putFields(_current, set);
    ++_orders;
    ++_inCurrent;
    if (_current.size() - ItemsAt >= ChunkBytes) cut();
}

void AnswerWriter::add(const std::string& uuid, std::uint32_t vid, const std::set<std::string>& execIds)
{
    if (_current.empty()) open();
    put<std::uint8_t>(_current, ClosedRecord);
    putString(_current, uuid);
    put<std::uint32_t>(_current, vid);
    put<std::uint32_t>(_current, static_cast<std::uint32_t>(execIds.size()));
    for (const auto& id : execIds) putString(_current, id);
    ++_closed;
    ++_inCurrent;
    if (_current.size() - ItemsAt >= ChunkBytes) cut();
}

void AnswerWriter::cut()
{
    if (_inCurrent == 0) return;
    putAt<std::uint32_t>(_current, NumberAt, static_cast<std::uint32_t>(_chunks.size()));
    putAt<std::uint32_t>(_current, CountAt, _inCurrent);
    _chunks.push_back(std::move(_current));
    _current = std::string();
    _inCurrent = 0;
}

std::vector<std::string> AnswerWriter::finish(ReturnCode code)
{
    cut();
    std::string end;
    header(end, End, static_cast<std::uint32_t>(_chunks.size()));
    put<std::uint32_t>(end, static_cast<std::uint32_t>(code.value()));
    put<std::uint32_t>(end, static_cast<std::uint32_t>(_chunks.size()));
    put<std::uint32_t>(end, _orders);
    put<std::uint32_t>(end, _closed);
    _chunks.push_back(std::move(end));
    return std::move(_chunks);
}

AnswerReader::State AnswerReader::take(std::string_view bytes, RecoveryResult& result, std::vector<Order>& orders)
{
    auto failed = [&result](ReturnCode::Value code) {
        result.code = code;
        return Failed;
    };
    Cursor c(bytes);
    std::uint16_t version = 0;
    std::uint8_t kind = 0;
    std::uint32_t number = 0;
    if (!c.magic(AnswerMagic) || !c.get(version) || version != Version) return failed(ReturnCode::InvalidProtocol);
    if (!c.get(kind) || !c.get(number) || number != _next) return failed(ReturnCode::InvalidResponseData);
    ++_next;
    if (kind == End) {
        std::uint32_t code = 0, chunks = 0, nOrders = 0, nClosed = 0;
        if (!c.get(code) || !c.get(chunks) || !c.get(nOrders) || !c.get(nClosed) || !c.atEnd())
            return failed(ReturnCode::InvalidResponseData);
        if (chunks + 1 != _next || nOrders != _orders || nClosed != _closed)
            return failed(ReturnCode::InvalidResponseData);
        result.code = ReturnCode::fromInt(static_cast<int>(code));
        return Done;
    }
    if (kind != Items) return failed(ReturnCode::InvalidProtocol);
    std::uint32_t count = 0;
    if (!c.get(count)) return failed(ReturnCode::InvalidResponseData);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t type = 0;
        if (!c.get(type)) return failed(ReturnCode::InvalidResponseData);
        if (type == OrderRecord) {
            Order o;
            if (!c.getString(o.uuid) || !c.getString(o.requestTopic) || !c.get(o.flags) || !c.get(o.status)
                || !c.getFields(o.fields[Current]) || !c.getFields(o.fields[Target])
                || !c.getFields(o.fields[Cancel]))
                return failed(ReturnCode::InvalidResponseData);
            orders.push_back(std::move(o));
            ++_orders;
        } else if (type == ClosedRecord) {
            std::string uuid;
            std::uint32_t vid = 0, n = 0;
            if (!c.getString(uuid) || !c.get(vid) || !c.get(n)) return failed(ReturnCode::InvalidResponseData);
            std::set<std::string> execIds;
            for (std::uint32_t k = 0; k < n; ++k) {
                std::string id;
                if (!c.getString(id)) return failed(ReturnCode::InvalidResponseData);
                execIds.insert(std::move(id));
            }
            result.evictedOrderIds.emplace(std::move(uuid), std::make_pair(vid, std::move(execIds)));
            ++_closed;
        } else {
            return failed(ReturnCode::InvalidResponseData);
        }
    }
    if (!c.atEnd()) return failed(ReturnCode::InvalidResponseData);
    return More;
}

}
