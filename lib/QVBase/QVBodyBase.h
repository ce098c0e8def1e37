#pragma once
// Root of the classes that carry their own reference count, so that a
// managed pointer to them is one word and needs no second allocation.
#include <cstdint>

#include "QVAtomicCounter.h"

namespace QVInternal {

class BodyBase {
public:
    BodyBase() noexcept : _counter(0) {}
    // A copy is a new object: no pointer holds it yet.
    BodyBase(const BodyBase&) noexcept : _counter(0) {}
    // Assigning contents leaves the holders of either side alone.
    BodyBase& operator=(const BodyBase&) noexcept { return *this; }
    virtual ~BodyBase() = default;

    // Const: pointers to a constant body count it all the same.
    void addReference() const noexcept { _counter.increment(); }
    std::int32_t removeReference() const noexcept { return _counter.decrement(); }
    std::int32_t references() const noexcept { return _counter.getValue(); }

private:
    mutable QVAtomicCounter _counter;
};

} // namespace QVInternal

class QVBodyBase : public QVInternal::BodyBase {};
