#pragma once
// Stand-in for the class library's result escrow: a one-shot slot shared by
// counted handles. One party completes it (a value or an exception text),
// any other party waits for it.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "RWTHRxmsg.h"

// Raised by redeem() when the escrow was completed with an exception.
class RWTHREscrowAlreadyClosed : public RWTHRxmsg {
public:
    explicit RWTHREscrowAlreadyClosed(const std::string& msg = "Escrow already closed") : RWTHRxmsg(msg) {}
    void raise() const override { throw *this; }
    RWTHRxmsg* clone() const override { return new RWTHREscrowAlreadyClosed(*this); }
};

template <class T>
class RWTIOUEscrow {
public:
    // A new handle owns a new, open escrow; copies share it.
    RWTIOUEscrow() : _state(std::make_shared<State>()) {}

    // First completion wins; false when the escrow was already complete.
    bool close(const T& value)
    {
        std::lock_guard<std::mutex> lock(_state->mutex);
        if (_state->done) return false;
        _state->value = value;
        _state->done = true;
        _state->cond.notify_all();
        return true;
    }
    bool setException(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(_state->mutex);
        if (_state->done) return false;
        _state->error = text;
        _state->done = true;
        _state->cond.notify_all();
        return true;
    }

    bool redeemable() const
    {
        std::lock_guard<std::mutex> lock(_state->mutex);
        return _state->done;
    }
    bool aborted() const
    {
        std::lock_guard<std::mutex> lock(_state->mutex);
        return _state->done && _state->error.has_value();
    }
    // Waits until complete; raises RWTHRxmsg with the text of an exception.
    T redeem() const
    {
        std::unique_lock<std::mutex> lock(_state->mutex);
        _state->cond.wait(lock, [&] { return _state->done; });
        if (_state->error) throw RWTHRxmsg(*_state->error);
        return *_state->value;
    }
    // False when the escrow is still open after the wait.
    bool waitFor(std::chrono::milliseconds timeout) const
    {
        std::unique_lock<std::mutex> lock(_state->mutex);
        return _state->cond.wait_for(lock, timeout, [&] { return _state->done; });
    }
    long handles() const noexcept { return _state.use_count(); }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable cond;
        bool done = false;
        std::optional<T> value;
        std::optional<std::string> error;
    };
    std::shared_ptr<State> _state;
};
