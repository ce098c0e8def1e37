#pragma once
// Kinds of worker thread.
#include <ZV/utility/core/Enum.h>

namespace kre::app::core {

struct ThreadTypeTraits {
    enum Enum { CompatibleThread = 0, NewThread = 1, LowLatencyThread = 2 };
    static void getMapping(kre::utility::EnumBase::EnumValueToStringMap& map);
};

using ThreadType = kre::utility::EnumT<ThreadTypeTraits>;

} // namespace kre::app::core
