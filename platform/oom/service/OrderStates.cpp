#include <oom/service/OrderStates.h>

#include <algorithm>
#include <cstring>

namespace kre::oom::service {

namespace {

bool is(const std::string_view* value, std::string_view text) { return value && *value == text; }

std::uint32_t number(const std::string_view* value)
{
    if (!value) return 0;
    std::uint32_t n = 0;
    for (char c : *value) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return n;
}

// The views of fields that own their values.
std::vector<FieldView> views(const Fields& fields)
{
    std::vector<FieldView> out;
    out.reserve(fields.size());
    for (const auto& [tag, value] : fields) out.emplace_back(tag, value);
    return out;
}

}

std::string Entry::encode() const
{
    std::string out;
    encodeTo(out);
    return out;
}

namespace {

// The record's bytes, as wire::put and wire::putString write them, into room
// taken once.
class RecordWriter {
public:
    explicit RecordWriter(char* at) : _w(at) {}
    template <class T>
    void put(T value)
    {
        for (size_t i = 0; i < sizeof(T); ++i)
            *_w++ = static_cast<char>((static_cast<std::uint64_t>(value) >> (8 * i)) & 0xff);
    }
    void putString(std::string_view s)
    {
        put<std::uint32_t>(static_cast<std::uint32_t>(s.size()));
        if (!s.empty()) std::memcpy(_w, s.data(), s.size());
        _w += s.size();
    }
    void putFields(const Fields& fields)
    {
        put<std::uint32_t>(static_cast<std::uint32_t>(fields.size()));
        for (const auto& [tag, value] : fields) {
            put<std::uint32_t>(static_cast<std::uint32_t>(tag));
            putString(value);
        }
    }
    static size_t fieldsSize(const Fields& fields)
    {
        size_t n = 4 + fields.size() * 8;
        for (const auto& f : fields) n += f.second.size();
        return n;
    }

private:
    char* _w;
};

}

void Entry::encodeTo(std::string& out) const
{
    size_t n = 1 + 4 + topic.size() + 8;
    switch (kind) {
    case Live:
        n += 4 + order.requestTopic.size() + 2;
        for (const Fields& set : order.fields) n += RecordWriter::fieldsSize(set);
        break;
    case Closed:
        n += 8;
        for (const auto& id : execIds) n += 4 + id.size();
        break;
    case Waiting:
        n += 4;
        for (const Fields& r : reports) n += RecordWriter::fieldsSize(r);
        break;
    }
    const size_t at = out.size();
    out.resize(at + n);
    RecordWriter w(out.data() + at);
    w.put<std::uint8_t>(kind);
    w.putString(topic);
    w.put<std::uint64_t>(seq);
    switch (kind) {
    case Live:
        w.putString(order.requestTopic);
        w.put<std::uint8_t>(order.flags);
        w.put<std::uint8_t>(order.status);
        for (const Fields& set : order.fields) w.putFields(set);
        break;
    case Closed:
        w.put<std::uint32_t>(vid);
        w.put<std::uint32_t>(static_cast<std::uint32_t>(execIds.size()));
        for (const auto& id : execIds) w.putString(id);
        break;
    case Waiting:
        w.put<std::uint32_t>(static_cast<std::uint32_t>(reports.size()));
        for (const Fields& r : reports) w.putFields(r);
        break;
    }
}

bool Entry::decode(std::string_view bytes)
{
    wire::Cursor c(bytes);
    std::uint8_t k = 0;
    if (!c.get(k) || !c.getString(topic) || !c.get(seq)) return false;
    kind = static_cast<Kind>(k);
    std::uint32_t n = 0;
    switch (kind) {
    case Live:
        if (!c.getString(order.requestTopic) || !c.get(order.flags) || !c.get(order.status)) return false;
        for (Fields& set : order.fields)
            if (!c.getFields(set)) return false;
        break;
    case Closed:
        if (!c.get(vid) || !c.get(n)) return false;
        for (std::uint32_t i = 0; i < n; ++i) {
            std::string id;
            if (!c.getString(id)) return false;
            execIds.insert(std::move(id));
        }
        break;
    case Waiting:
        if (!c.get(n)) return false;
        reports.resize(n);
        for (Fields& r : reports)
            if (!c.getFields(r)) return false;
        break;
    default: return false;
    }
    return c.atEnd();
}

// Big enough that the table is not rebuilt while a day's orders come.
OrderStates::OrderStates() { _entries.reserve(size_t(1) << 18); }

const std::string* OrderStates::field(const Fields& fields, int tag)
{
    for (const auto& f : fields)
        if (f.first == tag) return &f.second;
    return nullptr;
}

const std::string_view* OrderStates::field(FieldViews fields, int tag)
{
    for (const auto& f : fields)
        if (f.first == tag) return &f.second;
    return nullptr;
}

void OrderStates::merge(Fields& to, FieldViews from)
{
    // A table of the tags of `to` by a hash of the tag, open addressing,
    // at most half full; a slot of an earlier call is empty.
    size_t size = 64;
    while (size < 2 * (to.size() + from.size())) size *= 2;
    if (_slots.size() < size) _slots.assign(size, Slot{0, 0, 0});
    size = _slots.size();
    if (++_call == 0) {
        std::fill(_slots.begin(), _slots.end(), Slot{0, 0, 0});
        _call = 1;
    }
    const size_t mask = size - 1;
    // The slot of `tag`: its own, or the empty one where it would go.
    auto slotOf = [&](int tag) -> Slot& {
        for (size_t i = (static_cast<std::uint32_t>(tag) * 2654435761u) & mask;; i = (i + 1) & mask) {
            Slot& s = _slots[i];
            if (s.call != _call || s.tag == tag) return s;
        }
    };
    auto note = [&](int tag, size_t index) {
        Slot& s = slotOf(tag);
        if (s.call != _call) s = Slot{tag, static_cast<std::uint32_t>(index), _call}; // the first of the tag
    };
    for (size_t i = 0; i < to.size(); ++i) note(to[i].first, i);
    for (const auto& [tag, value] : from) {
        Slot& s = slotOf(tag);
        if (s.call == _call) {
            to[s.index].second.assign(value);
        } else {
            s = Slot{tag, static_cast<std::uint32_t>(to.size()), _call};
            to.emplace_back(tag, std::string(value));
        }
    }
}

Entry& OrderStates::make(const std::string& uuid)
{
    Entry& e = _entries[uuid];
    if (e.seq == 0) {
        e.seq = _nextSeq++;
        e.order.uuid = uuid;
    }
    return changed(e);
}

Entry& OrderStates::changed(Entry& e)
{
    if (!e.changed) {
        e.changed = true;
        _changed.push_back(&e);
    }
    return e;
}

void OrderStates::request(const std::string& topic, const std::string& requestTopic, const Fields& message)
{
    request(topic, requestTopic, views(message));
}

void OrderStates::report(const Fields& message) { report(views(message)); }

void OrderStates::request(const std::string& topic, const std::string& requestTopic, FieldViews message)
{
    const std::string_view* uuid = field(message, 10914);
    const std::string_view* type = field(message, 35);
    if (!uuid || uuid->empty() || !type) return;
    if (*type == "D") {
        auto at = _entries.find(*uuid);
        const bool made = at == _entries.end();
        if (made) at = _entries.try_emplace(std::string(*uuid)).first;
        Entry& e = at->second;
        if (!made && e.kind != Entry::Waiting) return; // a duplicate
        if (made) {
            e.seq = _nextSeq++;
            e.order.uuid = at->first;
        }
        changed(e);
        std::vector<Fields> early = std::move(e.reports);
        e.reports.clear();
        e.kind = Entry::Live;
        e.topic = topic;
        e.order.requestTopic = requestTopic;
        e.order.flags = wire::PendingNewFlag;
        e.order.status = OrderState::PendingNew;
        Fields& current = e.order.fields[Current];
        current.clear();
        current.reserve(message.size() + 32); // room for what the acknowledgement adds
        for (const auto& [tag, value] : message) current.emplace_back(tag, std::string(value));
        for (const Fields& r : early)
            if (e.kind == Entry::Live) apply(e, views(r));
        return;
    }
    auto it = _entries.find(*uuid);
    if (it == _entries.end() || it->second.kind != Entry::Live) return;
    Entry& e = changed(it->second);
    if (*type == "G") {
        e.order.flags |= wire::PendingReplaceFlag;
        e.order.fields[Target] = owned(message);
    } else if (*type == "F") {
        e.order.flags |= wire::PendingCancelFlag;
        e.order.fields[Cancel] = owned(message);
    }
}

void OrderStates::report(FieldViews message)
{
    const std::string_view* uuid = field(message, 10914);
    const std::string_view* type = field(message, 35);
    if (!uuid || uuid->empty() || !type) return;
    auto it = _entries.find(*uuid);
    if (it == _entries.end() || it->second.kind == Entry::Waiting) {
        if (*type != "8") return; // a cancel reject of an unknown order
        Entry& e = it == _entries.end() ? make(std::string(*uuid)) : changed(it->second);
        e.kind = Entry::Waiting;
        e.reports.push_back(owned(message));
        return;
    }
    if (it->second.kind != Entry::Live) return;
    apply(changed(it->second), message);
}

void OrderStates::apply(Entry& e, FieldViews report)
{
    wire::Order& o = e.order;
    const std::string_view* type = field(report, 35);
    if (is(type, "9")) {
        const std::string_view* to = field(report, 434);
        if (is(to, "2")) {
            o.flags &= static_cast<std::uint8_t>(~wire::PendingReplaceFlag);
            o.fields[Target].clear();
        } else if (is(to, "1")) {
            o.flags &= static_cast<std::uint8_t>(~wire::PendingCancelFlag);
            o.fields[Cancel].clear();
        }
        return;
    }
    if (!is(type, "8")) return;
    const std::string_view* exec = field(report, 150);
    if (is(exec, "0")) {
        merge(o.fields[Current], report);
        o.flags &= static_cast<std::uint8_t>(~wire::PendingNewFlag);
        o.status = OrderState::New;
    } else if (is(exec, "1")) {
        o.flags |= wire::PartiallyFilledFlag;
        FieldView quantities[4];
        size_t n = 0;
        for (int tag : {14, 151, 6, 39})
            if (const std::string_view* v = field(report, tag)) quantities[n++] = {tag, *v};
        merge(o.fields[Current], FieldViews(quantities, n));
    } else if (is(exec, "5") || is(exec, "D")) {
        if (!o.fields[Target].empty()) o.fields[Current] = std::move(o.fields[Target]);
        merge(o.fields[Current], report);
        o.fields[Target].clear();
        o.flags = static_cast<std::uint8_t>((o.flags & ~wire::PendingReplaceFlag) | wire::ReplacedFlag);
        o.status = OrderState::Replaced;
    } else if (is(exec, "2") || is(exec, "4") || is(exec, "8")) {
        close(e, report);
    }
}

void OrderStates::close(Entry& e, FieldViews report)
{
    const std::string_view* vid = field(report, 10916);
    std::string_view kept;
    if (!vid)
        if (const std::string* v = field(e.order.fields[Current], 10916)) vid = &(kept = *v);
    e.vid = number(vid);
    e.execIds.clear();
    if (const std::string_view* exec = field(report, 17)) e.execIds.emplace(*exec);
    e.kind = Entry::Closed;
    const std::string uuid = std::move(e.order.uuid);
    e.order = wire::Order();
    e.order.uuid = uuid;
}

void OrderStates::answer(const std::string& topic, wire::AnswerWriter& writer) const
{
    std::vector<const Entry*> live, closed;
    collect(topic, closed, live);
    for (const Entry* e : closed) writer.add(e->order.uuid, e->vid, e->execIds);
    for (const Entry* e : live) writer.add(e->order);
}

void OrderStates::collect(const std::string& topic, std::vector<const Entry*>& closed,
                          std::vector<const Entry*>& live) const
{
    for (const auto& [uuid, e] : _entries) {
        if (e.topic != topic) continue;
        if (e.kind == Entry::Live) live.push_back(&e);
        if (e.kind == Entry::Closed) closed.push_back(&e);
    }
    auto bySeq = [](const Entry* a, const Entry* b) { return a->seq < b->seq; };
    std::sort(live.begin(), live.end(), bySeq);
    std::sort(closed.begin(), closed.end(), bySeq);
}

const Entry* OrderStates::find(const std::string& uuid) const
{
    auto it = _entries.find(uuid);
    return it == _entries.end() ? nullptr : &it->second;
}

std::vector<const Entry*> OrderStates::takeChanged()
{
    std::vector<const Entry*> out(_changed.begin(), _changed.end());
    for (Entry* e : _changed) e->changed = false;
    _changed.clear();
    return out;
}

void OrderStates::restore(const std::string& uuid, Entry entry)
{
    entry.order.uuid = uuid;
    _nextSeq = std::max(_nextSeq, entry.seq + 1);
    _entries[uuid] = std::move(entry);
}

}
