#pragma once
// Scenarios that change the process-wide tag registry run in a child process.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace bfixtest {

// Runs a scenario that changes the process-wide registry in a child process,
// so the rest of this program keeps the default table. The scenario returns
// its failures, "" when there are none.
inline void inChild(const std::function<std::string()>& scenario)
{
    EXPECT_EXIT(
        {
            const std::string failures = scenario();
            std::fputs(failures.c_str(), stderr);
            std::fflush(stderr);
            std::_Exit(failures.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}

// Notes a failed condition in the scenario's failure text `f`.
#define REQUIRE(cond) \
    if (!(cond)) f += std::string(#cond) + " failed at line " + std::to_string(__LINE__) + "\n"
