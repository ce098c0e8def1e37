#pragma once
// Field descriptors of the market-data interface: the value type, the
// interface's field id, and two flags. The first flag marks a value the
// interface stamps itself (its receive time of the latest change) rather
// than one that comes from the feed; the second is unused here.
#include <cstdint>

#include <rtmd/Price.h>

namespace rtmd::fields {

template <class Value, std::uint32_t Id, bool Stamped, bool Second>
struct MDIField {
    using type = Value;
    static constexpr std::uint32_t id = Id;
    static constexpr bool stamped = Stamped;
    static constexpr bool second = Second;
};

struct AskPrice : MDIField<Price, 5, false, false> {
    static constexpr const char* name() noexcept { return "ap"; }
};
struct BidPrice : MDIField<Price, 3, false, false> {
    static constexpr const char* name() noexcept { return "bp"; }
};
struct ReceiveTime : MDIField<HiresTime, 13, true, false> {
    static constexpr const char* name() noexcept { return "rcvt"; }
};

} // namespace rtmd::fields
