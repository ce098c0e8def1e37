#include "Bus.h"

#include "Errors.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <new>

namespace lbm::core {

namespace {

std::atomic<lbm_uint_t> g_serial{1};
std::atomic<std::uint64_t> g_defaultDelay{0};

std::mutex g_liveMutex;
std::set<Source*>& liveSources()
{
    static std::set<Source*> s;
    return s;
}

std::mutex g_storesMutex;
std::set<std::string>& downStores()
{
    static std::set<std::string> s;
    return s;
}

const char* const EmptyText = "";

int kindOf(const std::string& transport)
{
    if (transport == "lbtru") return LBM_TRANSPORT_STAT_LBTRU;
    if (transport == "lbtrm") return LBM_TRANSPORT_STAT_LBTRM;
    if (transport == "lbtrdma") return LBM_TRANSPORT_STAT_LBTRDMA;
    if (transport == "lbtipc") return LBM_TRANSPORT_STAT_LBTIPC;
    return LBM_TRANSPORT_STAT_TCP;
}

const char* kindName(int kind)
{
    switch (kind) {
    case LBM_TRANSPORT_STAT_LBTRU: return "LBTRU";
    case LBM_TRANSPORT_STAT_LBTRM: return "LBTRM";
    case LBM_TRANSPORT_STAT_LBTRDMA: return "LBTRDMA";
    case LBM_TRANSPORT_STAT_LBTIPC: return "LBTIPC";
    default: return "TCP";
    }
}

// "KIND:host:pid:serial[context]", and for LBT-RM with the multicast
// address and port after the serial, so that the name reads like the
// multicast source names operators know.
std::string sourceName(const OptionSet& opts, int kind, const std::string& host, lbm_uint_t serial,
                       const std::string& context)
{
    char id[16];
    std::snprintf(id, sizeof id, "%08x", serial);
    std::string name = std::string(kindName(kind)) + ":" + host + ":" + std::to_string(getpid()) + ":" + id;
    if (kind == LBM_TRANSPORT_STAT_LBTRM)
        name += ":" + *opts.text("transport_lbtrm_multicast_address") + ":"
                + *opts.text("transport_lbtrm_destination_port");
    return name + "[" + context + "]";
}

template <class F>
void guarded(F&& f) noexcept
{
    // A callback's exception must not unwind through the context thread.
    try {
        f();
    } catch (...) {
    }
}

}

// ---- Frames, properties, messages -----------------------------------------

FramePool::~FramePool() = default;

void* FramePool::take(size_t len)
{
    if (_advance == 0) {
        _balance.fetch_add(Advance, std::memory_order_relaxed);
        _advance = Advance;
    }
    --_advance;
    if (len > BlockPayload) return ::operator new(sizeof(Frame) + len);
    void* b = _blocks.take();
    return b ? b : ::operator new(sizeof(Frame) + BlockPayload);
}

void FramePool::give(void* mem, size_t len) noexcept
{
    if (len > BlockPayload)
        ::operator delete(mem);
    else
        _blocks.give(mem);
    drop(1);
}

void FramePool::retire() noexcept { drop(_advance + 1); }

Ref<Frame> Frame::make(int type, const char* data, size_t len, FramePool* pool)
{
    void* mem = pool ? pool->take(len) : ::operator new(sizeof(Frame) + len);
    Frame* f = new (mem) Frame(type, len);
    if (pool) {
        f->_pool = pool;
        f->identity = pool->identity.get();
    }
    if (len) std::memcpy(reinterpret_cast<char*>(mem) + sizeof(Frame), data, len);
    return Ref<Frame>(f);
}

void Frame::destroy() const noexcept
{
    auto* self = const_cast<Frame*>(this);
    FramePool* pool = _pool;
    const size_t len = _len;
    self->~Frame();
    if (pool)
        pool->give(self, len);
    else
        ::operator delete(self);
}

std::unique_ptr<lbm_msg_properties_stct> copyProperties(const lbm_msg_properties_stct* props)
{
    return props ? std::make_unique<lbm_msg_properties_stct>(*props) : nullptr;
}

std::atomic<std::size_t> Message::live{0};

Message::Message()
{
    live.fetch_add(1, std::memory_order_relaxed);
    msg.internal = this;
}

Message::Message(Ref<Receiver> rcv, Ref<Frame> f) : receiver(std::move(rcv)), frame(std::move(f))
{
    const Frame* fr = frame.get();
    live.fetch_add(1, std::memory_order_relaxed);
    msg.type = fr->type;
    msg.flags = fr->flags;
    msg.data = fr->data();
    msg.len = fr->size();
    msg.sequence_number = fr->sequenceNumber;
    msg.source = fr->identity->source.c_str();
    msg.topic_name = fr->identity->topic.c_str();
    msg.properties = fr->properties.get();
    msg.response = reinterpret_cast<lbm_response_t*>(fr->route.get());
    msg.internal = this;
}

Message::Message(const Ref<Request>& req, const Ref<Frame>& f) : request(req), frame(f)
{
    live.fetch_add(1, std::memory_order_relaxed);
    msg.type = LBM_MSG_RESPONSE;
    msg.data = f->data();
    msg.len = f->size();
    msg.source = EmptyText;
    msg.topic_name = f->topic.c_str();
    msg.internal = this;
}

void Message::run()
{
    if (receiver)
        receiver->dispatch(*this);
    else if (request)
        request->dispatch(*this);
    release();
}

void Message::release() noexcept
{
    if (_refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    if (receiver && frame && frame->identity && !frame->identity->stores.empty() && frame->type == LBM_MSG_DATA)
        receiver->released(*frame);
    Context* home = _home;
    if (!home) {
        delete this;
        return;
    }
    // The receiver keeps the context, and so the memory's home, until the memory is back.
    const Ref<Receiver> keep = std::move(receiver);
    this->~Message();
    home->giveMessageMemory(this);
}

void Message::deliver(Receiver* rcv, Frame* frame)
{
    Context& ctx = rcv->context();
    auto* m = new (ctx.takeMessageMemory(sizeof(Message))) Message(Ref<Receiver>(rcv), Ref<Frame>(frame, false));
    m->_home = &ctx;
    m->run();
}

// ---- Sources --------------------------------------------------------------

Source::Source(Context& ctx, const TopicObject& topic, lbm_src_cb_proc proc, void* clientd)
    : _ctx(&ctx),
      _options(topic.options),
      _identity(new Identity),
      _proc(proc),
      _clientd(clientd),
      _flightSize(static_cast<std::uint32_t>(_options.unsignedValue("ume_flight_size", 1000))),
      _transport(ctx.transportRef()),
      _framePool(new FramePool(_identity))
{
    _options.binary("ume_force_reclaim_function", _reclaim);
    Identity& id = *_identity;
    id.topic = topic.name;
    id.kind = kindOf(*_options.text("transport"));
    id.registrationId = g_serial.fetch_add(1, std::memory_order_relaxed);
    id.source = sourceName(_options, id.kind, _transport->host(), id.registrationId, ctx.name());
    for (const auto& s : _options.values("ume_store_name")) {
        id.stores.push_back(s.substr(0, s.find(':')));
        _stores.push_back(Store{id.stores.back()});
    }
}

Source::~Source() { _framePool->retire(); }

std::vector<Ref<Source>> Source::live()
{
    std::lock_guard<std::mutex> lock(g_liveMutex);
    return {liveSources().begin(), liveSources().end()};
}

void Source::post(std::function<void()> fn) { _ctx->post(std::move(fn)); }

int Source::open()
{
    _ctx->attach(this);
    {
        std::lock_guard<std::mutex> lock(g_liveMutex);
        liveSources().insert(this);
    }
    const int rc = _transport->openSource(*this);
    if (rc < 0) {
        _closed.store(true, std::memory_order_release);
        std::lock_guard<std::mutex> lock(g_liveMutex);
        liveSources().erase(this);
        _ctx->detach(this);
    }
    return rc;
}

void Source::close()
{
    if (_closed.exchange(true, std::memory_order_acq_rel)) return;
    // A send under way ends before the source goes, so no message follows its EOS.
    { std::lock_guard<std::mutex> lock(_sendLock); }
    _transport->closeSource(*this);
    _ctx->runSync([] {});
    {
        std::lock_guard<std::mutex> lock(g_liveMutex);
        liveSources().erase(this);
    }
    _ctx->detach(this);
}

int Source::send(int type, const char* data, size_t len, const lbm_src_send_ex_info_t* info,
                 const Ref<ResponseRoute>& route)
{
    if (closed()) return fail(LBM_EOP, "the source is deleted");
    if (!data && len) return fail(LBM_EINVAL, "no data to send");
    const bool withProperties = info && (info->flags & LBM_SRC_SEND_EX_FLAG_PROPERTIES);
    if (withProperties && !info->properties) return fail(LBM_EINVAL, "properties flagged but not given");
    void* clientd = info && (info->flags & LBM_SRC_SEND_EX_FLAG_UME_CLIENTD) ? info->ume_msg_clientd : nullptr;
    std::lock_guard<std::mutex> lock(_sendLock);
    if (closed()) return fail(LBM_EOP, "the source is deleted");
    Ref<Frame> frame = Frame::make(type, data, len, _framePool);
    frame->route = route;
    if (withProperties) frame->properties = copyProperties(info->properties);
    const lbm_uint_t seq = _nextSeq;
    frame->sequenceNumber = seq;
    const int rc = _transport->send(*this, frame);
    if (rc < 0) return rc;
    ++_nextSeq;
    _msgsSent.fetch_add(1, std::memory_order_relaxed);
    _bytesSent.fetch_add(len, std::memory_order_relaxed);
    if (persistent() && type == LBM_MSG_DATA) {
        _inflight.fetch_add(1, std::memory_order_relaxed);
        const bool acked = rc == Transport::SentStored;
        post([self = Ref<Source>(this), seq, clientd, acked] { self->onSent(seq, clientd, acked); });
    }
    return LBM_OK;
}

int Source::inflight(int* count, lbm_flight_size_set_inflight_cb_proc func, void* clientd)
{
    long n = _inflight.load(std::memory_order_relaxed);
    if (func) {
        n = std::max(0, func(static_cast<int>(n), clientd));
        _inflight.store(n, std::memory_order_relaxed);
        if (persistent()) post([self = Ref<Source>(this)] { self->checkFlight(); });
    }
    *count = static_cast<int>(n);
    return LBM_OK;
}

void Source::stats(lbm_src_transport_stats_t& out) const
{
    std::memset(&out, 0, sizeof out);
    out.type = _identity->kind;
    std::snprintf(out.source, sizeof out.source, "%s", _identity->source.c_str());
    const lbm_ulong_t msgs = _msgsSent.load(std::memory_order_relaxed);
    const lbm_ulong_t bytes = _bytesSent.load(std::memory_order_relaxed);
    const lbm_ulong_t clients = static_cast<lbm_ulong_t>(std::max(0L, _clients.load(std::memory_order_relaxed)));
    auto sent = [&](auto& t) {
        t.msgs_sent = msgs;
        t.bytes_sent = bytes;
    };
    switch (out.type) {
    case LBM_TRANSPORT_STAT_TCP: out.transport.tcp.num_clients = clients; break;
    case LBM_TRANSPORT_STAT_LBTRU:
        sent(out.transport.lbtru);
        out.transport.lbtru.num_clients = clients;
        break;
    case LBM_TRANSPORT_STAT_LBTRM: sent(out.transport.lbtrm); break;
    case LBM_TRANSPORT_STAT_LBTRDMA:
        sent(out.transport.lbtrdma);
        out.transport.lbtrdma.num_clients = clients;
        break;
    case LBM_TRANSPORT_STAT_LBTIPC:
        sent(out.transport.lbtipc);
        out.transport.lbtipc.num_clients = clients;
        break;
    }
}

void Source::event(int code, void* data)
{
    if (closed() || !_proc) return;
    guarded([&] { _proc(handle(), code, data, _clientd); });
}

void Source::storeRegistered(size_t index)
{
    post([self = Ref<Source>(this), index] { self->onRegistered(index); });
}

void Source::stored(lbm_uint_t seq)
{
    // The send that posted the message's record holds this lock until it has.
    { std::lock_guard<std::mutex> lock(_sendLock); }
    post([self = Ref<Source>(this), seq] { self->onStored(seq); });
}

bool Source::quorum() const noexcept
{
    size_t up = 0;
    for (const auto& s : _stores) up += s.registered ? 1 : 0;
    return up * 2 > _stores.size();
}

void Source::onRegistered(size_t index)
{
    if (closed() || index >= _stores.size()) return;
    Store& s = _stores[index];
    if (storeIsDown(s.name)) {
        s.down = true;
        std::string text = "store " + std::to_string(index) + " registration failed: store down";
        event(LBM_SRC_EVENT_UME_REGISTRATION_ERROR, text.data());
        checkComplete();
        return;
    }
    if (s.registered) return;
    s.registered = true;
    s.down = false;
    lbm_src_event_ume_registration_ex_t reg{};
    reg.registration_id = _identity->registrationId;
    reg.sequence_number = _highestStable;
    reg.store_index = static_cast<lbm_ushort_t>(index);
    reg.store = s.name.c_str();
    event(LBM_SRC_EVENT_UME_REGISTRATION_SUCCESS_EX, &reg);
    checkComplete();
}

void Source::checkComplete()
{
    if (_complete || closed()) return;
    for (const auto& s : _stores)
        if (!s.registered && !s.down) return; // still registering
    if (!quorum()) return;
    _complete = true;
    const auto now = Clock::now();
    for (auto& p : _pending)
        if (p.acked) p.heldSince = now;
    lbm_src_event_ume_registration_complete_ex_t done{};
    done.sequence_number = _highestStable;
    event(LBM_SRC_EVENT_UME_REGISTRATION_COMPLETE_EX, &done);
    processStability();
}

void Source::onSent(lbm_uint_t seq, void* clientd, bool acked)
{
    if (closed()) return;
    _pending.push_back(Pending{seq, clientd, acked, Clock::now()});
    checkFlight();
    processStability();
}

void Source::onStored(lbm_uint_t seq)
{
    if (closed()) return;
    for (auto& p : _pending)
        if (p.seq == seq) {
            p.acked = true;
            p.heldSince = Clock::now();
            break;
        }
    processStability();
}

std::uint64_t Source::delay() const noexcept
{
    const std::uint64_t own = _delay.load(std::memory_order_relaxed);
    return own == NoDelay ? g_defaultDelay.load(std::memory_order_relaxed) : own;
}

void Source::processStability()
{
    if (!_complete || closed()) return;
    const std::uint64_t d = delay();
    const auto now = Clock::now();
    while (!_pending.empty() && _pending.front().acked && d != Hold && !closed()) {
        const auto due = _pending.front().heldSince + std::chrono::microseconds(d);
        if (due > now) {
            if (!_timerArmed || due < _timerDue) {
                _timerArmed = true;
                _timerDue = due;
                _ctx->addTimer(due, [self = Ref<Source>(this), due] {
                    if (self->_timerDue == due) self->_timerArmed = false;
                    self->processStability();
                });
            }
            break;
        }
        const Pending p = _pending.front();
        _pending.pop_front();
        stable(p);
    }
    checkFlight();
}

void Source::stable(const Pending& p)
{
    _highestStable = std::max(_highestStable, p.seq);
    long n = _inflight.load(std::memory_order_relaxed);
    while (n > 0 && !_inflight.compare_exchange_weak(n, n - 1, std::memory_order_relaxed)) {
    }
    size_t index = 0;
    while (index < _stores.size() && !_stores[index].registered) ++index;
    lbm_src_event_ume_ack_ex_info_t ack{};
    ack.flags = LBM_SRC_EVENT_UME_MESSAGE_STABLE_EX_FLAG_STABLE;
    ack.sequence_number = p.seq;
    ack.msg_clientd = p.clientd;
    ack.store_index = static_cast<lbm_ushort_t>(index < _stores.size() ? index : 0);
    ack.store = index < _stores.size() ? _stores[index].name.c_str() : EmptyText;
    event(LBM_SRC_EVENT_UME_MESSAGE_STABLE_EX, &ack);
    ack.flags = 0;
    event(LBM_SRC_EVENT_UME_DELIVERY_CONFIRMATION_EX, &ack);
    checkFlight(); // UNDER as soon as the count is back, before the rest turn stable
}

void Source::checkFlight()
{
    if (!persistent() || closed()) return;
    const bool over = _inflight.load(std::memory_order_relaxed) > static_cast<long>(_flightSize);
    if (over == _over) return;
    _over = over;
    lbm_src_event_flight_size_notification_t n{};
    n.type = LBM_SRC_EVENT_FLIGHT_SIZE_NOTIFICATION_TYPE_UME;
    n.state = over ? LBM_SRC_EVENT_FLIGHT_SIZE_NOTIFICATION_STATE_OVER
                   : LBM_SRC_EVENT_FLIGHT_SIZE_NOTIFICATION_STATE_UNDER;
    event(LBM_SRC_EVENT_FLIGHT_SIZE_NOTIFICATION, &n);
}

void Source::setDelay(std::uint64_t usec)
{
    _delay.store(usec, std::memory_order_relaxed);
    post([self = Ref<Source>(this)] { self->rescheduleStability(); });
}

void Source::setDefaultDelay(std::uint64_t usec)
{
    g_defaultDelay.store(usec, std::memory_order_relaxed);
    for (auto& s : live())
        if (s->persistent() && s->_delay.load(std::memory_order_relaxed) == NoDelay)
            s->post([s] { s->rescheduleStability(); });
}

void Source::rescheduleStability()
{
    if (closed()) return;
    const auto now = Clock::now();
    for (auto& p : _pending)
        if (p.acked) p.heldSince = now;
    processStability();
}

void Source::setInflight(int count)
{
    _inflight.store(std::max(0, count), std::memory_order_relaxed);
    post([self = Ref<Source>(this)] { self->checkFlight(); });
}

void Source::storeDown(const std::string& store)
{
    post([self = Ref<Source>(this), store] { self->onStoreDown(store); });
}

void Source::storeUp(const std::string& store)
{
    post([self = Ref<Source>(this), store] { self->onStoreUp(store); });
}

void Source::onStoreDown(const std::string& store)
{
    for (size_t i = 0; i < _stores.size() && !closed(); ++i) {
        Store& s = _stores[i];
        if (s.name != store || s.down) continue;
        const bool had = quorum();
        s.down = true;
        s.registered = false;
        const bool lost = had && !quorum();
        if (!quorum()) _complete = false;
        std::string text = "store " + std::to_string(i) + " unresponsive" + (lost ? " (quorum lost)" : "");
        event(LBM_SRC_EVENT_UME_STORE_UNRESPONSIVE, text.data());
        text = "store " + std::to_string(i) + " registration failed: store down";
        event(LBM_SRC_EVENT_UME_REGISTRATION_ERROR, text.data());
    }
}

void Source::onStoreUp(const std::string& store)
{
    for (size_t i = 0; i < _stores.size() && !closed(); ++i) {
        Store& s = _stores[i];
        if (s.name != store || !s.down) continue;
        s.down = false;
        onRegistered(i);
    }
    checkComplete();
    processStability();
}

void Source::forceReclaim(lbm_uint_t seq)
{
    if (closed() || !_reclaim.func) return;
    guarded([&] { _reclaim.func(_identity->topic.c_str(), seq, _reclaim.clientd); });
}

bool storeIsDown(const std::string& name)
{
    std::lock_guard<std::mutex> lock(g_storesMutex);
    return downStores().count(name) > 0;
}

void setStoreDown(const std::string& name, bool down)
{
    std::lock_guard<std::mutex> lock(g_storesMutex);
    if (down)
        downStores().insert(name);
    else
        downStores().erase(name);
}

// ---- Receivers ------------------------------------------------------------

Receiver::Receiver(Context& ctx, const std::string& topicOrPattern, const OptionSet& rcvOptions,
                   const OptionSet* wildcardOptions, lbm_rcv_cb_proc proc, void* clientd)
    : _ctx(&ctx),
      _topic(topicOrPattern),
      _wildcard(wildcardOptions != nullptr),
      _rcvOptions(rcvOptions),
      _wcOptions(wildcardOptions ? *wildcardOptions : OptionSet(WildcardScope)),
      _proc(proc),
      _clientd(clientd),
      _transport(ctx.transportRef()),
      _registrationId(g_serial.fetch_add(1, std::memory_order_relaxed)),
      _queue(&ctx)
{
    if (_wildcard) {
        kre::utility::Regex check(topicOrPattern); // throws when it does not compile alone
        // The project's expressions match whole texts: found anywhere, then.
        _regex = std::make_unique<kre::utility::Regex>("(?s:.*?)(?:" + topicOrPattern + ")(?s:.*)");
    }
}

Receiver::~Receiver() = default;

bool Receiver::matches(const std::string& topic) const { return _regex ? _regex->match(topic) : topic == _topic; }

int Receiver::open()
{
    _ctx->attach(this);
    const int rc = _transport->openReceiver(*this);
    if (rc < 0) {
        _closed.store(true, std::memory_order_release);
        _ctx->detach(this);
    }
    return rc;
}

void Receiver::close()
{
    if (_closed.exchange(true, std::memory_order_acq_rel)) return;
    _transport->closeReceiver(*this);
    _ctx->runSync([this] {
        // The records stay until the receiver is freed: a callback that
        // deleted the receiver may still be using one.
        std::vector<Peer*> peers;
        {
            std::lock_guard<std::mutex> lock(_peersMutex);
            for (auto& p : _peers) peers.push_back(p.second.get());
        }
        for (Peer* p : peers)
            if (p->notify.delete_func)
                guarded([&] { p->notify.delete_func(p->identity->source.c_str(), p->notify.clientd, p->clientd); });
        lbm_wildcard_rcv_delete_func_t del{};
        if (_wildcard && _wcOptions.binary("receiver_delete_callback", del) && del.delete_func)
            for (auto& t : _topics)
                if (t.second->sources > 0) guarded([&] { del.delete_func(t.first.c_str(), del.clientd); });
    });
    _ctx->detach(this);
}

void Receiver::sourceUp(const Ref<Identity>& id, const SourceUpInfo& info)
{
    _ctx->post([self = Ref<Receiver>(this), id, info] {
        if (!self->closed() && !self->_peers.count(id.get())) self->up(id, info);
    });
}

void Receiver::deliver(const Ref<Frame>& frame)
{
    if (closed()) return;
    // No reference to the receiver here: its deletion waits for the queue.
    frame->addRef();
    QueueNode* node = frame->deliveryNode();
    node->receiver = this;
    node->frame = frame.get();
    _queue->deliver(node);
}

void deliverFrame(Receiver* rcv, Frame* frame)
{
    // The message is made (and, unless retained, freed) on this thread.
    Message::deliver(rcv, frame);
}

void discardFrame(Frame* frame) { frame->release(); }

void Receiver::sourceDown(const Ref<Identity>& id)
{
    _ctx->post([self = Ref<Receiver>(this), id] {
        if (!self->closed()) self->down(id.get());
    });
}

void Receiver::call(lbm_msg_t& msg)
{
    if (closed() || !_proc) return;
    guarded([&] { _proc(_wildcard ? nullptr : rcvHandle(), &msg, _clientd); });
}

void Receiver::notice(const Peer& peer, Message* m)
{
    m->msg.source = peer.identity->source.c_str();
    m->msg.topic_name = peer.identity->topic.c_str();
    m->msg.source_clientd = peer.clientd;
    m->identity = peer.identity; // a retained notice outlives the record
    call(m->msg);
    m->release();
}

Receiver::Peer& Receiver::up(const Ref<Identity>& id, const SourceUpInfo& info)
{
    const OptionSet* attr = &_rcvOptions;
    if (_wildcard) {
        auto& ts = _topics[id->topic];
        if (!ts) {
            ts = std::make_unique<TopicState>(_rcvOptions);
            lbm_wildcard_rcv_create_func_t create{};
            if (_wcOptions.binary("receiver_create_callback", create) && create.create_func)
                guarded([&] { create.create_func(id->topic.c_str(), &ts->attr, create.clientd); });
        }
        ++ts->sources;
        attr = &ts->attr;
    }
    auto owned = std::make_unique<Peer>();
    Peer& peer = *owned;
    peer.identity = id;
    attr->binary("source_notification_function", peer.notify);
    {
        std::lock_guard<std::mutex> lock(_peersMutex);
        _peers[id.get()] = std::move(owned);
    }
    if (peer.notify.create_func && !closed())
        guarded([&] { peer.clientd = peer.notify.create_func(id->source.c_str(), peer.notify.clientd); });
    if (!id->stores.empty()) {
        for (size_t i = 0; i < id->stores.size() && !closed(); ++i) {
            auto* m = new Message;
            m->msg.type = LBM_MSG_UME_REGISTRATION_SUCCESS_EX;
            m->owned().record.registration.flags = info.registrationFlags;
            m->owned().record.registration.src_registration_id = id->registrationId;
            m->owned().record.registration.rcv_registration_id = _registrationId;
            m->owned().record.registration.sequence_number = info.registrationSeq;
            m->owned().record.registration.store_index = static_cast<lbm_ushort_t>(i);
            m->owned().record.registration.store = id->stores[i].c_str();
            m->msg.data = reinterpret_cast<const char*>(&m->owned().record.registration);
            m->msg.len = sizeof m->owned().record.registration;
            notice(peer, m);
        }
        lbm_ume_rcv_recovery_info_ex_func_t recovery{};
        if (info.recovery && !closed() && attr->binary("ume_recovery_sequence_number_info_function", recovery)
            && recovery.func) {
            lbm_ume_rcv_recovery_info_ex_func_info_t r{};
            r.low_sequence_number = info.low;
            r.low_rxreq_max_sequence_number = info.lowRxreqMax;
            r.high_sequence_number = info.high;
            r.source = id->source.c_str();
            r.source_clientd = peer.clientd;
            guarded([&] { recovery.func(&r, recovery.clientd); });
        }
        if (!closed()) {
            auto* m = new Message;
            m->msg.type = LBM_MSG_UME_REGISTRATION_COMPLETE_EX;
            m->owned().record.complete.sequence_number = info.registrationSeq;
            m->msg.data = reinterpret_cast<const char*>(&m->owned().record.complete);
            m->msg.len = sizeof m->owned().record.complete;
            notice(peer, m);
        }
    }
    if (!closed()) {
        auto* m = new Message;
        m->msg.type = LBM_MSG_BOS;
        notice(peer, m);
    }
    return peer;
}

void Receiver::down(const Identity* id)
{
    auto it = _peers.find(id);
    if (it == _peers.end()) return;
    Peer& peer = *it->second;
    auto* m = new Message;
    m->msg.type = LBM_MSG_EOS;
    m->msg.sequence_number = 0;
    notice(peer, m);
    if (closed()) return; // the receiver's deletion has told everything
    if (peer.notify.delete_func)
        guarded([&] { peer.notify.delete_func(peer.identity->source.c_str(), peer.notify.clientd, peer.clientd); });
    if (closed()) return;
    const std::string topic = peer.identity->topic;
    {
        std::lock_guard<std::mutex> lock(_peersMutex);
        _peers.erase(it);
    }
    if (!_wildcard) return;
    auto t = _topics.find(topic);
    if (t == _topics.end() || --t->second->sources > 0) return;
    _topics.erase(t);
    lbm_wildcard_rcv_delete_func_t del{};
    if (_wcOptions.binary("receiver_delete_callback", del) && del.delete_func)
        guarded([&] { del.delete_func(topic.c_str(), del.clientd); });
}

void Receiver::dispatch(Message& m)
{
    if (closed()) return;
    const Frame& f = *m.frame;
    auto it = _peers.find(f.identity);
    // A transport that could not announce the source first.
    Peer* peer = it != _peers.end() ? it->second.get() : &up(Ref<Identity>(f.identity), SourceUpInfo());
    if (closed()) return;
    m.msg.source_clientd = peer->clientd;
    (f.type == LBM_MSG_REQUEST ? peer->requests : peer->msgs).fetch_add(1, std::memory_order_relaxed);
    peer->bytes.fetch_add(f.size(), std::memory_order_relaxed);
    call(m.msg);
}

void Receiver::dispatchInjected(Message& m)
{
    if (closed()) return;
    m.msg.source_clientd = nullptr;
    for (auto& p : _peers)
        if (p.second->identity->source == m.msg.source) m.msg.source_clientd = p.second->clientd;
    call(m.msg);
}

void Receiver::released(const Frame& frame)
{
    if (!closed()) _transport->released(*this, frame);
}

int Receiver::stats(int* num, int size, lbm_rcv_transport_stats_t* stats)
{
    if (!num || *num < 0 || size < static_cast<int>(sizeof(lbm_rcv_transport_stats_t)) || (*num && !stats))
        return fail(LBM_EINVAL, "invalid statistics room");
    std::lock_guard<std::mutex> lock(_peersMutex);
    const int count = static_cast<int>(_peers.size());
    if (count > *num) {
        *num = count;
        return fail(LBM_EINVAL, "room for " + std::to_string(count) + " statistics records needed");
    }
    int i = 0;
    for (auto& entry : _peers) {
        const Peer& p = *entry.second;
        auto* rec = reinterpret_cast<lbm_rcv_transport_stats_t*>(reinterpret_cast<char*>(stats) + size_t(i) * size);
        std::memset(rec, 0, sizeof *rec);
        rec->type = p.identity->kind;
        std::snprintf(rec->source, sizeof rec->source, "%s", p.identity->source.c_str());
        const lbm_ulong_t msgs = p.msgs.load(std::memory_order_relaxed);
        const lbm_ulong_t bytes = p.bytes.load(std::memory_order_relaxed);
        const lbm_ulong_t reqs = p.requests.load(std::memory_order_relaxed);
        // Datagram kinds count every message; the named counters split them.
        auto datagrams = [&](auto& t) {
            t.msgs_rcved = msgs + reqs;
            t.bytes_rcved = bytes;
            t.lbm_msgs_rcved = msgs;
            t.lbm_reqs_rcved = reqs;
        };
        switch (rec->type) {
        case LBM_TRANSPORT_STAT_TCP:
            rec->transport.tcp.bytes_rcved = bytes;
            rec->transport.tcp.lbm_msgs_rcved = msgs;
            rec->transport.tcp.lbm_reqs_rcved = reqs;
            break;
        case LBM_TRANSPORT_STAT_LBTRU: datagrams(rec->transport.lbtru); break;
        case LBM_TRANSPORT_STAT_LBTRM: datagrams(rec->transport.lbtrm); break;
        case LBM_TRANSPORT_STAT_LBTRDMA: datagrams(rec->transport.lbtrdma); break;
        case LBM_TRANSPORT_STAT_LBTIPC: datagrams(rec->transport.lbtipc); break;
        }
        ++i;
    }
    *num = count;
    return LBM_OK;
}

// ---- Requests -------------------------------------------------------------

Request::Request(Context& ctx, const std::string& topic, lbm_request_cb_proc proc, void* clientd)
    : _ctx(&ctx), _topic(topic), _proc(proc), _clientd(clientd)
{
}

void Request::respond(const char* data, size_t len)
{
    Ref<Frame> frame = Frame::make(LBM_MSG_RESPONSE, data, len);
    frame->topic = _topic;
    _ctx->post(new Message(Ref<Request>(this), frame));
}

void Request::dispatch(Message& m)
{
    if (closed() || !_proc) return;
    guarded([&] { _proc(handle(), &m.msg, _clientd); });
}

void Request::close()
{
    if (_closed.exchange(true, std::memory_order_acq_rel)) return;
    _ctx->runSync([] {});
}

}
