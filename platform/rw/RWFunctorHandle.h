#pragma once
// Stand-in for the class library's functor plumbing: heap bodies that count
// their handles, and the handle that shares one. Copying a handle adds a
// reference atomically; the handle that drops the last one deletes the body.
#include <atomic>
#include <utility>

#include "RWTHRInvalidPointer.h"

class RWFunctorBodyBase {
public:
    RWFunctorBodyBase() noexcept = default;
    RWFunctorBodyBase(const RWFunctorBodyBase&) = delete;
    RWFunctorBodyBase& operator=(const RWFunctorBodyBase&) = delete;
    virtual ~RWFunctorBodyBase() = default;

    void addReference() const noexcept { _refs.fetch_add(1, std::memory_order_relaxed); }
    // Returns the new count.
    long removeReference() const noexcept { return _refs.fetch_sub(1, std::memory_order_acq_rel) - 1; }
    long references() const noexcept { return _refs.load(std::memory_order_acquire); }

private:
    mutable std::atomic<long> _refs{0};
};

// One word: the body pointer, null for an empty handle.
template <class Body>
class RWTFunctorHandle {
public:
    using BodyType = Body;

    RWTFunctorHandle() noexcept = default;
    // Takes a new reference on a heap body.
    explicit RWTFunctorHandle(Body* body) noexcept : _body(body)
    {
        if (_body) _body->addReference();
    }
    RWTFunctorHandle(const RWTFunctorHandle& o) noexcept : _body(o._body)
    {
        if (_body) _body->addReference();
    }
    RWTFunctorHandle(RWTFunctorHandle&& o) noexcept : _body(std::exchange(o._body, nullptr)) {}
    ~RWTFunctorHandle() { drop(_body); }

    RWTFunctorHandle& operator=(const RWTFunctorHandle& rhs) noexcept
    {
        // Adding first keeps a body shared by both sides alive.
        if (rhs._body) rhs._body->addReference();
        drop(std::exchange(_body, rhs._body));
        return *this;
    }
    RWTFunctorHandle& operator=(RWTFunctorHandle&& rhs) noexcept
    {
        if (this != &rhs) drop(std::exchange(_body, std::exchange(rhs._body, nullptr)));
        return *this;
    }

    bool isValid() const noexcept { return _body != nullptr; }
    explicit operator bool() const noexcept { return isValid(); }
    Body* body() const noexcept { return _body; }

    // Hands this handle's reference to the caller together with the body and
    // leaves the handle empty; adopt() gives it to a handle again.
    [[nodiscard]] Body* release() noexcept { return std::exchange(_body, nullptr); }
    // Takes over a reference given up by release(), without adding one, and
    // drops the body held before.
    void adopt(Body* body) noexcept { drop(std::exchange(_body, body)); }

    // Same body.
    friend bool operator==(const RWTFunctorHandle& a, const RWTFunctorHandle& b) noexcept
    {
        return a._body == b._body;
    }

protected:
    Body& checkedBody() const
    {
        if (!_body) throw RWTHRInvalidPointer();
        return *_body;
    }

private:
    static void drop(Body* b) noexcept
    {
        if (b && b->removeReference() == 0) delete b;
    }

    Body* _body = nullptr;
};
