#pragma once
// Callable wrapper for callbacks: singleton initialisation, administration
// command handlers, log formatters, network callbacks.
#include <type_traits>
#include <utility>

#include <boost/function.hpp>

namespace QVFunctionDetail {

template <class Signature>
struct FirstArg;

template <class R>
struct FirstArg<R()> {
    using type = void;
};

template <class R, class A1, class... A>
struct FirstArg<R(A1, A...)> {
    using type = A1;
};

}

template <class Signature>
class QVFunction : public boost::function<Signature> {
public:
    using CallerSignature = Signature;
    using S1Type = typename QVFunctionDetail::FirstArg<Signature>::type;
    using base_type = boost::function<Signature>;

    QVFunction() = default;
    QVFunction(const QVFunction&) = default;
    QVFunction& operator=(const QVFunction&) = default;
    template <class F>
        requires(!std::is_same_v<std::decay_t<F>, QVFunction>)
    QVFunction(F f) : base_type(std::move(f))
    {
    }

    // True when a target is held.
    bool isValid() const noexcept { return !this->empty(); }
};
