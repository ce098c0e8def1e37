#pragma once
// What an aggregator does first with a finished barrier list: one flat list
// of every answer slot, and a status telling whether anything went wrong.
#include <cstdint>

#include <QVBase/QVFastList.h>

#include "WLTBarrierList.h"

namespace WLTAggregator {

enum Status : std::int32_t { NoFailure = 0, DispatchError = 1, RouteFailure = 2, IOUFailure = 3, CmdNotPresent = 4 };

template <class Tuple, class R>
struct Types {
    using AggList = typename WLTBarrierList<Tuple, R, QVFastList>::ResultList;
    using ResultList = typename WLTBarrierList<Tuple, R, QVFastList>::ResultDispatchList;
};

// Appends every slot, entry by entry, to resultList_. The first failure
// other than allowFailure_ ends the walk and is returned; slots copied
// before it stay. A tolerated failed slot is copied too, without a value.
// No entry at all is DispatchError whatever is tolerated.
template <class Tuple, class R>
Status flattenResultList(const typename Types<Tuple, R>::AggList& aggList_,
                         typename Types<Tuple, R>::ResultList& resultList_, Status allowFailure_)
{
    if (aggList_.empty()) return DispatchError;
    for (const auto& entry : aggList_) {
        const auto& slots = boost::get<1>(entry);
        if (slots.empty()) {
            if (allowFailure_ != RouteFailure) return RouteFailure;
            continue;
        }
        for (const WLTIOU<R>& slot : slots) {
            if (slot.exception() && allowFailure_ != IOUFailure) return IOUFailure;
            if (slot.cmdNotPresent() && allowFailure_ != CmdNotPresent) return CmdNotPresent;
            resultList_.push_back(slot);
        }
    }
    return NoFailure;
}

} // namespace WLTAggregator
