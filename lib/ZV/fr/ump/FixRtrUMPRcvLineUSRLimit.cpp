#include <ZV/fr/ump/FixRtrUMPRcvLineUSRLimit.h>

#include <exception>

#include <ZV/fr/ump/FixRtrUMPUtil.h>
#include <toolkit/QVLog.h>

namespace kre::router::vumo {

struct FixRtrUMPRcvLineUSRLimit::Deferred {
    FixRtrUMPRcvLineUSRLimit* owner;
    RWCString topic;
    Answer answer;
};

FixRtrUMPRcvLineUSRLimit::~FixRtrUMPRcvLineUSRLimit()
{
    for (auto& [topic, state] : _topics) {
        if (state.deferred == nullptr) continue;
        lbm_cancel_timer(_ctx, state.timerId, nullptr);
        delete state.deferred;
    }
}

std::chrono::steady_clock::time_point FixRtrUMPRcvLineUSRLimit::now() const
{
    return _clock ? _clock() : std::chrono::steady_clock::now();
}

bool FixRtrUMPRcvLineUSRLimit::deferred(const RWCString& topic) const
{
    auto it = _topics.find(topic.std());
    return it != _topics.end() && it->second.deferred != nullptr;
}

bool FixRtrUMPRcvLineUSRLimit::request(const RWCString& topic, lbm_context_t* ctx, const Answer& answer)
{
    const auto at = now();
    auto [it, first] = _topics.try_emplace(topic.std());
    TopicState& state = it->second;
    if (first || at - state.lastAnswer >= Window) {
        // A deferred answer is due by now; this one serves its requests too.
        if (state.deferred == nullptr) {
            state.lastAnswer = at;
            answer(topic);
            return true;
        }
    }
    if (state.deferred != nullptr) {
        QV_LOG(QVLog::Debug) << "LBM_RCV : " << "USR for topic " << topic
                             << " joins the answer due at the end of the second" << QVLog::send;
        return false;
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(state.lastAnswer + Window - at);
    auto* deferred = new Deferred{this, topic, answer};
    const int id = ctx == nullptr ? LBM_FAILURE
                                  : lbm_schedule_timer(ctx, &FixRtrUMPRcvLineUSRLimit::onTimer, deferred, nullptr,
                                                       static_cast<lbm_ulong_t>(wait.count() < 0 ? 0 : wait.count()));
    if (id < 0) {
        delete deferred;
        if (ctx != nullptr) FixRtrUMPUtil::checkReturn(id, __LINE__, __FILE__, topic.data());
        QV_LOG(QVLog::Warning) << "LBM_RCV : " << "USR for topic " << topic
                               << " cannot wait for the end of the second; answered now" << QVLog::send;
        state.lastAnswer = at;
        answer(topic);
        return true;
    }
    QV_LOG(QVLog::Debug) << "LBM_RCV : " << "USR for topic " << topic
                         << " within a second of the last answer; answered at the end of the second" << QVLog::send;
    _ctx = ctx;
    state.deferred = deferred;
    state.timerId = id;
    return false;
}

int FixRtrUMPRcvLineUSRLimit::onTimer(lbm_context_t*, const void* clientd)
{
    auto* deferred = static_cast<Deferred*>(const_cast<void*>(clientd));
    FixRtrUMPRcvLineUSRLimit* self = deferred->owner;
    TopicState& state = self->_topics[deferred->topic.std()];
    state.deferred = nullptr;
    state.timerId = -1;
    state.lastAnswer = self->now();
    try {
        deferred->answer(deferred->topic);
    } catch (const std::exception& e) {
        QV_LOG(QVLog::Error) << "LBM_RCV : " << "USR answer for topic " << deferred->topic << " failed: " << e.what()
                             << QVLog::send;
    } catch (...) {
        QV_LOG(QVLog::Error) << "LBM_RCV : " << "USR answer for topic " << deferred->topic
                             << " failed: unknown exception" << QVLog::send;
    }
    delete deferred;
    return 0;
}

} // namespace kre::router::vumo
