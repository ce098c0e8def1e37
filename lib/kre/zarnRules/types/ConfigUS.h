#pragma once
// The engine's configuration type. FixTags is the list of FIX tags that the
// engine reads and writes through the typed tag proxy; they are registered as
// common tags in list order at start-up, so the tag at list position p sits
// in common slot p + 1 of every message.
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

}

template <class A, class B>
using AppendNewTags = typename detail::AppendNewTags<A, B>::type;

// The engine's own tags, first part: order and execution-report fields.
using EngineTagsPart1 = FixTagList<6, 11, 14, 102, 434, 17, 378, 20, 150, 22, 29, 30, 31, 32, 151, 35, 103, 39, 37,
                                   38, 41, 47, 48, 54, 58, 59, 60>;

// The engine's own tags, second part: its user-defined fields.
using EngineTagsPart2 = FixTagList<11914, 10237, 10705, 12599, 12600, 10009, 7277, 7284, 10827, 7276, 7320, 10010,
                                   11090, 11091, 7339, 7338, 76, 7433, 7201, 10904, 10901, 10903, 7509, 7523, 7521,
                                   10492, 273, 12461, 7319, 10484, 11129, 7565, 10070, 10914, 10916, 7261, 7202,
                                   10346, 12475, 10197, 10600, 10641>;

// The tags the order validations read beyond the engine's own, in the
// validations' order.
using ValidationFixTags = FixTagList<7203, 1688, 40, 44, 15030, 18, 7558, 11981, 81, 10724, 10725, 7536, 11973,
                                     10321, 13108, 110, 10302, 10729, 10095, 10407>;

// The engine's tags followed by those of the validations it lacks.
template <class Validations>
using FixTagsT = AppendNewTags<AppendNewTags<EngineTagsPart1, EngineTagsPart2>, Validations>;

struct ConfigUS {
    using FixTags = FixTagsT<ValidationFixTags>;
};

static_assert(EngineTagsPart1::size == 27 && EngineTagsPart2::size == 42);
static_assert(ConfigUS::FixTags::size == 89);
static_assert(ConfigUS::FixTags::tags[0] == 6 && ConfigUS::FixTags::tags[88] == 10407);

}
