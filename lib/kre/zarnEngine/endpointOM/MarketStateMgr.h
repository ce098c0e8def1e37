#pragma once
// Instance-wide suspension of an engine handler: each cause of suspension is
// one bit of the instance state, and the first bit set locks every book of
// the instance. So far the level a failed send sets.
#include <cstdint>

#include <boost/function.hpp>

namespace kre::pool::OM {

struct instanceState {
    enum Level : uint32_t { msg_send_failed = 0x10 };
};

class MarketStateMgr {
public:
    // Locks the book of every context row of the instance.
    using SuspendRows = boost::function<void()>;

    explicit MarketStateMgr(SuspendRows suspendRows = SuspendRows()) : _suspendRows(std::move(suspendRows)) {}

    void setSuspendRows(SuspendRows suspendRows) { _suspendRows = std::move(suspendRows); }

    // False when the level is set already; else sets it, locks every book
    // and gives true.
    template <instanceState::Level L>
    bool suspendInstance()
    {
        if (_instanceState & L) return false;
        _instanceState |= L;
        if (_suspendRows) _suspendRows();
        return true;
    }

    uint32_t instanceStateBits() const noexcept { return _instanceState; }
    bool isSuspended() const noexcept { return _instanceState != 0; }

private:
    uint32_t _instanceState = 0;
    SuspendRows _suspendRows;
};

}
