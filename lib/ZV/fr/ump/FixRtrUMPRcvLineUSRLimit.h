#pragma once
// Requests for statuses (USR) of a receiving line, answered at most once per
// topic and second: a request within a second of the topic's last answer is
// logged at Debug and answered, together with any others of that second,
// when the second ends, so a client that starts just after another still
// hears the statuses. The deferred answer runs on a timer of the line's bus
// context.
//
// On the context thread only: requests come from the receive callback and
// the timers run there. The limit must die before the bus context does, on
// that thread or while no timer of it can run.
#include <chrono>
#include <functional>
#include <string>
#include <unordered_map>

#include <lbm/lbm.h>
#include <rw/RWCString.h>

namespace kre::router::vumo {

class FixRtrUMPRcvLineUSRLimit {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using Answer = std::function<void(const RWCString& topic)>;
    static constexpr std::chrono::seconds Window{1};

    FixRtrUMPRcvLineUSRLimit() = default;
    // Cancels the answers still deferred.
    ~FixRtrUMPRcvLineUSRLimit();
    FixRtrUMPRcvLineUSRLimit(const FixRtrUMPRcvLineUSRLimit&) = delete;
    FixRtrUMPRcvLineUSRLimit& operator=(const FixRtrUMPRcvLineUSRLimit&) = delete;

    // Runs `answer` for the topic now, or defers it to the end of the second
    // on a timer of `ctx`. Without a context, or when the bus refuses the
    // timer, the answer runs now (a Warning says so): a missed answer would
    // leave a client without statuses. True when it ran now.
    bool request(const RWCString& topic, lbm_context_t* ctx, const Answer& answer);

    // Tests set the time; an empty clock is the steady clock.
    void setClock(const Clock& clock) { _clock = clock; }
    // Whether an answer of the topic is deferred.
    bool deferred(const RWCString& topic) const;

private:
    struct Deferred;
    struct TopicState {
        std::chrono::steady_clock::time_point lastAnswer;
        Deferred* deferred = nullptr;  // owned while its timer is pending
        int timerId = -1;
    };

    static int onTimer(lbm_context_t* ctx, const void* clientd);
    std::chrono::steady_clock::time_point now() const;

    Clock _clock;
    lbm_context_t* _ctx = nullptr;  // the context of the pending timers
    std::unordered_map<std::string, TopicState> _topics;
};

} // namespace kre::router::vumo
