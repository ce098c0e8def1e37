#include "Errors.h"

#include <lbm/lbm.h>
#include <lbm/lbm_test.h>

#include <mutex>
#include <unordered_map>
#include <vector>

namespace lbm::core {

namespace {

struct ThreadError {
    int errnum = 0;
    std::string text;
};
thread_local ThreadError t_error;

struct Rule {
    int count;
    int errnum;
    std::string text;
};

// Armed rules; the entry points read the count alone until one is armed.
std::atomic<int> g_ruleCount{0};
std::mutex g_rulesMutex;
std::unordered_map<std::string, Rule>& rules()
{
    static std::unordered_map<std::string, Rule> r;
    return r;
}

bool consume(std::unordered_map<std::string, Rule>& map, const std::string& name)
{
    auto it = map.find(name);
    if (it == map.end()) return false;
    Rule rule = it->second;
    if (--it->second.count <= 0) {
        map.erase(it);
        g_ruleCount.fetch_sub(1, std::memory_order_relaxed);
    }
    fail(rule.errnum, rule.text);
    return true;
}

}

int fail(int errnum, const std::string& text)
{
    t_error.errnum = errnum;
    t_error.text = text;
    return LBM_FAILURE;
}

int lastErrnum() noexcept { return t_error.errnum; }
const char* lastErrmsg() noexcept { return t_error.text.c_str(); }

bool injectedFailure(const char* function)
{
    if (g_ruleCount.load(std::memory_order_relaxed) == 0) return false;
    std::lock_guard<std::mutex> lock(g_rulesMutex);
    return consume(rules(), function) || consume(rules(), "*");
}

void setFailureRule(const std::string& function, int count, int errnum, const std::string& text)
{
    std::lock_guard<std::mutex> lock(g_rulesMutex);
    auto& map = rules();
    const bool had = map.erase(function) > 0;
    if (had) g_ruleCount.fetch_sub(1, std::memory_order_relaxed);
    if (count <= 0) return;
    map.emplace(function, Rule{count, errnum, text});
    g_ruleCount.fetch_add(1, std::memory_order_relaxed);
}

void clearFailureRules()
{
    std::lock_guard<std::mutex> lock(g_rulesMutex);
    rules().clear();
    g_ruleCount.store(0, std::memory_order_relaxed);
}

}

// ---- The call log of the sends --------------------------------------------------------

namespace lbm::core {

std::atomic<bool> g_callLogOn{false};

namespace {

std::mutex g_callsMutex;
std::vector<lbm_test_call_t>& calls()
{
    static std::vector<lbm_test_call_t> c;
    return c;
}

}

void logCall(const char* function, void* src, size_t len, int flags, int infoFlags, void* clientd)
{
    std::lock_guard<std::mutex> lock(g_callsMutex);
    if (!g_callLogOn.load(std::memory_order_relaxed)) return;
    calls().push_back({function, static_cast<lbm_src_t*>(src), len, flags, infoFlags, clientd});
}

void setCallLog(bool on)
{
    std::lock_guard<std::mutex> lock(g_callsMutex);
    if (on) calls().clear();
    g_callLogOn.store(on, std::memory_order_relaxed);
}

size_t copyCalls(void* out, size_t max)
{
    std::lock_guard<std::mutex> lock(g_callsMutex);
    const auto& c = calls();
    auto* dst = static_cast<lbm_test_call_t*>(out);
    for (size_t i = 0; i < c.size() && i < max; ++i) dst[i] = c[i];
    return c.size();
}

}
