// Failure injection (lbm_test.h), on the bus layer, so that every transport has it.
#include "Bus.h"
#include "Errors.h"

#include <lbm/lbm_test.h>

using namespace lbm::core;

namespace {

int refusedOnThread(const Context& ctx)
{
    return ctx.onThread() ? fail(LBM_EINVAL, "injection is refused on the context's own thread") : LBM_OK;
}

// A counted message made of the test's description.
Message* madeUp(const lbm_test_msg_t& t, const std::string& defaultTopic)
{
    auto* m = new Message;
    m->owned().source = t.source ? t.source : "injected";
    m->owned().topic = t.topic_name ? t.topic_name : defaultTopic;
    m->msg.type = t.type;
    m->msg.flags = t.flags;
    m->msg.sequence_number = t.sequence_number;
    m->msg.source = m->owned().source.c_str();
    m->msg.topic_name = m->owned().topic.c_str();
    if (t.type == LBM_MSG_UME_REGISTRATION_SUCCESS_EX && t.data && t.len >= sizeof(lbm_msg_ume_registration_ex_t)) {
        std::memcpy(&m->owned().record.registration, t.data, sizeof m->owned().record.registration);
        m->owned().store = m->owned().record.registration.store ? m->owned().record.registration.store : "";
        m->owned().record.registration.store = m->owned().store.c_str();
        m->msg.data = reinterpret_cast<const char*>(&m->owned().record.registration);
        m->msg.len = sizeof m->owned().record.registration;
    } else if (t.type == LBM_MSG_UME_REGISTRATION_COMPLETE_EX && t.data
               && t.len >= sizeof(lbm_msg_ume_registration_complete_ex_t)) {
        std::memcpy(&m->owned().record.complete, t.data, sizeof m->owned().record.complete);
        m->msg.data = reinterpret_cast<const char*>(&m->owned().record.complete);
        m->msg.len = sizeof m->owned().record.complete;
    } else {
        if (t.data) m->owned().data.assign(static_cast<const char*>(t.data), t.len);
        m->msg.data = m->owned().data.data();
        m->msg.len = m->owned().data.size();
    }
    m->owned().properties = copyProperties(t.properties);
    m->msg.properties = m->owned().properties.get();
    return m;
}

int inject(Receiver* r, const lbm_test_msg_t* msg)
{
    if (!msg) return fail(LBM_EINVAL, "no message to inject");
    if (r->wildcard() && !msg->topic_name) return fail(LBM_EINVAL, "a wildcard receiver's message needs a topic");
    if (refusedOnThread(r->context()) < 0) return LBM_FAILURE;
    Message* m = madeUp(*msg, r->topic());
    r->context().runSync([&] {
        r->dispatchInjected(*m);
        m->release();
    });
    return LBM_OK;
}

}

extern "C" {

int lbm_test_fail_next(const char* function, int count, int errnum, const char* errmsg)
{
    if (!function || !*function) return fail(LBM_EINVAL, "no function named");
    setFailureRule(function, count, errnum, errmsg ? errmsg : "");
    return LBM_OK;
}

void lbm_test_fail_clear(void) { clearFailureRules(); }

int lbm_test_src_event(lbm_src_t* src, int event, const void* ed)
{
    if (!src) return fail(LBM_EINVAL, "no source");
    Source* s = Source::of(src);
    if (refusedOnThread(s->context()) < 0) return LBM_FAILURE;
    s->context().runSync([&] { s->event(event, const_cast<void*>(ed)); });
    return LBM_OK;
}

int lbm_test_rcv_msg(lbm_rcv_t* rcv, const lbm_test_msg_t* msg)
{
    return rcv ? inject(Receiver::of(rcv), msg) : fail(LBM_EINVAL, "no receiver");
}

int lbm_test_wildcard_rcv_msg(lbm_wildcard_rcv_t* wrcv, const lbm_test_msg_t* msg)
{
    return wrcv ? inject(Receiver::of(wrcv), msg) : fail(LBM_EINVAL, "no wildcard receiver");
}

int lbm_test_set_stability_delay(lbm_src_t* src, lbm_ulong_t usec)
{
    // The one value that means "no delay of its own" is not a delay.
    if (usec == Source::NoDelay) usec = Source::NoDelay - 1;
    if (src)
        Source::of(src)->setDelay(usec);
    else
        Source::setDefaultDelay(usec);
    return LBM_OK;
}

int lbm_test_set_inflight(lbm_src_t* src, int inflight)
{
    if (!src) return fail(LBM_EINVAL, "no source");
    Source::of(src)->setInflight(inflight);
    return LBM_OK;
}

int lbm_test_store_down(const char* store)
{
    if (!store || !*store) return fail(LBM_EINVAL, "no store named");
    setStoreDown(store, true);
    for (auto& s : Source::live()) s->storeDown(store);
    return LBM_OK;
}

int lbm_test_store_up(const char* store)
{
    if (!store || !*store) return fail(LBM_EINVAL, "no store named");
    setStoreDown(store, false);
    for (auto& s : Source::live()) s->storeUp(store);
    return LBM_OK;
}

void lbm_test_call_log(int on) { setCallLog(on != 0); }

size_t lbm_test_calls(lbm_test_call_t* calls, size_t max) { return copyCalls(calls, max); }

size_t lbm_test_live_msgs(void) { return lbm::core::Message::live.load(std::memory_order_relaxed); }

int lbm_test_force_reclaim(lbm_src_t* src, lbm_uint_t seq)
{
    if (!src) return fail(LBM_EINVAL, "no source");
    Source* s = Source::of(src);
    if (refusedOnThread(s->context()) < 0) return LBM_FAILURE;
    s->context().runSync([&] { s->forceReclaim(seq); });
    return LBM_OK;
}

}
