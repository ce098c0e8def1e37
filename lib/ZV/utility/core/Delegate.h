#pragma once
// A callback of an object pointer and a plain function pointer, copied by
// value: calling it costs one indirect call and never allocates. `bind`
// makes the function that forwards to a member function of the object.
#include <functional>
#include <utility>

namespace kre::utility {

template <class Sig>
class Delegate;

template <class R, class... Args>
class Delegate<R(Args...)> {
public:
    using Func = R (*)(void*, Args...);

    Delegate() noexcept = default;
    Delegate(void* this_, Func func) noexcept : _this(this_), _func(func) {}

    // Forwards to (obj.*Method)(args...); obj must outlive the delegate.
    template <class T, R (T::*Method)(Args...)>
    static Delegate bind(T& obj) noexcept
    {
        return Delegate(&obj, [](void* p, Args... args) -> R {
            return (static_cast<T*>(p)->*Method)(std::forward<Args>(args)...);
        });
    }

    // Forwards to fn(obj, args...).
    template <class T, R (*Fn)(T&, Args...)>
    static Delegate bind(T& obj) noexcept
    {
        return Delegate(&obj, [](void* p, Args... args) -> R { return Fn(*static_cast<T*>(p), std::forward<Args>(args)...); });
    }

    explicit operator bool() const noexcept { return _func != nullptr; }
    bool operator==(const Delegate& o) const noexcept { return _this == o._this && _func == o._func; }

    // An empty delegate throws rather than jump to null.
    R operator()(Args... args) const
    {
        if (!_func)
            throw std::bad_function_call();
        return _func(_this, std::forward<Args>(args)...);
    }

    void* _this = nullptr;
    Func _func = nullptr;
};

}
