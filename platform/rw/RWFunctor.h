#pragma once
// Stand-in for the class library's functor handles: copyable callables that
// share nothing but their target.
#include <functional>
#include <type_traits>
#include <utility>

class RWFunctor0 {
public:
    RWFunctor0() = default;
    template <class F,
              class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, RWFunctor0> &&
                                       std::is_invocable_v<F&>>>
    RWFunctor0(F&& f) : _f(std::forward<F>(f)) {}

    // Calling an empty handle throws std::bad_function_call.
    void operator()() const { _f(); }
    void run() const { _f(); }
    bool isValid() const noexcept { return static_cast<bool>(_f); }
    explicit operator bool() const noexcept { return isValid(); }

private:
    std::function<void()> _f;
};

template <class T>
class RWFunctor1 {
public:
    RWFunctor1() = default;
    template <class F,
              class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, RWFunctor1> &&
                                       std::is_invocable_v<F&, T>>>
    RWFunctor1(F&& f) : _f(std::forward<F>(f)) {}

    void operator()(T t) const { _f(std::forward<T>(t)); }
    void run(T t) const { _f(std::forward<T>(t)); }
    bool isValid() const noexcept { return static_cast<bool>(_f); }
    explicit operator bool() const noexcept { return isValid(); }

private:
    std::function<void(T)> _f;
};
