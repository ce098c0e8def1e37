#pragma once
// The calling thread's last error, and the failure rules of the tests'
// lbm_test_fail_next, which every entry point consults first.
#include <atomic>
#include <cstddef>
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

// The tests' call log of the sends (lbm_test_call_log): one relaxed load
// while it is off.
extern std::atomic<bool> g_callLogOn;
void logCall(const char* function, void* src, size_t len, int flags, int infoFlags, void* clientd);
void setCallLog(bool on);
// Copies up to max records (lbm_test_call_t) and returns how many there are.
size_t copyCalls(void* calls, size_t max);
inline void noteCall(const char* function, void* src, size_t len, int flags, int infoFlags = 0,
                     void* clientd = nullptr)
{
    if (g_callLogOn.load(std::memory_order_relaxed)) logCall(function, src, len, flags, infoFlags, clientd);
}

}

// First statement of every entry point that can fail: one relaxed load when
// no rule is armed.
#define LBM_FAILPOINT()                                     \
    do {                                                    \
        if (::lbm::core::injectedFailure(__func__)) return -1; \
    } while (0)
