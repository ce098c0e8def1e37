#include "RegisterCommonTags.h"

#include <ZV/fixMessage/fixBinMessage/CommonTags.h>
#include <kre/zarnRules/types/ConfigUS.h>

namespace kre::pool::OM {

namespace {

using Tags = ConfigUS::FixTags;

static_assert(Tags::size + 4 <= size_t(kre::fix::bin::CommonTags::MAX_COMMON_TAGS),
              "the engine's tags and the header tags fit the one-byte slots");

constexpr bool allIndexable()
{
    for (int t : Tags::tags)
        if (t <= 0 || t >= kre::fix::bin::CommonTags::TAG_INDEX_SIZE) return false;
    return true;
}
static_assert(allIndexable(), "every engine tag has an entry in the common-tag index");

}

bool registerEngineCommonTags()
{
    return kre::fix::bin::CommonTags::registerApplicationCommonTags(Tags::tags.data(), Tags::size);
}

bool registerCommonTags = registerEngineCommonTags();

}
