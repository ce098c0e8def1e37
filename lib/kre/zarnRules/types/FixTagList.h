#pragma once
// Compile-time lists of FIX tags: the tags a validation reads, their union
// over a validation list, and the engine's common tags.
#include <array>
#include <cstddef>
#include <utility>

namespace kre::pool::OM {

// A compile-time ordered list of distinct FIX tags.
template <int... Tags>
struct FixTagList {
    static constexpr size_t size = sizeof...(Tags);
    static constexpr std::array<int, sizeof...(Tags)> tags{Tags...};

    // Zero-based position of a tag, -1 when it is not listed.
    static constexpr int position(int tag)
    {
        for (size_t i = 0; i < size; ++i)
            if (tags[i] == tag) return static_cast<int>(i);
        return -1;
    }
    static constexpr bool contains(int tag) { return position(tag) >= 0; }

    // The common slot of a listed tag; naming an unlisted tag does not compile.
    template <int Tag>
    static constexpr unsigned slot()
    {
        static_assert(contains(Tag), "the tag is not in the list");
        return static_cast<unsigned>(position(Tag) + 1);
    }

    // Calls f(tag) for every tag in list order.
    template <class F>
    static void forEach(F&& f)
    {
        (f(Tags), ...);
    }

    static constexpr bool distinct()
    {
        for (size_t i = 0; i < size; ++i)
            for (size_t j = i + 1; j < size; ++j)
                if (tags[i] == tags[j]) return false;
        return true;
    }
    static_assert(distinct(), "a tag list holds every tag once");
};

namespace detail {

// A followed by the tags of B that A (or an earlier tag of B) does not hold.
template <class A, class B>
struct AppendNewTags {
    struct Merged {
        std::array<int, A::size + B::size> tags{};
        size_t size = 0;
    };
    static constexpr Merged merge()
    {
        Merged m;
        for (int t : A::tags) m.tags[m.size++] = t;
        for (int t : B::tags) {
            bool held = false;
            for (size_t i = 0; i < m.size; ++i) held = held || m.tags[i] == t;
            if (!held) m.tags[m.size++] = t;
        }
        return m;
    }
    static constexpr Merged merged = merge();
    template <size_t... I>
    static auto make(std::index_sequence<I...>) -> FixTagList<merged.tags[I]...>;
    using type = decltype(make(std::make_index_sequence<merged.size>{}));
};

template <class... Lists>
struct JoinUnique {
    using type = FixTagList<>;
};
template <class First, class... Rest>
struct JoinUnique<First, Rest...> {
    using type = typename AppendNewTags<First, typename JoinUnique<Rest...>::type>::type;
};

}

template <class A, class B>
using AppendNewTags = typename detail::AppendNewTags<A, B>::type;

// The union of tag lists, each tag once, in first-seen order.
template <class... Lists>
using JoinUnique = typename detail::JoinUnique<Lists...>::type;

}
