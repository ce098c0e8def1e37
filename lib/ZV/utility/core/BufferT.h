#pragma once
// A record of one typed value per attribute type. Each attribute type names
// its value type as `type` and reads its value from a source with a static
// get(source, value); the record is filled from a source by applying every
// attribute's get, in list order.
#include <cstddef>
#include <tuple>
#include <type_traits>

namespace kre::utility {

template <class... Attributes>
class BufferT {
    template <class A, std::size_t I, class... Rest>
    struct IndexOf;
    template <class A, std::size_t I, class First, class... Rest>
    struct IndexOf<A, I, First, Rest...>
        : std::conditional_t<std::is_same_v<A, First>, std::integral_constant<std::size_t, I>,
                             IndexOf<A, I + 1, Rest...>> {
    };

    template <class A>
    static constexpr bool listedOnce = (std::size_t{std::is_same_v<A, Attributes>} + ... + 0) == 1;
    static_assert((listedOnce<Attributes> && ...), "an attribute type may be listed once only");

public:
    using Values = std::tuple<typename Attributes::type...>;
    static constexpr std::size_t size = sizeof...(Attributes);

    template <class A>
    static constexpr std::size_t indexOf = IndexOf<A, 0, Attributes...>::value;

    // Every value value-initialised: 0, false, empty.
    BufferT() : _values() {}

    template <class A>
    typename A::type& get() noexcept
    {
        return std::get<indexOf<A>>(_values);
    }
    template <class A>
    const typename A::type& get() const noexcept
    {
        return std::get<indexOf<A>>(_values);
    }
    // By position in the list.
    template <std::size_t I>
    auto& at() noexcept
    {
        return std::get<I>(_values);
    }
    template <std::size_t I>
    const auto& at() const noexcept
    {
        return std::get<I>(_values);
    }

    // Calls f.template operator()<A>() for every attribute type A, in list order.
    template <class F>
    static void forEachAttribute(F&& f)
    {
        (f.template operator()<Attributes>(), ...);
    }

    // Fills a buffer from a source: A::get(source, value of A) for every A.
    template <class Source>
    class Initializer {
    public:
        explicit Initializer(const Source& source) : _source(source) {}
        void operator()(BufferT& buffer) const { (Attributes::get(_source, buffer.template get<Attributes>()), ...); }

    private:
        const Source& _source;
    };

    template <class Source>
    void initialize(const Source& source)
    {
        Initializer<Source>{source}(*this);
    }

    bool operator==(const BufferT& other) const = default;

private:
    Values _values;
};

} // namespace kre::utility
