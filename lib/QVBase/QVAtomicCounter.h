#pragma once
// A 32-bit count changed only by atomic instructions.
#include <atomic>
#include <cstdint>

class QVAtomicCounter {
public:
    explicit QVAtomicCounter(std::int32_t start) noexcept : _counter(start) {}
    QVAtomicCounter(const QVAtomicCounter&) = delete;
    QVAtomicCounter& operator=(const QVAtomicCounter&) = delete;

    // A locked add; the old value is not needed.
    void increment() noexcept { _counter.fetch_add(1); }

    // Compare-and-swap loop so that the caller gets the value it produced:
    // exactly one caller sees a count of 1 go to 0.
    std::int32_t decrement() noexcept
    {
        std::int32_t v = _counter.load();
        while (!_counter.compare_exchange_weak(v, v - 1)) {
        }
        return v - 1;
    }

    // Returns the new value.
    std::int32_t add(std::int32_t n) noexcept { return _counter.fetch_add(n) + n; }

    std::int32_t getValue() const noexcept { return _counter.load(); }
    void setValue(std::int32_t v) noexcept { _counter.store(v); }

private:
    std::atomic<std::int32_t> _counter;
};

static_assert(sizeof(QVAtomicCounter) == 4, "the count is one 32-bit word");
