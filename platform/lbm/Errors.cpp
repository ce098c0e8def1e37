#include "Errors.h"

#include <lbm/lbm.h>

#include <mutex>
#include <unordered_map>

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
