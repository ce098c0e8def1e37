#include <app/base/NanoTimerBase.h>

#include <gtest/gtest.h>

namespace {

using kre::utility::NanoTimerBase;

TEST(NanoTimerBase, KnowsTheCounterRateInMegahertzOnceLoaded)
{
    // Measured at load; a rate no x86 counter has would mean a bad reading.
    EXPECT_GE(NanoTimerBase::CpuFreqMhz, 100u);
    EXPECT_LE(NanoTimerBase::CpuFreqMhz, 10000u);
}

}
