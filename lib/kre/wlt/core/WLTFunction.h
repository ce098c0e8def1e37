#pragma once
// Adapters between functions that take the command word and the arguments
// apart and functions that take the command tuple whole.
#include <utility>

#include <boost/function.hpp>
#include <boost/tuple/tuple.hpp>

namespace WLTFunction {

template <int N, class Tuple>
auto& get(Tuple& tuple)
{
    return boost::get<N>(tuple);
}

template <int N, class Tuple>
const auto& get(const Tuple& tuple)
{
    return boost::get<N>(tuple);
}

// f(name, arguments, extra...) as g(tuple, extra...).
template <class Ret, class A0, class A1, class... Extra>
boost::function<Ret(boost::tuple<A0, A1>, Extra...)> bindTuple(const boost::function<Ret(A0, A1, Extra...)>& f)
{
    return [f](boost::tuple<A0, A1> tuple, Extra... extra) -> Ret {
        return f(get<0>(tuple), get<1>(tuple), std::forward<Extra>(extra)...);
    };
}

// The separate-argument form of a tuple-form function type.
template <class F>
struct unbindTuple;

template <class Ret, class A0, class A1, class... Extra>
struct unbindTuple<boost::function<Ret(boost::tuple<A0, A1>, Extra...)>> {
    using Function = boost::function<Ret(A0, A1, Extra...)>;
};

} // namespace WLTFunction
