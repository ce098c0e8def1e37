#pragma once
// The calling thread's last error, and the failure rules of the tests'
// lbm_test_fail_next, which every entry point consults first.
#include <atomic>
#include <string>

namespace lbm::core {

// Records the error for the calling thread; returns LBM_FAILURE.
int fail(int errnum, const std::string& text);

int lastErrnum() noexcept;
const char* lastErrmsg() noexcept;

// True when a rule makes this call of the named function fail; the rule's
// error is then recorded for the calling thread.
bool injectedFailure(const char* function);

void setFailureRule(const std::string& function, int count, int errnum, const std::string& text);
void clearFailureRules();

}

// First statement of every entry point that can fail: one relaxed load when
// no rule is armed.
#define LBM_FAILPOINT()                                     \
    do {                                                    \
        if (::lbm::core::injectedFailure(__func__)) return -1; \
    } while (0)
