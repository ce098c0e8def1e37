#pragma once
// What the order-state service knows of each order, built from the
// engine's requests and reports as the bus carries them:
//
//   new order (35=D)                 a pending new; Current = the request
//   ack (35=8, 150=0)                the report merged into Current; no longer pending new
//   replace request (35=G)           pending replace; Target = the request
//   cancel request (35=F)            pending cancel; Cancel = the request
//   cancel reject (35=9, 434=2 / 1)  the pending replace (its Target) / cancel cleared
//   replaced (35=8, 150=5 or D)      Current = Target with the report merged; replaced
//   partial fill (35=8, 150=1)       partially filled; CumQty, LeavesQty, AvgPx and
//                                    OrdStatus of the report in Current
//   fill, cancel, reject (150=2/4/8) the order becomes a closed id (its OrderVId)
//
// Orders are keyed by OrderUUId (10914), each under the recovery topic of
// the request topic that brought its new order. A report that comes before
// its new order (two topics of the bus need not keep their order between
// them) waits with the order's id and is applied when the new order comes;
// a request for an order that is closed or unknown changes nothing.
#include <oom/Wire.h>
#include <oom/service/MessageFields.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kre::oom::service {

struct Entry {
    enum Kind : std::uint8_t { Live = 1, Closed = 2, Waiting = 3 };
    Kind kind = Live;
    std::string topic;      // the recovery topic; empty while waiting
    std::uint64_t seq = 0;  // order of first sight, the order of answers
    wire::Order order;      // Live (also the id of the others)
    std::uint32_t vid = 0;  // Closed: the last OrderVId
    std::set<std::string> execIds;  // Closed: the ExecID of the closing report
    std::vector<Fields> reports;    // Waiting: reports before their new order
    bool changed = false;           // since the last takeChanged; not stored

    std::string encode() const;
    void encodeTo(std::string& out) const; // appended
    bool decode(std::string_view bytes);
};

class OrderStates {
public:
    OrderStates();

    // A request heard on requestTopic, whose recovery topic is `topic`.
    void request(const std::string& topic, const std::string& requestTopic, FieldViews message);
    void report(FieldViews message);
    // The same of fields that own their values.
    void request(const std::string& topic, const std::string& requestTopic, const Fields& message);
    void report(const Fields& message);

    // Every live order and closed id of the topic, in the order first seen.
    void answer(const std::string& topic, wire::AnswerWriter& writer) const;
    void collect(const std::string& topic, std::vector<const Entry*>& closed, std::vector<const Entry*>& live) const;

    const Entry* find(const std::string& uuid) const;
    // Entries changed since the last call (each once; their id is order.uuid).
    std::vector<const Entry*> takeChanged();
    // An entry read back from the store.
    void restore(const std::string& uuid, Entry entry);
    size_t size() const noexcept { return _entries.size(); }

    static const std::string* field(const Fields& fields, int tag);
    static const std::string_view* field(FieldViews fields, int tag);

private:
    Entry& make(const std::string& uuid);
    Entry& changed(Entry& e);
    void apply(Entry& e, FieldViews report);
    void close(Entry& e, FieldViews report);
    // Sets or adds every field of `from` in `to`: a field of a tag that `to`
    // has replaces the value of its first field of that tag.
    void merge(Fields& to, FieldViews from);

    // Looked up by a view of the id too.
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>()(s); }
    };
    std::unordered_map<std::string, Entry, Hash, std::equal_to<>> _entries;
    // merge's table of the tags of `to` (tag, index, the call that set it).
    struct Slot {
        int tag;
        std::uint32_t index, call;
    };
    std::vector<Slot> _slots;
    std::uint32_t _call = 0;
    std::vector<Entry*> _changed; // the map's nodes stay where they are
    std::uint64_t _nextSeq = 1;
};

}
