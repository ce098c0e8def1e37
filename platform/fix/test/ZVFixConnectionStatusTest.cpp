#include <fix/ZVFixConnectionStatus.h>

#include <gtest/gtest.h>

namespace {

TEST(ZVFixConnectionStatus, CarriesTypeNameStateAndSuppression)
{
    EXPECT_EQ(ZVFixConnectionStatus("A", true, false).asString(';'), "35=US;9606=A;9604=1;9605=N;");
    EXPECT_EQ(ZVFixConnectionStatus("B", false, true).asString(';'), "35=US;9606=B;9604=0;9605=Y;");
}

} // namespace
