#pragma once
// Stand-in for the class library's functors without a result: handles on a
// reference-counted body. Any callable can be wrapped in a new body; member
// functors bind an object and a member function, with or without one
// argument.
#include <functional>
#include <type_traits>
#include <utility>

#include "RWFunctorHandle.h"

class RWFunctor0Imp : public RWFunctorBodyBase {
public:
    virtual void run() const = 0;
};

// Body that holds a callable. Mutable: a callable may keep state between calls.
template <class F>
class RWTFunctor0GImp : public RWFunctor0Imp {
public:
    explicit RWTFunctor0GImp(F f) : _f(std::move(f)) {}
    void run() const override { std::invoke(_f); }

private:
    mutable F _f;
};

class RWFunctor0 : public RWTFunctorHandle<RWFunctor0Imp> {
    using Base = RWTFunctorHandle<RWFunctor0Imp>;

    template <class F>
    static constexpr bool isCallable = !std::is_base_of_v<Base, std::decay_t<F>> && std::is_invocable_v<F&>;

public:
    using Body = RWFunctor0Imp;
    using Base::Base;
    RWFunctor0() noexcept = default;
    // A new body holding a copy of the callable.
    template <class F, class = std::enable_if_t<isCallable<F>>>
    RWFunctor0(F&& f) : Base(new RWTFunctor0GImp<std::decay_t<F>>(std::forward<F>(f)))
    {
    }

    // Calling an empty handle throws RWTHRInvalidPointer.
    void operator()() const { checkedBody().run(); }
    void run() const { checkedBody().run(); }
};
static_assert(sizeof(RWFunctor0) == sizeof(void*), "a functor handle is one pointer");

// Calls callee.method() on every run; the callee must outlive the functor.
template <class Callee, class Method, class = std::enable_if_t<std::is_member_function_pointer_v<Method>>>
RWFunctor0 rwtMakeFunctor0(Callee& callee, Method method)
{
    return RWFunctor0([&callee, method] { std::invoke(method, callee); });
}

// Calls callee.method(arg) with a copy of arg taken now.
template <class Callee, class Method, class A,
          class = std::enable_if_t<std::is_member_function_pointer_v<Method>>>
RWFunctor0 rwtMakeFunctor0(Callee& callee, Method method, A&& arg)
{
    return RWFunctor0([&callee, method, a = std::decay_t<A>(std::forward<A>(arg))] { std::invoke(method, callee, a); });
}

template <class T>
class RWTFunctor1Imp : public RWFunctorBodyBase {
public:
    virtual void run(T t) const = 0;
};

template <class T, class F>
class RWTFunctor1GImp : public RWTFunctor1Imp<T> {
public:
    explicit RWTFunctor1GImp(F f) : _f(std::move(f)) {}
    void run(T t) const override { std::invoke(_f, std::forward<T>(t)); }

private:
    mutable F _f;
};

template <class T>
class RWFunctor1 : public RWTFunctorHandle<RWTFunctor1Imp<T>> {
    using Base = RWTFunctorHandle<RWTFunctor1Imp<T>>;

public:
    using Body = RWTFunctor1Imp<T>;
    using Base::Base;
    RWFunctor1() noexcept = default;
    template <class F,
              class = std::enable_if_t<!std::is_base_of_v<Base, std::decay_t<F>> && std::is_invocable_v<F&, T>>>
    RWFunctor1(F&& f) : Base(new RWTFunctor1GImp<T, std::decay_t<F>>(std::forward<F>(f)))
    {
    }

    void operator()(T t) const { this->checkedBody().run(std::forward<T>(t)); }
    void run(T t) const { this->checkedBody().run(std::forward<T>(t)); }
};

// The class library's name for a one-argument functor.
template <class T>
using RWTFunctor1 = RWFunctor1<T>;


template <class T1, class T2>
class RWTFunctor2Imp : public RWFunctorBodyBase {
public:
    virtual void run(T1 t1, T2 t2) const = 0;
};

template <class T1, class T2, class F>
class RWTFunctor2GImp : public RWTFunctor2Imp<T1, T2> {
public:
    explicit RWTFunctor2GImp(F f) : _f(std::move(f)) {}
    void run(T1 t1, T2 t2) const override { std::invoke(_f, std::forward<T1>(t1), std::forward<T2>(t2)); }

private:
    mutable F _f;
};

// Functor with two arguments and no result.
template <class T1, class T2>
class RWTFunctor2 : public RWTFunctorHandle<RWTFunctor2Imp<T1, T2>> {
    using Base = RWTFunctorHandle<RWTFunctor2Imp<T1, T2>>;

public:
    using Body = RWTFunctor2Imp<T1, T2>;
    using Base::Base;
    RWTFunctor2() noexcept = default;
    template <class F,
              class = std::enable_if_t<!std::is_base_of_v<Base, std::decay_t<F>> && std::is_invocable_v<F&, T1, T2>>>
    RWTFunctor2(F&& f) : Base(new RWTFunctor2GImp<T1, T2, std::decay_t<F>>(std::forward<F>(f)))
    {
    }

    void operator()(T1 t1, T2 t2) const { this->checkedBody().run(std::forward<T1>(t1), std::forward<T2>(t2)); }
    void run(T1 t1, T2 t2) const { this->checkedBody().run(std::forward<T1>(t1), std::forward<T2>(t2)); }
};

// Calls callee.method(t1, t2) on every run; the callee must outlive the functor.
template <class T1, class T2, class Callee, class Method,
          class = std::enable_if_t<std::is_member_function_pointer_v<Method>>>
RWTFunctor2<T1, T2> rwtMakeFunctor2(Callee& callee, Method method)
{
    return RWTFunctor2<T1, T2>(
        [&callee, method](T1 t1, T2 t2) { std::invoke(method, callee, std::forward<T1>(t1), std::forward<T2>(t2)); });
}
