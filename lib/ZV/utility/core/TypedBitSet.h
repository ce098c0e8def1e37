#pragma once
// A bit set addressed by types: the type at list position p owns bit p, so a
// set reads set<Level>() instead of a mask constant. Positions without a
// meaning hold detail::no_bit. The storage is the smallest unsigned word that
// holds every position (16 positions: an unsigned 16-bit word).
//
// to_string() names the set bits by the short names of their types (the
// part of the qualified name after the last ':'), in bit order, separated by
// single blanks; the empty set is the empty text. The name tables of a list
// are filled on the first rendering and only read afterwards.
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <type_traits>
#include <typeinfo>

namespace kre::utility::bitset {

namespace detail {

// Filler of a position that names nothing.
struct no_bit {};

// The qualified name of a type as the compiler's run-time type name gives
// it; the empty text for no_bit.
std::string qualifiedName(const std::type_info& type);

template <class T>
struct qualifiedNameOf {
    static std::string value()
    {
        if constexpr (std::is_same_v<T, no_bit>)
            return std::string();
        else
            return qualifiedName(typeid(T));
    }
};

// The text after the last ':' of a name; the whole name without one.
std::string stripQualification(const std::string& name);

template <class T>
struct unqualifiedName {
    static std::string value() { return stripQualification(qualifiedNameOf<T>::value()); }
};

template <size_t N>
using storage_t = std::conditional_t<
    N <= 8, uint8_t, std::conditional_t<N <= 16, uint16_t, std::conditional_t<N <= 32, uint32_t, uint64_t>>>;

// Position of T in the list; the size of the list when absent.
template <class T, class... List>
struct position;
template <class T>
struct position<T> : std::integral_constant<size_t, 0> {};
template <class T, class... Rest>
struct position<T, T, Rest...> : std::integral_constant<size_t, 0> {};
template <class T, class Head, class... Rest>
struct position<T, Head, Rest...> : std::integral_constant<size_t, 1 + position<T, Rest...>::value> {};

// The name tables of one list: position to qualified and to short name.
template <class... List>
struct bit_names {
    static inline std::map<size_t, std::string> _qualifiedMap;
    static inline std::map<size_t, std::string> _strippedMap;

    // Fills both tables from position P on.
    template <size_t P>
    static bool init()
    {
        size_t p = 0;
        ((p >= P ? (_qualifiedMap[p] = qualifiedNameOf<List>::value(),
                    _strippedMap[p] = unqualifiedName<List>::value(), ++p)
                 : ++p),
         ...);
        return true;
    }
};

template <class... List>
struct stringize {
    using Names = bit_names<List...>;

    // Stripped: the short names, else the qualified ones.
    template <bool Stripped, class Word>
    static std::string asStr(Word bits)
    {
        static std::once_flag filled;
        std::call_once(filled, [] { Names::template init<0>(); });
        const std::map<size_t, std::string>& names = Stripped ? Names::_strippedMap : Names::_qualifiedMap;
        std::string text;
        using Wide = unsigned long long;
        for (size_t p = 0; p < sizeof...(List) && (static_cast<Wide>(bits) >> p) != 0; ++p) {
            // A set filler bit has no name and adds no blank.
            if (((static_cast<Wide>(bits) >> p) & 1u) == 0 || names.at(p).empty()) continue;
            if (!text.empty()) text += ' ';
            text += names.at(p);
        }
        return text;
    }
};

} // namespace detail

template <class... List>
class bits {
public:
    using word_type = detail::storage_t<sizeof...(List)>;
    using names = detail::stringize<List...>;
    using name_tables = detail::bit_names<List...>;
    static_assert(sizeof...(List) > 0 && sizeof...(List) <= 64, "a typed bit set has 1 to 64 positions");

    // The bit of a listed type; no_bit owns none.
    template <class T>
    static constexpr word_type bit() noexcept
    {
        static_assert(!std::is_same_v<T, detail::no_bit>, "no_bit names no bit");
        constexpr size_t p = detail::position<T, List...>::value;
        static_assert(p < sizeof...(List), "the type is not in the list");
        return static_cast<word_type>(word_type{1} << p);
    }

    template <class T>
    bits& set() noexcept
    {
        _bits = static_cast<word_type>(_bits | bit<T>());
        return *this;
    }
    template <class T>
    bits& reset() noexcept
    {
        _bits = static_cast<word_type>(_bits & ~bit<T>());
        return *this;
    }
    bits& reset() noexcept
    {
        _bits = 0;
        return *this;
    }
    template <class T>
    bits& flip() noexcept
    {
        _bits = static_cast<word_type>(_bits ^ bit<T>());
        return *this;
    }
    // Every position, no_bit ones included.
    bits& flip() noexcept
    {
        _bits = static_cast<word_type>(~_bits);
        return *this;
    }
    template <class T>
    bool get() const noexcept
    {
        return (_bits & bit<T>()) != 0;
    }
    // Sets every bit of the mask.
    bits& set_mask(word_type mask) noexcept
    {
        _bits = static_cast<word_type>(_bits | mask);
        return *this;
    }

    bool any() const noexcept { return _bits != 0; }
    bool none() const noexcept { return _bits == 0; }
    size_t count() const noexcept
    {
        return static_cast<size_t>(__builtin_popcountll(static_cast<unsigned long long>(_bits)));
    }
    static constexpr size_t size() noexcept { return sizeof...(List); }
    unsigned long to_ulong() const noexcept { return _bits; }
    word_type bits_value() const noexcept { return _bits; }
    std::string to_string() const { return detail::stringize<List...>::template asStr<true>(_bits); }

    friend bool operator==(const bits& a, const bits& b) noexcept { return a._bits == b._bits; }

    word_type _bits = 0;
};

} // namespace kre::utility::bitset
