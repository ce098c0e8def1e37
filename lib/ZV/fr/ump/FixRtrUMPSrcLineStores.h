#pragma once
// The stores of a persistent publishing line: the up/down state of every
// configured store, of the group they form and of the whole set, and from it
// whether the line is serving (a strict majority of its stores registered)
// or suspended.
//
// The states change only on the line's bus context thread, inside the source
// event callback; the lists are filled at set-up and never change after.
// Status texts are read on any thread, so the states are atomic words and a
// store's address is swapped whole, never rewritten in place.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include <ZV/fr/ump/FixRtrUMPSrcLine.h>
#include <app/base/ProcAlert.h>
#include <rw/RWCString.h>

namespace kre::router::vumo {

// An immutable text replaced whole: a reader keeps the text it took alive
// while the writer puts another in its place. The lock covers only the
// pointer swap (this standard library's atomic shared pointer unlocks its
// readers without ordering, which the thread sanitizer rightly reports).
class SharedText {
public:
    using Ptr = std::shared_ptr<const RWCString>;

    Ptr load() const
    {
        std::lock_guard<std::mutex> guard(_lock);
        return _text;
    }
    // The text given back is released by the caller, outside the lock.
    Ptr exchange(Ptr text)
    {
        std::lock_guard<std::mutex> guard(_lock);
        _text.swap(text);
        return text;
    }

private:
    mutable std::mutex _lock;
    Ptr _text;
};

class FixRtrUMPSrcLine::Store {
public:
    enum State : std::int32_t { Invalid = 0, Down = 1, Up = 2 };

    Store(std::uint32_t idx, std::uint32_t group, const RWCString& name) : _idx(idx), _group(group), _name(name) {}
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    State state() const noexcept { return _state.load(std::memory_order_relaxed); }
    std::uint32_t idx() const noexcept { return _idx; }
    std::uint32_t group() const noexcept { return _group; }
    const RWCString& name() const noexcept { return _name; }
    // Where the store last registered; empty before that and while it is down.
    RWCString address() const;

private:
    friend class FixRtrUMPSrcLine::StoreGroups;

    void setState(State state) noexcept { _state.store(state, std::memory_order_relaxed); }
    void setAddress(const RWCString& address);

    std::atomic<State> _state{Down};
    std::uint32_t _idx;
    std::uint32_t _group;
    RWCString _name;
    SharedText _address;
};

class FixRtrUMPSrcLine::StoreGroup {
public:
    enum State : std::int32_t { AllDown = 0, MajorityDown = 1, MajorityUp = 2, AllUp = 3 };

    explicit StoreGroup(const RWCString& groupName) : _groupName(groupName) {}
    StoreGroup(const StoreGroup&) = delete;
    StoreGroup& operator=(const StoreGroup&) = delete;

    State state() const noexcept { return _state.load(std::memory_order_relaxed); }
    const RWCString& groupName() const noexcept { return _groupName; }
    const Stores& stores() const noexcept { return _stores; }
    size_t size() const noexcept { return _stores.size(); }
    size_t sizeUp() const noexcept;

    // Recomputes the state from the stores; true when it changed. Exactly
    // half of the stores up is a majority down.
    bool updateState();

private:
    friend class FixRtrUMPSrcLine::StoreGroups;

    std::atomic<State> _state{AllDown};
    RWCString _groupName;
    Stores _stores;
};

class FixRtrUMPSrcLine::StoreGroups {
public:
    enum State : std::int32_t { Unknown = -1, Suspended = 0, Serving = 1, All = 2 };

    StoreGroups() = default;
    StoreGroups(const StoreGroups&) = delete;
    StoreGroups& operator=(const StoreGroups&) = delete;

    State state() const noexcept { return _state.load(std::memory_order_relaxed); }
    // The state before the last recomputation.
    State lastState() const noexcept { return _lastState.load(std::memory_order_relaxed); }
    // Every store, in configuration order: a store's position is its index.
    const Stores& stores() const noexcept { return _stores; }
    const Groups& groups() const noexcept { return _groups; }

    // Set-up only. Every store joins the one group 0, named after the first
    // call's group, as the bus is given one group of all the stores.
    void addStore(const RWCString& groupName, const RWCString& name);

    // A store registered: true when its group's state changed.
    bool markUp(std::uint32_t storeIndex, const char* storeAddress);
    // A store failed or stopped answering, as the bus's error text says
    // ("store N ..."): true when its group's state changed, and also when the
    // text names no store of the line (nothing is changed then).
    bool markDown(const char* lbmErrorMsg, bool logMsg, const char* topic);

    void updateState();

    // "suspended:" or "serving:", then each group and its stores; "N/A"
    // without stores.
    RWCString toString() const;

private:
    void publishAlert(kre::app::proc::Message::Severity severity, const Store& store) const;

    std::atomic<State> _state{Suspended};
    std::atomic<State> _lastState{Unknown};
    // Declared before the groups, so that the groups are released first.
    Stores _stores;
    Groups _groups;
};

bool isGroupAllUp(const FixRtrUMPSrcLine::StoreGroupPtr& group);
// An all-up group is not counted here.
bool isGroupMajorityUp(const FixRtrUMPSrcLine::StoreGroupPtr& group);
bool isStoreUp(const FixRtrUMPSrcLine::StorePtr& store);

}
