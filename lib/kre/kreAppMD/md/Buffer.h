#pragma once
// The per-row store of one market-data subscription: one value per field
// of a compile-time field list (duplicates dropped, list order kept),
// followed by the subscription's details. The interface writes into the
// values' addresses when the buffer is snapped, so a subscribed buffer
// stays where it is for the life of its subscription.
#include <cstdint>
#include <type_traits>

#include <rtmd/Fields.h>
#include <rw/RWCString.h>

namespace kre::md {

template <class... Fields>
struct FieldList {};

// The fields the engine reads: ask price, bid price, receive time.
using MDFields = FieldList<rtmd::fields::AskPrice, rtmd::fields::BidPrice, rtmd::fields::ReceiveTime>;

namespace detail {

template <class Kept, class... Rest>
struct Unique;
template <class... Kept>
struct Unique<FieldList<Kept...>> {
    using type = FieldList<Kept...>;
};
template <class... Kept, class F, class... Rest>
struct Unique<FieldList<Kept...>, F, Rest...> {
    using type = std::conditional_t<(std::is_same_v<F, Kept> || ...), typename Unique<FieldList<Kept...>, Rest...>::type,
                                    typename Unique<FieldList<Kept..., F>, Rest...>::type>;
};

// The values in list order, the first field's first.
template <class... Fields>
struct Values {
    template <class Fn>
    void forEach(Fn&) {}
};
template <class F, class... Rest>
struct Values<F, Rest...> {
    typename F::type value{};
    Values<Rest...> rest;

    template <class G>
    typename G::type& get() noexcept
    {
        if constexpr (std::is_same_v<G, F>)
            return value;
        else
            return rest.template get<G>();
    }
    template <class Fn>
    void forEach(Fn& fn)
    {
        fn(F{}, value);
        rest.forEach(fn);
    }
};

template <class List>
struct ValuesOf;
template <class... Fields>
struct ValuesOf<FieldList<Fields...>> {
    using type = Values<Fields...>;
};

} // namespace detail

template <class List>
class Buffer;

template <class... Listed>
class Buffer<FieldList<Listed...>> {
public:
    using Fields = typename detail::Unique<FieldList<>, Listed...>::type;

    class SubscriptionDetails {
    public:
        const RWCString& mdExch() const noexcept { return _mdExch; }
        const RWCString& mdTick() const noexcept { return _mdTick; }
        std::uint64_t handle() const noexcept { return _handle; }
        void setMdExch(const RWCString& mdExch) { _mdExch = mdExch; }
        void setMdTick(const RWCString& mdTick) { _mdTick = mdTick; }
        void setHandle(std::uint64_t handle) noexcept { _handle = handle; }
        void reset()
        {
            _mdExch = RWCString();
            _mdTick = RWCString();
            _handle = 0;
        }
        // Ticker "." exchange.
        RWCString symbol() const
        {
            RWCString s(_mdTick);
            s += ".";
            s += _mdExch;
            return s;
        }

    private:
        RWCString _mdExch;
        RWCString _mdTick;
        std::uint64_t _handle = 0; // 0: not subscribed
    };

    Buffer() = default;
    // Its values' addresses are tied to a subscription.
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    template <class Field>
    const typename Field::type& get() const noexcept
    {
        return const_cast<Buffer*>(this)->template get<Field>();
    }
    template <class Field>
    typename Field::type& get() noexcept
    {
        static_assert((std::is_same_v<Field, Listed> || ...), "the field is not in the buffer's list");
        return _values.template get<Field>();
    }

    // Calls fn(Field{}, value) for each field in list order.
    template <class Fn>
    void forEachField(Fn& fn)
    {
        _values.forEach(fn);
    }

    // Refreshes the values through the market-data manager (Manager.h).
    bool snap();

private:
    typename detail::ValuesOf<Fields>::type _values;

public:
    SubscriptionDetails subscriptionDetails;
};

} // namespace kre::md
