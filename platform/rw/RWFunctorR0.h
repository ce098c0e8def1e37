#pragma once
// Stand-in for the class library's nullary functors with a result: a handle
// on a reference-counted body. Copies of a handle share the body; the handle
// that drops the last reference deletes it.
#include <atomic>
#include <functional>
#include <utility>

template <class R>
class RWTFunctorR0Imp {
public:
    RWTFunctorR0Imp() noexcept = default;
    RWTFunctorR0Imp(const RWTFunctorR0Imp&) = delete;
    RWTFunctorR0Imp& operator=(const RWTFunctorR0Imp&) = delete;
    virtual ~RWTFunctorR0Imp() = default;

    virtual R run() const = 0;

    void addReference() const noexcept { _refs.fetch_add(1, std::memory_order_relaxed); }
    // Returns the new count.
    long removeReference() const noexcept { return _refs.fetch_sub(1, std::memory_order_acq_rel) - 1; }
    long references() const noexcept { return _refs.load(std::memory_order_acquire); }

private:
    mutable std::atomic<long> _refs{0};
};

template <class R>
class RWTFunctorR0 {
public:
    using Body = RWTFunctorR0Imp<R>;

    RWTFunctorR0() noexcept = default;
    // Takes a reference on a heap body.
    explicit RWTFunctorR0(Body* body) noexcept : _body(body)
    {
        if (_body) _body->addReference();
    }
    RWTFunctorR0(const RWTFunctorR0& o) noexcept : _body(o._body)
    {
        if (_body) _body->addReference();
    }
    RWTFunctorR0(RWTFunctorR0&& o) noexcept : _body(std::exchange(o._body, nullptr)) {}
    ~RWTFunctorR0() { release(_body); }

    RWTFunctorR0& operator=(const RWTFunctorR0& rhs) noexcept
    {
        // Adding first keeps a body shared by both sides alive.
        if (rhs._body) rhs._body->addReference();
        release(std::exchange(_body, rhs._body));
        return *this;
    }
    RWTFunctorR0& operator=(RWTFunctorR0&& rhs) noexcept
    {
        if (this != &rhs) release(std::exchange(_body, std::exchange(rhs._body, nullptr)));
        return *this;
    }

    // Calling an empty handle throws std::bad_function_call.
    R operator()() const { return run(); }
    R run() const
    {
        if (!_body) throw std::bad_function_call();
        return _body->run();
    }

    bool isValid() const noexcept { return _body != nullptr; }
    explicit operator bool() const noexcept { return isValid(); }
    Body* body() const noexcept { return _body; }

    // Same body.
    friend bool operator==(const RWTFunctorR0& a, const RWTFunctorR0& b) noexcept { return a._body == b._body; }

private:
    static void release(Body* b) noexcept
    {
        if (b && b->removeReference() == 0) delete b;
    }

    Body* _body = nullptr;
};
