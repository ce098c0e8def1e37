#pragma once
// The router's log modes registered with a manager of the test's own, all
// off: they follow the application's modes by name, as the router appends
// them.
#include <fixrtr/base/ZuvEvozorLogModeTraits.h>
#include <kre/kreApp/core/LogModeMgr.h>

#include <gtest/gtest.h>

namespace kre::router::vumo::test {

inline void registerRouterLogModes(kre::app::core::LogModeMgr& modes)
{
    using kre::app::core::LogMode;
    kre::utility::EnumBase::EnumValueToStringMap names;
    ZuvEvozorLogModeTraits::getMapping(names);
    for (int id = ZuvEvozorLogModeTraits::First; id <= ZuvEvozorLogModeTraits::Last; ++id) {
        if (kre::utility::EnumBase::lookupEnumValue(names[id], LogMode::enumType()) < 0) {
            ASSERT_EQ(kre::utility::EnumBase::extendEnumType(LogMode::enumType(), names[id]), id);
        }
        modes.registerLogMode(LogMode(id), false);
    }
}

} // namespace kre::router::vumo::test
