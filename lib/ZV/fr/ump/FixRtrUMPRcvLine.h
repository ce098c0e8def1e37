#pragma once
// One receiving line: the bus receiver of one topic, or the wildcard
// receiver of a topic pattern. So far what its entitlement check reads.
#include <atomic>

#include <rw/RWCString.h>

namespace kre::router::vumo {

class UMPContext;

class FixRtrUMPRcvLine {
public:
    FixRtrUMPRcvLine(const RWCString& topicPattern, bool isWildcard, UMPContext* ctx)
        : _topicPattern(topicPattern), _isWildcard(isWildcard), _ctx(ctx)
    {
    }
    FixRtrUMPRcvLine(const FixRtrUMPRcvLine&) = delete;
    FixRtrUMPRcvLine& operator=(const FixRtrUMPRcvLine&) = delete;

    // Whether this process may subscribe to the topic (or pattern); alerts
    // the answer.
    bool checkEntitlements() const;

    const RWCString& topicPattern() const noexcept { return _topicPattern; }
    bool isWildcard() const noexcept { return _isWildcard; }
    bool failedACLCheck() const noexcept { return _failedACLCheck.load(std::memory_order_relaxed); }

protected:
    const RWCString _topicPattern;
    const bool _isWildcard;
    UMPContext* const _ctx;  // not owned
    // The entitlement check refused the topic at a start; never cleared.
    std::atomic<bool> _failedACLCheck{false};
};

}
