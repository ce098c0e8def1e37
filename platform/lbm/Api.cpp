// The C entry points: argument checks, the tests' failure rules, then the
// bus layer.
#include "Bus.h"
#include "Errors.h"

#include <lbm/lbm.h>

#include <stdexcept>

using namespace lbm::core;

namespace {

Context* ctxOf(lbm_context_t* h) { return reinterpret_cast<Context*>(h); }
TopicObject* topicOf(lbm_topic_t* h) { return reinterpret_cast<TopicObject*>(h); }

int invalid(const char* what) { return fail(LBM_EINVAL, what); }

int noQueue(lbm_event_queue_t* evq)
{
    return evq ? invalid("event queues are not supported") : LBM_OK;
}

template <class Attr>
int createAttr(Attr** attrp)
{
    if (!attrp) return invalid("no place for the attributes");
    *attrp = new Attr;
    return LBM_OK;
}

template <class Attr>
int deleteAttr(Attr* attr)
{
    if (!attr) return invalid("no attributes");
    delete attr;
    return LBM_OK;
}

template <class Attr>
int strSetopt(Attr* attr, const char* name, const char* value)
{
    return attr ? attr->setText(name, value) : invalid("no attributes");
}

template <class Attr>
int setopt(Attr* attr, const char* name, void* value, size_t len)
{
    return attr ? attr->setBinary(name, value, len) : invalid("no attributes");
}

int topicObject(lbm_topic_t** topicp, lbm_context_t* ctx, const char* topic, const OptionSet& options, bool source)
{
    if (!topicp || !ctx) return invalid("no place for the topic, or no context");
    if (!topic || !*topic) return invalid("empty topic name");
    *topicp = reinterpret_cast<lbm_topic_t*>(ctxOf(ctx)->addTopic(topic, options, source));
    return LBM_OK;
}

}

extern "C" {

int lbm_errnum(void) { return lastErrnum(); }
const char* lbm_errmsg(void) { return lastErrmsg(); }

// ---- Attributes -------------------------------------------------------------

int lbm_context_attr_create(lbm_context_attr_t** attrp)
{
    LBM_FAILPOINT();
    return createAttr(attrp);
}
int lbm_context_attr_delete(lbm_context_attr_t* attr)
{
    LBM_FAILPOINT();
    return deleteAttr(attr);
}
int lbm_context_attr_str_setopt(lbm_context_attr_t* attr, const char* name, const char* value)
{
    LBM_FAILPOINT();
    return strSetopt(attr, name, value);
}

int lbm_src_topic_attr_create(lbm_src_topic_attr_t** attrp)
{
    LBM_FAILPOINT();
    return createAttr(attrp);
}
int lbm_src_topic_attr_delete(lbm_src_topic_attr_t* attr)
{
    LBM_FAILPOINT();
    return deleteAttr(attr);
}
int lbm_src_topic_attr_str_setopt(lbm_src_topic_attr_t* attr, const char* name, const char* value)
{
    LBM_FAILPOINT();
    return strSetopt(attr, name, value);
}
int lbm_src_topic_attr_setopt(lbm_src_topic_attr_t* attr, const char* name, void* value, size_t len)
{
    LBM_FAILPOINT();
    return setopt(attr, name, value, len);
}

int lbm_rcv_topic_attr_create(lbm_rcv_topic_attr_t** attrp)
{
    LBM_FAILPOINT();
    return createAttr(attrp);
}
int lbm_rcv_topic_attr_delete(lbm_rcv_topic_attr_t* attr)
{
    LBM_FAILPOINT();
    return deleteAttr(attr);
}
int lbm_rcv_topic_attr_str_setopt(lbm_rcv_topic_attr_t* attr, const char* name, const char* value)
{
    LBM_FAILPOINT();
    return strSetopt(attr, name, value);
}
int lbm_rcv_topic_attr_setopt(lbm_rcv_topic_attr_t* attr, const char* name, void* value, size_t len)
{
    LBM_FAILPOINT();
    return setopt(attr, name, value, len);
}

int lbm_wildcard_rcv_attr_create(lbm_wildcard_rcv_attr_t** attrp)
{
    LBM_FAILPOINT();
    return createAttr(attrp);
}
int lbm_wildcard_rcv_attr_delete(lbm_wildcard_rcv_attr_t* attr)
{
    LBM_FAILPOINT();
    return deleteAttr(attr);
}
int lbm_wildcard_rcv_attr_str_setopt(lbm_wildcard_rcv_attr_t* attr, const char* name, const char* value)
{
    LBM_FAILPOINT();
    return strSetopt(attr, name, value);
}
int lbm_wildcard_rcv_attr_setopt(lbm_wildcard_rcv_attr_t* attr, const char* name, void* value, size_t len)
{
    LBM_FAILPOINT();
    return setopt(attr, name, value, len);
}

int lbm_src_topic_attr_option_size(void) { return OptionSet::optionSize(SourceScope); }
int lbm_rcv_topic_attr_option_size(void) { return OptionSet::optionSize(ReceiverScope); }
int lbm_wildcard_rcv_attr_option_size(void) { return OptionSet::optionSize(WildcardScope); }

int lbm_src_topic_dump(lbm_src_t* src, int* size, lbm_config_option_t* opts)
{
    LBM_FAILPOINT();
    return src ? Source::of(src)->options().dump(size, opts) : invalid("no source");
}
int lbm_rcv_topic_dump(lbm_rcv_t* rcv, int* size, lbm_config_option_t* opts)
{
    LBM_FAILPOINT();
    return rcv ? Receiver::of(rcv)->options().dump(size, opts) : invalid("no receiver");
}
int lbm_wildcard_rcv_dump(lbm_wildcard_rcv_t* wrcv, int* size, lbm_config_option_t* opts)
{
    LBM_FAILPOINT();
    return wrcv ? Receiver::of(wrcv)->wildcardOptions().dump(size, opts) : invalid("no wildcard receiver");
}

// ---- Contexts and timers ----------------------------------------------------

int lbm_context_create(lbm_context_t** ctxp, const lbm_context_attr_t* attr)
{
    LBM_FAILPOINT();
    if (!ctxp) return invalid("no place for the context");
    const lbm_context_attr_stct defaults;
    Ref<Context> ctx(new Context(attr ? *attr : defaults));
    const int rc = ctx->start();
    if (rc < 0) return rc;
    ctx->addRef(); // the handle's reference, dropped by lbm_context_delete
    *ctxp = reinterpret_cast<lbm_context_t*>(ctx.get());
    return LBM_OK;
}

int lbm_context_delete(lbm_context_t* ctx)
{
    LBM_FAILPOINT();
    if (!ctx) return invalid("no context");
    Context* c = ctxOf(ctx);
    if (c->onThread()) return fail(LBM_EOP, "a context cannot be deleted on its own thread");
    for (auto& s : c->sources()) {
        s->close();
        s->release(); // the handle's reference
    }
    for (auto& r : c->receivers()) {
        r->close();
        r->release();
    }
    c->stop();
    c->release();
    return LBM_OK;
}

int lbm_schedule_timer(lbm_context_t* ctx, lbm_timer_cb_proc proc, void* clientd, lbm_event_queue_t* evq,
                       lbm_ulong_t delay_msec)
{
    LBM_FAILPOINT();
    if (!ctx || !proc) return invalid("no context or no timer callback");
    if (noQueue(evq) < 0) return LBM_FAILURE;
    Context* c = ctxOf(ctx);
    const int id = c->addTimer(Clock::now() + std::chrono::milliseconds(delay_msec),
                               [c, proc, clientd] { proc(reinterpret_cast<lbm_context_t*>(c), clientd); }, clientd);
    return id < 0 ? fail(LBM_EOP, "the context is stopping") : id;
}

int lbm_cancel_timer(lbm_context_t* ctx, int id, void** clientdp)
{
    LBM_FAILPOINT();
    if (!ctx) return invalid("no context");
    return ctxOf(ctx)->cancelTimer(id, clientdp) ? LBM_OK : invalid("no such timer waiting");
}

int lbm_context_retrieve_stats(lbm_context_t* ctx, lbm_context_stats_t* stats)
{
    LBM_FAILPOINT();
    if (!ctx || !stats) return invalid("no context or no statistics record");
    std::memset(stats, 0, sizeof *stats);
    ctxOf(ctx)->counts(stats->tr_src_topics, stats->tr_rcv_topics);
    return LBM_OK;
}

// ---- Topics -------------------------------------------------------------------

int lbm_src_topic_alloc(lbm_topic_t** topicp, lbm_context_t* ctx, const char* topic, const lbm_src_topic_attr_t* attr)
{
    LBM_FAILPOINT();
    const lbm_src_topic_attr_stct defaults;
    return topicObject(topicp, ctx, topic, attr ? *attr : defaults, true);
}

int lbm_rcv_topic_lookup(lbm_topic_t** topicp, lbm_context_t* ctx, const char* topic, const lbm_rcv_topic_attr_t* attr)
{
    LBM_FAILPOINT();
    const lbm_rcv_topic_attr_stct defaults;
    return topicObject(topicp, ctx, topic, attr ? *attr : defaults, false);
}

// ---- Properties -----------------------------------------------------------------

int lbm_msg_properties_create(lbm_msg_properties_t** propsp)
{
    LBM_FAILPOINT();
    if (!propsp) return invalid("no place for the properties");
    *propsp = new lbm_msg_properties_stct;
    return LBM_OK;
}

int lbm_msg_properties_delete(lbm_msg_properties_t* props)
{
    LBM_FAILPOINT();
    if (!props) return invalid("no properties");
    delete props;
    return LBM_OK;
}

int lbm_msg_properties_set(lbm_msg_properties_t* props, const char* name, const void* value, int type, size_t size)
{
    LBM_FAILPOINT();
    if (!props || !name || !*name || !value) return invalid("no properties, name or value");
    if (type != LBM_MSG_PROPERTY_INT || size != 4) return invalid("unsupported property type or size");
    std::string bytes(static_cast<const char*>(value), size);
    for (auto& p : props->properties)
        if (p.name == name) {
            p.type = type;
            p.bytes = std::move(bytes);
            return LBM_OK;
        }
    props->properties.push_back({name, type, std::move(bytes)});
    return LBM_OK;
}

int lbm_msg_properties_get(lbm_msg_properties_t* props, const char* name, void* value, int* type, size_t* size)
{
    LBM_FAILPOINT();
    if (!props || !name || !value || !type || !size) return invalid("no properties, name or room");
    for (const auto& p : props->properties)
        if (p.name == name) {
            if (*size < p.bytes.size()) return invalid("too little room for the property");
            std::memcpy(value, p.bytes.data(), p.bytes.size());
            *type = p.type;
            *size = p.bytes.size();
            return LBM_OK;
        }
    return fail(LBM_EINVAL, std::string("no property ") + name);
}

// ---- Sources ------------------------------------------------------------------------

int lbm_src_create(lbm_src_t** srcp, lbm_context_t* ctx, lbm_topic_t* topic, lbm_src_cb_proc proc, void* clientd,
                   lbm_event_queue_t* evq)
{
    LBM_FAILPOINT();
    if (!srcp || !ctx || !topic) return invalid("no place for the source, no context or no topic");
    if (noQueue(evq) < 0) return LBM_FAILURE;
    TopicObject* t = topicOf(topic);
    if (!t->source || t->context != ctxOf(ctx)) return invalid("the topic is not a source topic of this context");
    Ref<Source> src(new Source(*ctxOf(ctx), *t, proc, clientd));
    if (src->open() < 0) return LBM_FAILURE;
    src->addRef(); // the handle's reference, dropped by lbm_src_delete
    *srcp = src->handle();
    return LBM_OK;
}

int lbm_src_delete(lbm_src_t* src)
{
    LBM_FAILPOINT();
    if (!src) return invalid("no source");
    Source* s = Source::of(src);
    if (s->closed()) return fail(LBM_EOP, "the source is deleted");
    s->close();
    s->release();
    return LBM_OK;
}

int lbm_src_send(lbm_src_t* src, const char* data, size_t len, int flags)
{
    noteCall(__func__, src, len, flags);
    LBM_FAILPOINT();
    (void)flags;
    return src ? Source::of(src)->send(LBM_MSG_DATA, data, len, nullptr, nullptr) : invalid("no source");
}

int lbm_src_send_ex(lbm_src_t* src, const char* data, size_t len, int flags, lbm_src_send_ex_info_t* info)
{
    noteCall(__func__, src, len, flags, info ? info->flags : 0, info ? info->ume_msg_clientd : nullptr);
    LBM_FAILPOINT();
    (void)flags;
    return src ? Source::of(src)->send(LBM_MSG_DATA, data, len, info, nullptr) : invalid("no source");
}

int lbm_src_get_inflight(lbm_src_t* src, int type, int* inflight, lbm_flight_size_set_inflight_cb_proc func,
                         void* clientd)
{
    LBM_FAILPOINT();
    if (!src || !inflight) return invalid("no source or no place for the count");
    if (type != LBM_FLIGHT_SIZE_TYPE_UME) return invalid("unknown flight size type");
    return Source::of(src)->inflight(inflight, func, clientd);
}

int lbm_src_retrieve_transport_stats(lbm_src_t* src, lbm_src_transport_stats_t* stats)
{
    LBM_FAILPOINT();
    if (!src || !stats) return invalid("no source or no statistics record");
    Source::of(src)->stats(*stats);
    return LBM_OK;
}

// ---- Requests ------------------------------------------------------------------------

int lbm_send_request(lbm_request_t** reqp, lbm_src_t* src, const char* data, size_t len, lbm_request_cb_proc proc,
                     void* clientd, lbm_event_queue_t* evq, int flags)
{
    noteCall(__func__, src, len, flags);
    LBM_FAILPOINT();
    (void)flags;
    if (!reqp || !src) return invalid("no place for the request or no source");
    if (noQueue(evq) < 0) return LBM_FAILURE;
    Source* s = Source::of(src);
    Ref<Request> req(new Request(s->context(), s->topic(), proc, clientd));
    if (s->send(LBM_MSG_REQUEST, data, len, nullptr, s->context().transport().routeFor(*req)) < 0)
        return LBM_FAILURE;
    req->addRef(); // the handle's reference, dropped by lbm_request_delete
    *reqp = req->handle();
    return LBM_OK;
}

int lbm_request_delete(lbm_request_t* req)
{
    LBM_FAILPOINT();
    if (!req) return invalid("no request");
    Request* r = Request::of(req);
    r->close();
    r->release();
    return LBM_OK;
}

int lbm_send_response(lbm_response_t* resp, const char* data, size_t len, int flags)
{
    LBM_FAILPOINT();
    (void)flags;
    if (!resp) return invalid("no response handle");
    if (!data && len) return invalid("no data to send");
    return reinterpret_cast<ResponseRoute*>(resp)->respond(data, len);
}

// ---- Messages --------------------------------------------------------------------------

int lbm_msg_retain(lbm_msg_t* msg)
{
    LBM_FAILPOINT();
    if (!msg || !msg->internal) return invalid("no message");
    Message::of(msg)->retain();
    return LBM_OK;
}

int lbm_msg_delete(lbm_msg_t* msg)
{
    LBM_FAILPOINT();
    if (!msg || !msg->internal) return invalid("no message");
    Message::of(msg)->release();
    return LBM_OK;
}

// ---- Receivers --------------------------------------------------------------------------

int lbm_rcv_create(lbm_rcv_t** rcvp, lbm_context_t* ctx, lbm_topic_t* topic, lbm_rcv_cb_proc proc, void* clientd,
                   lbm_event_queue_t* evq)
{
    LBM_FAILPOINT();
    if (!rcvp || !ctx || !topic) return invalid("no place for the receiver, no context or no topic");
    if (noQueue(evq) < 0) return LBM_FAILURE;
    TopicObject* t = topicOf(topic);
    if (t->source || t->context != ctxOf(ctx)) return invalid("the topic is not a receiver topic of this context");
    Ref<Receiver> rcv(new Receiver(*ctxOf(ctx), t->name, t->options, nullptr, proc, clientd));
    if (rcv->open() < 0) return LBM_FAILURE;
    rcv->addRef();
    *rcvp = rcv->rcvHandle();
    return LBM_OK;
}

int lbm_rcv_delete(lbm_rcv_t* rcv)
{
    LBM_FAILPOINT();
    if (!rcv) return invalid("no receiver");
    Receiver* r = Receiver::of(rcv);
    if (r->closed()) return fail(LBM_EOP, "the receiver is deleted");
    r->close();
    r->release();
    return LBM_OK;
}

int lbm_rcv_store_sync(lbm_rcv_t* rcv, lbm_rcv_store_sync_cb_proc proc, void* clientd)
{
    LBM_FAILPOINT();
    if (!rcv || !proc) return invalid("no receiver or no callback");
    Ref<Receiver> r(Receiver::of(rcv));
    if (r->closed()) return fail(LBM_EOP, "the receiver is deleted");
    // Behind the deliveries already queued on the receiver's context.
    r->context().transport().sync(*r, [r, proc, clientd](bool caughtUp) {
        r->context().post([r, proc, clientd, caughtUp] {
            if (!r->closed()) proc(r->rcvHandle(), caughtUp ? 1 : 0, clientd);
        });
    });
    return LBM_OK;
}

int lbm_wildcard_rcv_create(lbm_wildcard_rcv_t** wrcvp, lbm_context_t* ctx, const char* pattern,
                            const lbm_rcv_topic_attr_t* rcv_attr, const lbm_wildcard_rcv_attr_t* wattr,
                            lbm_rcv_cb_proc proc, void* clientd, lbm_event_queue_t* evq)
{
    LBM_FAILPOINT();
    if (!wrcvp || !ctx || !pattern || !*pattern) return invalid("no place for the receiver, no context or no pattern");
    if (noQueue(evq) < 0) return LBM_FAILURE;
    const lbm_rcv_topic_attr_stct rcvDefaults;
    const lbm_wildcard_rcv_attr_stct wcDefaults;
    Ref<Receiver> rcv;
    try {
        rcv.reset(new Receiver(*ctxOf(ctx), pattern, rcv_attr ? *rcv_attr : rcvDefaults, wattr ? wattr : &wcDefaults,
                               proc, clientd));
    } catch (const std::invalid_argument& e) {
        return fail(LBM_EINVAL, e.what());
    }
    if (rcv->open() < 0) return LBM_FAILURE;
    rcv->addRef();
    *wrcvp = rcv->wildcardHandle();
    return LBM_OK;
}

int lbm_wildcard_rcv_delete(lbm_wildcard_rcv_t* wrcv)
{
    LBM_FAILPOINT();
    if (!wrcv) return invalid("no wildcard receiver");
    Receiver* r = Receiver::of(wrcv);
    if (r->closed()) return fail(LBM_EOP, "the receiver is deleted");
    r->close();
    r->release();
    return LBM_OK;
}

int lbm_rcv_retrieve_all_transport_stats_ex(lbm_rcv_t* rcv, int* num, int size, lbm_rcv_transport_stats_t* stats)
{
    LBM_FAILPOINT();
    return rcv ? Receiver::of(rcv)->stats(num, size, stats) : invalid("no receiver");
}

int lbm_rcv_retrieve_all_transport_stats(lbm_rcv_t* rcv, int* num, lbm_rcv_transport_stats_t* stats)
{
    LBM_FAILPOINT();
    return rcv ? Receiver::of(rcv)->stats(num, static_cast<int>(sizeof *stats), stats) : invalid("no receiver");
}

}
