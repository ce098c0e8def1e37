#pragma once
// The engine's configuration type. FixTags is the list of FIX tags that the
// engine reads and writes through the typed tag proxy; they are registered as
// common tags in list order at start-up, so the tag at list position p sits
// in common slot p + 1 of every message.
#include <ZV/fixMessage/fixBinMessage/TagValueGroupProxy.h>
#include <kre/zarnRules/types/FixTagList.h>
#include <kre/zarnRules/validations/ValidationsUSTable.h>

namespace kre::pool::OM {

// The engine's own tags, first part: order and execution-report fields.
using EngineTagsPart1 = FixTagList<6, 11, 14, 102, 434, 17, 378, 20, 150, 22, 29, 30, 31, 32, 151, 35, 103, 39, 37,
                                   38, 41, 47, 48, 54, 58, 59, 60>;

// The engine's own tags, second part: its user-defined fields.
using EngineTagsPart2 = FixTagList<11914, 10237, 10705, 12599, 12600, 10009, 7277, 7284, 10827, 7276, 7320, 10010,
                                   11090, 11091, 7339, 7338, 76, 7433, 7201, 10904, 10901, 10903, 7509, 7523, 7521,
                                   10492, 273, 12461, 7319, 10484, 11129, 7565, 10070, 10914, 10916, 7261, 7202,
                                   10346, 12475, 10197, 10600, 10641>;

// The engine's tags, followed by those that the validation list reads and
// the engine's own tags lack.
template <class Validations>
struct FixTagsT {
    using EngineTags = AppendNewTags<EngineTagsPart1, EngineTagsPart2>;
    using type = AppendNewTags<EngineTags, typename Validations::FixTags>;
};

struct ConfigUS {
    // The one validation list of the system: the table's pool column.
    using ValidationsT = kre::pool::OM::ValidationsT<ValidationsFilter<ValidationsUSTable::IndexPool>::type>;
    using FixTags = typename FixTagsT<ValidationsT>::type;
};

// Typed access to an order's FIX fields through their common slots.
using TagAccess = kre::fix::bin::TagValueGroupProxy<ConfigUS::FixTags>;

static_assert(EngineTagsPart1::size == 27 && EngineTagsPart2::size == 42);
static_assert(FixTagsT<ConfigUS::ValidationsT>::EngineTags::size == 69);
static_assert(ConfigUS::FixTags::size == 89);
static_assert(ConfigUS::FixTags::tags[0] == 6 && ConfigUS::FixTags::tags[69] == 7203 &&
              ConfigUS::FixTags::tags[88] == 10407);

}
