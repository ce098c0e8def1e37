#include "NatsTransport.h"

#include "../Bus.h"
#include "../Errors.h"
#include "SocketLoop.h"
#include "Wire.h"

#include <nats/nats.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <random>
#include <shared_mutex>
#include <thread>

namespace lbm::nats {

using namespace lbm::core;

namespace {

constexpr const char* IdentityHeader = "Lbm-Id";
constexpr const char* PropertyHeader = "Lbm-Prop";
constexpr std::uint32_t HasProperties = 1; // Header::value of a message
constexpr size_t MaxHeldUnknown = 100000;  // messages kept for a source not yet announced
constexpr int64_t AckWaitNanos = 24LL * 3600 * 1000000000LL; // redelivery comes from the restart, not a timer
constexpr size_t AckEvery = 1024; // released messages one acknowledgement covers at most
// A store's cost is per message it stores and delivers, not per byte: once
// StoreFlight publishes to each store await its answer, a source's further
// messages are gathered and go as one batch when an answer comes (or at
// BatchBytes). An idle source's message goes at once.
constexpr int StoreFlight = 8;
constexpr size_t BatchBytes = 64 * 1024;
// No answer for this long while a batch waits: the answers are counted as
// lost (a server gone and back) and the batch goes.
constexpr auto StoreStall = std::chrono::seconds(1);

// Set while a libnats callback or one of the transport's threads runs: a
// transport freed there is taken apart on a thread of its own.
thread_local int t_natsThread = 0;
struct NatsThread {
    NatsThread() { ++t_natsThread; }
    ~NatsThread() { --t_natsThread; }
};

struct Key {
    std::uint64_t session;
    std::uint32_t index;
    bool operator==(const Key& o) const noexcept { return session == o.session && index == o.index; }
};
struct KeyHash {
    size_t operator()(const Key& k) const noexcept { return std::hash<std::uint64_t>()(k.session * 31 + k.index); }
};

std::string statusText(natsStatus s)
{
    const char* last = nats_GetLastError(nullptr);
    return std::string("nats: ") + natsStatus_GetText(s) + (last && *last ? std::string(" (") + last + ")" : "");
}

std::uint64_t fnv(const std::string& s)
{
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
}

std::string hex64(std::uint64_t v)
{
    char b[17];
    std::snprintf(b, sizeof b, "%016llx", static_cast<unsigned long long>(v));
    return b;
}

std::uint64_t newSession()
{
    std::random_device rd;
    std::uint64_t s = (std::uint64_t(rd()) << 32) ^ rd() ^ (std::uint64_t(getpid()) << 17)
                      ^ static_cast<std::uint64_t>(Clock::now().time_since_epoch().count());
    return s ? s : 1;
}

class Core;

// What libnats callbacks and response routes reach a transport through;
// emptied when the transport goes and kept to the end of the process, since
// libnats may still call with it.
struct Link {
    std::shared_mutex lock;
    Core* core = nullptr;
};

// The process-wide tables below are never destroyed: a transport may be
// taken apart on a thread of its own while the process exits.
std::mutex g_linksMutex;
std::vector<std::shared_ptr<Link>>& retiredLinks()
{
    static auto* l = new std::vector<std::shared_ptr<Link>>;
    return *l;
}
// Inboxes of the transports of this process, so that a response to a
// request of this process knows whether the request still lives.
std::unordered_map<std::string, std::weak_ptr<Link>>& localInboxes()
{
    static auto* m = new std::unordered_map<std::string, std::weak_ptr<Link>>;
    return *m;
}

// Transports taken apart on threads of their own (their last holder let go
// on one of their libnats threads): those done are joined when another
// starts, the rest when the process exits.
class Teardowns {
public:
    ~Teardowns()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        for (auto& t : _threads) t.thread.join();
    }
    template <class F>
    void start(F&& f)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        for (auto it = _threads.begin(); it != _threads.end();) {
            if (!it->done->load(std::memory_order_acquire)) {
                ++it;
                continue;
            }
            it->thread.join();
            it = _threads.erase(it);
        }
        auto done = std::make_shared<std::atomic<bool>>(false);
        _threads.push_back(Entry{std::thread([f = std::forward<F>(f), done]() mutable {
                                     f();
                                     done->store(true, std::memory_order_release);
                                 }),
                                 done});
    }

private:
    struct Entry {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex _mutex;
    std::vector<Entry> _threads;
};
Teardowns& teardowns()
{
    static Teardowns t;
    return t;
}

// Properties as header values: hex(name) ":" type ":" hex(bytes).
void addProperties(natsMsg* m, const lbm_msg_properties_stct& props)
{
    for (const auto& p : props.properties) {
        const std::string v = toHex(p.name) + ":" + std::to_string(p.type) + ":" + toHex(p.bytes);
        natsMsgHeader_Add(m, PropertyHeader, v.c_str());
    }
}

std::unique_ptr<lbm_msg_properties_stct> readProperties(natsMsg* m)
{
    const char** values = nullptr;
    int count = 0;
    if (natsMsgHeader_Values(m, PropertyHeader, &values, &count) != NATS_OK) return nullptr;
    auto props = std::make_unique<lbm_msg_properties_stct>();
    for (int i = 0; i < count; ++i) {
        const std::string v = values[i];
        const size_t a = v.find(':'), b = a == std::string::npos ? a : v.find(':', a + 1);
        if (b == std::string::npos) continue;
        lbm_msg_properties_stct::Property p;
        if (!fromHex(v.substr(0, a).c_str(), p.name) || !fromHex(v.substr(b + 1).c_str(), p.bytes)) continue;
        p.type = std::atoi(v.substr(a + 1, b - a - 1).c_str());
        props->properties.push_back(std::move(p));
    }
    std::free(values);
    return props;
}

// Responses of a request sent from here: straight to the request.
class InboxRoute final : public ResponseRoute {
public:
    InboxRoute(Request& req, std::string reply) : reply(std::move(reply)), _req(&req) {}
    int respond(const char* data, size_t len) override
    {
        if (_req->closed()) return fail(LBM_EOP, "the request was deleted");
        _req->respond(data, len);
        return LBM_OK;
    }
    const std::string reply;

private:
    Ref<Request> _req;
};

// Responses of a request heard on NATS: to its reply subject.
class ReplyRoute final : public ResponseRoute {
public:
    ReplyRoute(std::shared_ptr<Link> link, std::string reply) : _link(std::move(link)), _reply(std::move(reply)) {}
    int respond(const char* data, size_t len) override;

private:
    std::shared_ptr<Link> _link;
    std::string _reply;
};

struct SourceRecord {
    Ref<Source> source; // null once closed
    std::uint32_t index = 0;
    std::string subject;
    std::vector<std::string> storeSubjects;
    std::string identity, identityHex;
    std::mutex lock;
    bool storesReady = false;
    std::vector<natsMsg*> queued; // stored messages sent before the streams were there
    struct Acks {
        int answers = 0, stored = 0;
    };
    std::unordered_map<lbm_uint_t, Acks> acks; // more than one store: answers per message
    int inFlight = 0;              // stored publishes the stores have not answered
    Clock::time_point answered{};  // the last answer, or the publish that found none in flight
    std::string batch;             // messages gathered meanwhile: a batch message; empty: none
    std::uint32_t batchCount = 0, batchFirst = 0;
    bool persistent() const noexcept { return !storeSubjects.empty(); }
    bool flightFull() const noexcept { return inFlight >= StoreFlight * static_cast<int>(storeSubjects.size()); }
};

struct RcvState;

// One receiver's registration with one store for one topic: a JetStream
// consumer, and the messages it delivered that are not yet acknowledged, in
// stream order. Acknowledgement is cumulative, so a message is acknowledged
// only once it and every one before it have been released.
struct Consumer {
    RcvState* owner = nullptr;
    std::string topic, store, stream, durable, filter;
    std::string name; // the server's name of it, once registered
    bool ready = false;
    int registrationFlags = 0;
    std::uint64_t redeliveredUpTo = 0; // stream sequences the last registration had delivered
    natsSubscription* sub = nullptr;
    std::vector<Key> waiting; // sources to announce once registered
    // A delivered message is kept only as the subject its acknowledgement
    // goes to: the message itself is freed at once, on the thread that heard it.
    struct Held {
        std::uint64_t seq;
        std::string ackSubject;
        std::uint32_t unreleased; // the frames made of it (a batch makes several) not yet released
    };
    std::deque<Held> held;
    std::uint64_t lastSeq = 0;
    std::string ackDue; // of the last of the released run at the front, not yet acknowledged; empty: none
    size_t unacked = 0;  // released messages ackDue stands for
};

// A source as one receiver knows it, with the memory of the frames the
// receiver makes of its messages (under the receiver's lock, so one at a time).
struct Peer {
    Peer() = default;
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;
    ~Peer()
    {
        if (pool) pool->retire();
        for (auto& e : early) natsMsg_Destroy(e.second);
    }
    void know(const Ref<Identity>& id)
    {
        if (pool) return;
        identity = id;
        pool = new FramePool(id);
    }

    Ref<Identity> identity;
    FramePool* pool = nullptr; // once the identity is known
    bool up = false;
    std::vector<std::pair<Header, natsMsg*>> early; // heard before the source was announced
    Clock::time_point since{};
    Clock::time_point queried{};
};

struct RcvState {
    Core* core = nullptr;
    Receiver* rcv = nullptr; // not used once closed
    bool wildcard = false;
    std::string topic; // or pattern
    std::string filter;
    int ordinal = -1; // among the context's receivers of its topic; -1: the context has no name, consumers are ephemeral
    natsSubscription* sub = nullptr;
    std::mutex lock;
    bool closed = false;
    std::unordered_map<Key, Peer, KeyHash> peers;
    std::map<std::pair<std::string, std::string>, std::unique_ptr<Consumer>> consumers;
    std::unordered_map<const Frame*, std::pair<Consumer*, std::uint64_t>> frames;
    bool acksPosted = false; // the consumers' due acknowledgements are queued on the context
    std::unordered_map<std::string, std::pair<bool, std::string>> matched; // subject: wanted, topic; subscription thread only
};

struct Session {
    Clock::time_point heard;
    std::uint32_t presenceMs;
};

class Core {
public:
    explicit Core(Context& ctx);
    ~Core();
    int start();

    std::string host;

    int openSource(Source& src);
    void closeSource(Source& src);
    int send(Source& src, const Ref<Frame>& frame);
    int openReceiver(Receiver& rcv);
    void closeReceiver(Receiver& rcv);
    void released(Receiver& rcv, const Frame& frame);
    Ref<ResponseRoute> routeFor(Request& req);
    void sync(Receiver& rcv, std::function<void(bool)> done);

    int respond(const std::string& reply, const char* data, size_t len);
    bool requestLive(std::uint64_t id);
    void pubAck(natsMsg* msg, bool ok);

private:
    static void onTopic(natsConnection*, natsSubscription*, natsMsg* msg, void* closure);
    static void onStored(natsConnection*, natsSubscription*, natsMsg* msg, void* closure);
    static void onControl(natsConnection*, natsSubscription*, natsMsg* msg, void* closure);
    static void onInbox(natsConnection*, natsSubscription*, natsMsg* msg, void* closure);
    static void onComplete(void* closure);

    natsStatus subscribe(natsSubscription** sub, const std::string& subject, natsMsgHandler cb, void* closure);
    natsStatus subscribeTopic(RcvState* st);
    void watch(natsSubscription* sub);
    bool topicMessage(RcvState& st, const Header& h, natsMsg* msg, const std::string& topic);
    void storedMessage(Consumer& c, natsMsg* msg);
    void control(const Header& h, natsMsg* msg);

    Ref<Identity> identityOf(const Key& k, const char* data, size_t len);
    Ref<Frame> frameOf(const Header& h, natsMsg* msg, Peer& p);
    // Receiver's lock held.
    void up(RcvState& st, const Key& k, Peer& p, const SourceUpInfo& info);
    void down(RcvState& st, const Key& k);
    void release(Consumer& c, std::uint64_t seq);
    void acknowledge(Consumer& c);
    void sendAcks(RcvState& st);
    Consumer& consumer(RcvState& st, const std::string& topic, const std::string& store);

    void announce(SourceRecord& rec);
    void query(const std::string& filter);
    void clients(const Key& k, int delta);
    void publishControl(const Header& h, const std::string& payload = std::string());

    void registerStores(SourceRecord* rec);
    // The record's lock held.
    natsStatus publishStored(SourceRecord& rec, natsMsg*& m);
    void publishBatch(SourceRecord& rec);
    void storedBatch(RcvState& st, Consumer& c, std::uint64_t seq, natsMsg* msg, Peer& p, bool again);
    void registerConsumer(RcvState* st, Consumer* c);
    void recoverRegistrations(RcvState* st);
    void post(std::function<void()> job);
    struct SyncJob;
    void syncStep(const std::shared_ptr<SyncJob>& job);
    void adminLoop();
    void tickLoop();
    void tick(Clock::time_point now);

    // Set at start.
    std::string _url, _prefix, _name, _inbox;
    std::uint64_t _session;
    std::uint32_t _presenceMs;
    bool _asap;
    std::unique_ptr<SocketLoop> _loop; // the socket's own thread, unless sends are batched
    natsConnection* _nc = nullptr;
    jsCtx* _js = nullptr;
    std::shared_ptr<Link> _link;
    natsSubscription* _controlSub = nullptr;
    natsSubscription* _inboxSub = nullptr;

    std::mutex _mutex; // the tables below
    std::vector<std::unique_ptr<SourceRecord>> _sources;
    std::vector<std::unique_ptr<RcvState>> _receivers;
    std::unordered_map<Key, Ref<Identity>, KeyHash> _identities;
    std::unordered_map<std::uint64_t, Session> _sessions;
    std::unordered_map<std::uint64_t, Ref<Request>> _requests;
    std::uint64_t _nextRequest = 0;
    std::unordered_map<std::string, int> _ordinals;

    std::mutex _subsMutex;
    std::condition_variable _subsDone;
    int _liveSubs = 0;

    std::mutex _threadMutex;
    std::condition_variable _wake;
    std::deque<std::function<void()>> _jobs;
    bool _stopping = false;
    std::thread _admin, _ticker;
    Clock::time_point _lastBeat{}; // the ticker's
};

Core::Core(Context& ctx)
    : _session(newSession()),
      _presenceMs(2000),
      _asap(true),
      _link(std::make_shared<Link>())
{
    const OptionSet& o = ctx.options();
    const std::string* url = o.text("nats_url");
    const std::string* prefix = o.text("nats_subject_prefix");
    const std::string* presence = o.text("nats_presence_timeout_msec");
    const std::string* asap = o.text("nats_send_asap");
    _url = url ? *url : "nats://127.0.0.1:4222";
    _prefix = prefix ? *prefix : "lbm";
    if (presence) _presenceMs = static_cast<std::uint32_t>(std::strtoul(presence->c_str(), nullptr, 10));
    // Written at once by default, by the socket's own thread: the library's
    // own batching holds every send for a millisecond, on each hop of a
    // round trip.
    if (asap) _asap = *asap != "0";
    _name = ctx.name();
}

int Core::start()
{
    if (_prefix.empty() || _prefix.find_first_of(" \t\r\n*>") != std::string::npos || _prefix.front() == '.'
        || _prefix.back() == '.' || _prefix.find("..") != std::string::npos)
        return fail(LBM_EINVAL, "invalid nats_subject_prefix [" + _prefix + "]");
    if (_presenceMs < 100) return fail(LBM_EINVAL, "nats_presence_timeout_msec must be 100 or more");
    natsOptions* opts = nullptr;
    natsStatus s = natsOptions_Create(&opts);
    if (s == NATS_OK) s = natsOptions_SetURL(opts, _url.c_str());
    if (s == NATS_OK) s = natsOptions_SetName(opts, ("lbm " + _name).c_str());
    if (s == NATS_OK) s = natsOptions_SetTimeout(opts, 2000);
    if (s == NATS_OK) s = natsOptions_SetMaxReconnect(opts, -1);
    if (s == NATS_OK) s = natsOptions_SetReconnectWait(opts, 200);
    if (s == NATS_OK) s = natsOptions_SetSendAsap(opts, _asap);
    if (s == NATS_OK && _asap) {
        _loop = std::make_unique<SocketLoop>();
        s = _loop->attachTo(opts);
    }
    if (s == NATS_OK) s = natsConnection_Connect(&_nc, opts);
    natsOptions_Destroy(opts);
    if (s != NATS_OK) return fail(LBM_EOP, "cannot connect to " + _url + ": " + statusText(s));

    jsOptions jo;
    jsOptions_Init(&jo);
    jo.Wait = 5000;
    jo.PublishAsync.AckHandler = [](jsCtx*, natsMsg* msg, jsPubAck* pa, jsPubAckErr*, void* closure) {
        NatsThread inCallback;
        auto* link = static_cast<Link*>(closure);
        {
            std::shared_lock<std::shared_mutex> lock(link->lock);
            if (link->core) link->core->pubAck(msg, pa != nullptr);
        }
        natsMsg_Destroy(msg);
    };
    jo.PublishAsync.AckHandlerClosure = _link.get();
    s = natsConnection_JetStream(&_js, _nc, &jo);
    if (s != NATS_OK) return fail(LBM_EOP, "no JetStream context: " + statusText(s));

    natsInbox* inbox = nullptr;
    s = natsInbox_Create(&inbox);
    if (s != NATS_OK) return fail(LBM_ENOMEM, statusText(s));
    _inbox = inbox;
    natsInbox_Destroy(inbox);
    if ((s = subscribe(&_inboxSub, _inbox + ".*", onInbox, this)) != NATS_OK
        || (s = subscribe(&_controlSub, _prefix, onControl, this)) != NATS_OK)
        return fail(LBM_EOP, "cannot subscribe: " + statusText(s));

    char* ip = nullptr;
    int port = 0;
    host = natsConnection_GetLocalIPAndPort(_nc, &ip, &port) == NATS_OK && ip ? ip : "127.0.0.1";
    std::free(ip);
    _link->core = this;
    {
        std::lock_guard<std::mutex> lock(g_linksMutex);
        localInboxes()[_inbox] = _link;
    }
    _admin = std::thread([this] { adminLoop(); });
    _ticker = std::thread([this] { tickLoop(); });
    Header hb{HeartbeatMsg, 0, _session, 0, _presenceMs};
    publishControl(hb);
    return LBM_OK;
}

Core::~Core()
{
    {
        std::lock_guard<std::mutex> lock(_threadMutex);
        _stopping = true;
    }
    _wake.notify_all();
    if (_admin.joinable()) _admin.join();
    if (_ticker.joinable()) _ticker.join();
    if (_nc) natsConnection_FlushTimeout(_nc, 1000); // the last ends of sources go out
    {
        std::unique_lock<std::shared_mutex> lock(_link->lock);
        _link->core = nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(g_linksMutex);
        localInboxes().erase(_inbox);
        retiredLinks().push_back(_link);
    }
    // Every subscription closed, and its handler returned, before the state goes.
    std::vector<natsSubscription*> subs{_controlSub, _inboxSub};
    for (auto& st : _receivers) {
        subs.push_back(st->sub);
        for (auto& c : st->consumers) subs.push_back(c.second->sub);
    }
    for (auto* sub : subs)
        if (sub) natsSubscription_Unsubscribe(sub);
    if (_loop)
        for (auto& st : _receivers) _loop->stopDelivering(st->sub);
    {
        std::unique_lock<std::mutex> lock(_subsMutex);
        _subsDone.wait_for(lock, std::chrono::seconds(10), [this] { return _liveSubs == 0; });
    }
    for (auto* sub : subs)
        if (sub) natsSubscription_Destroy(sub);
    for (auto& rec : _sources)
        for (auto* m : rec->queued) natsMsg_Destroy(m);
    if (_js) jsCtx_Destroy(_js);
    if (_nc) natsConnection_Close(_nc);
    // Closed, the connection no longer calls the loop; the loop may still
    // have been in it until it ends.
    if (_loop) _loop->stop();
    if (_nc) natsConnection_Destroy(_nc);
}

natsStatus Core::subscribe(natsSubscription** sub, const std::string& subject, natsMsgHandler cb, void* closure)
{
    natsStatus s = natsConnection_Subscribe(sub, _nc, subject.c_str(), cb, closure);
    if (s != NATS_OK) return s;
    watch(*sub);
    return NATS_OK;
}

// A receiver's messages are handed on by the socket's thread as it reads
// them, not by a thread of the library's that it would have to wake.
natsStatus Core::subscribeTopic(RcvState* st)
{
    if (!_loop) return subscribe(&st->sub, st->filter, onTopic, st);
    natsStatus s = natsConnection_SubscribeSync(&st->sub, _nc, st->filter.c_str());
    if (s != NATS_OK) return s;
    natsSubscription_SetPendingLimits(st->sub, 1000000, 512 * 1024 * 1024);
    _loop->deliverHere(_nc, st->sub, onTopic, st);
    return NATS_OK;
}

// The subscription's end is counted, and its pending room made large: a
// slow context must not make the client drop messages.
void Core::watch(natsSubscription* sub)
{
    natsSubscription_SetPendingLimits(sub, 1000000, 512 * 1024 * 1024);
    {
        std::lock_guard<std::mutex> lock(_subsMutex);
        ++_liveSubs;
    }
    if (natsSubscription_SetOnCompleteCB(sub, onComplete, this) != NATS_OK) {
        std::lock_guard<std::mutex> lock(_subsMutex);
        --_liveSubs;
    }
}

void Core::onComplete(void* closure)
{
    auto* self = static_cast<Core*>(closure);
    std::lock_guard<std::mutex> lock(self->_subsMutex);
    --self->_liveSubs;
    self->_subsDone.notify_all();
}

void Core::post(std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> lock(_threadMutex);
        if (_stopping) return;
        _jobs.push_back(std::move(job));
    }
    _wake.notify_all();
}

// Store registrations ask the server and wait for its answer: on a thread
// of their own, never on a sender's or a context's.
void Core::adminLoop()
{
    NatsThread own;
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(_threadMutex);
            _wake.wait(lock, [this] { return _stopping || !_jobs.empty(); });
            if (_stopping) return;
            job = std::move(_jobs.front());
            _jobs.pop_front();
        }
        job();
    }
}

void Core::tickLoop()
{
    NatsThread own;
    const auto period = std::chrono::milliseconds(std::max<std::uint32_t>(10, _presenceMs / 10));
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(_threadMutex);
            if (_wake.wait_for(lock, period, [this] { return _stopping; })) return;
        }
        tick(Clock::now());
    }
}

// Heartbeats five times per presence timeout; a session unheard for half of
// its timeout is gone, so that its sources end within the timeout of its
// last sign of life.
void Core::tick(Clock::time_point now)
{
    if (now - _lastBeat >= std::chrono::milliseconds(_presenceMs / 5)) {
        _lastBeat = now;
        publishControl(Header{HeartbeatMsg, 0, _session, 0, _presenceMs});
    }
    std::unordered_map<std::uint64_t, Session> sessions;
    std::vector<RcvState*> receivers;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        sessions = _sessions;
        for (auto& r : _receivers) receivers.push_back(r.get());
        for (auto it = _requests.begin(); it != _requests.end();)
            it = it->second->closed() ? _requests.erase(it) : std::next(it);
    }
    std::vector<SourceRecord*> sources;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        for (auto& rec : _sources)
            if (rec->persistent()) sources.push_back(rec.get());
    }
    for (SourceRecord* rec : sources) {
        std::lock_guard<std::mutex> lock(rec->lock);
        if (rec->batch.empty() || now - rec->answered < StoreStall) continue;
        rec->inFlight = 0; // answers lost
        publishBatch(*rec);
    }
    const auto ownPresence = std::chrono::milliseconds(_presenceMs);
    for (RcvState* st : receivers) {
        std::lock_guard<std::mutex> lock(st->lock);
        if (st->closed) continue;
        std::vector<Key> gone;
        for (auto& entry : st->peers) {
            Peer& p = entry.second;
            if (!p.up) {
                if (!p.early.empty() && now - p.since > ownPresence) {
                    gone.push_back(entry.first); // never announced
                } else if (!p.early.empty() && now - p.queried > ownPresence / 5) {
                    p.queried = now;
                    query(natsMsg_GetSubject(p.early.front().second));
                }
                continue;
            }
            auto s = sessions.find(entry.first.session);
            if (s == sessions.end()) continue;
            if (now - s->second.heard > std::chrono::milliseconds(s->second.presenceMs / 2)) gone.push_back(entry.first);
        }
        for (const Key& k : gone) {
            if (st->peers[k].up)
                down(*st, k);
            else
                st->peers.erase(k);
        }
    }
}

// ---- Sending ----------------------------------------------------------------

void Core::publishControl(const Header& h, const std::string& payload)
{
    std::string buf(HeaderSize + payload.size(), '\0');
    putHeader(buf.data(), h);
    std::memcpy(buf.data() + HeaderSize, payload.data(), payload.size());
    natsConnection_Publish(_nc, _prefix.c_str(), buf.data(), static_cast<int>(buf.size()));
}

void Core::announce(SourceRecord& rec)
{
    std::string buf(HeaderSize, '\0');
    putHeader(buf.data(), Header{AnnounceMsg, 0, _session, rec.index, 0});
    buf += rec.identity;
    natsConnection_Publish(_nc, rec.subject.c_str(), buf.data(), static_cast<int>(buf.size()));
}

void Core::query(const std::string& filter) { publishControl(Header{QueryMsg, 0, _session, 0, 0}, filter); }

void Core::clients(const Key& k, int delta)
{
    publishControl(Header{ClientMsg, 0, k.session, k.index, static_cast<std::uint32_t>(delta)});
}

int Core::openSource(Source& src)
{
    auto owned = std::make_unique<SourceRecord>();
    SourceRecord* rec = owned.get();
    rec->source = Ref<Source>(&src);
    rec->subject = topicSubject(_prefix, src.topic());
    for (const auto& store : src.identity()->stores) rec->storeSubjects.push_back(storeSubject(store, _prefix, src.topic()));
    rec->identity = encodeIdentity(*src.identity());
    rec->identityHex = toHex(rec->identity);
    {
        std::lock_guard<std::mutex> lock(_mutex);
        rec->index = static_cast<std::uint32_t>(_sources.size());
        _sources.push_back(std::move(owned));
    }
    src.transportData = rec;
    if (rec->persistent())
        post([this, rec] { registerStores(rec); });
    else
        announce(*rec);
    return LBM_OK;
}

// A store is a stream holding its subjects; making it again with the same
// settings is harmless, so every source makes the streams it needs.
void Core::registerStores(SourceRecord* rec)
{
    Ref<Source> src;
    {
        std::lock_guard<std::mutex> lock(rec->lock);
        src = rec->source;
    }
    if (!src) return;
    const auto& stores = src->identity()->stores;
    for (size_t i = 0; i < stores.size(); ++i) {
        const std::string name = storeStream(stores[i]);
        const std::string subjects = storeSubjects(stores[i]);
        const char* list[] = {subjects.c_str()};
        jsStreamConfig cfg;
        jsStreamConfig_Init(&cfg);
        cfg.Name = name.c_str();
        cfg.Subjects = list;
        cfg.SubjectsLen = 1;
        cfg.Storage = js_FileStorage;
        jsStreamInfo* info = nullptr;
        jsErrCode ec = static_cast<jsErrCode>(0);
        const natsStatus s = js_AddStream(&info, _js, &cfg, nullptr, &ec);
        jsStreamInfo_Destroy(info);
        // 10058: there already, made with other settings; it holds the subjects all the same.
        if (s == NATS_OK || ec == 10058) {
            src->storeRegistered(i);
            continue;
        }
        std::string text = "store " + std::to_string(i) + " registration failed: " + statusText(s);
        src->context().post([src, text]() mutable { src->event(LBM_SRC_EVENT_UME_REGISTRATION_ERROR, text.data()); });
    }
    {
        std::lock_guard<std::mutex> lock(rec->lock);
        for (natsMsg*& m : rec->queued) {
            Header h;
            if (getHeader(natsMsg_GetData(m), static_cast<size_t>(natsMsg_GetDataLength(m)), h) && h.kind == DataMsg)
                publishStored(*rec, m);
            else
                js_PublishMsgAsync(_js, &m, nullptr);
            natsMsg_Destroy(m);
        }
        rec->queued.clear();
        rec->storesReady = true;
    }
    announce(*rec);
}

void Core::closeSource(Source& src)
{
    auto* rec = static_cast<SourceRecord*>(src.transportData);
    std::string buf(HeaderSize, '\0');
    putHeader(buf.data(), Header{EndMsg, 0, _session, rec->index, 0});
    std::lock_guard<std::mutex> lock(rec->lock);
    if (!rec->persistent()) {
        natsConnection_Publish(_nc, rec->subject.c_str(), buf.data(), static_cast<int>(buf.size()));
    } else {
        // The end goes behind the source's messages, into its stores.
        if (!rec->batch.empty()) publishBatch(*rec);
        for (const auto& subject : rec->storeSubjects) {
            natsMsg* m = nullptr;
            if (natsMsg_Create(&m, subject.c_str(), nullptr, buf.data(), static_cast<int>(buf.size())) != NATS_OK) continue;
            natsMsgHeader_Set(m, IdentityHeader, rec->identityHex.c_str());
            if (rec->storesReady)
                js_PublishMsgAsync(_js, &m, nullptr);
            else
                rec->queued.push_back(std::exchange(m, nullptr));
            natsMsg_Destroy(m);
        }
    }
    rec->source.reset();
}

int Core::send(Source& src, const Ref<Frame>& frame)
{
    auto* rec = static_cast<SourceRecord*>(src.transportData);
    thread_local std::string buf;
    const Frame& f = *frame;
    const bool request = f.type == LBM_MSG_REQUEST;
    buf.resize(HeaderSize + f.size());
    putHeader(buf.data(), Header{request ? RequestMsg : DataMsg, f.sequenceNumber, _session, rec->index,
                                 f.properties ? HasProperties : 0});
    if (f.size()) std::memcpy(buf.data() + HeaderSize, f.data(), f.size());
    const int len = static_cast<int>(buf.size());

    if (!request && rec->persistent()) {
        int taken = 0;
        natsStatus last = NATS_OK;
        std::lock_guard<std::mutex> lock(rec->lock);
        if (rec->storesReady && !f.properties && f.size() + 8 + HeaderSize <= BatchBytes
            && (!rec->batch.empty() || rec->flightFull())) {
            if (rec->batch.size() + 8 + f.size() > BatchBytes) publishBatch(*rec);
            if (rec->batch.empty()) {
                rec->batch.assign(HeaderSize, '\0');
                rec->batchFirst = f.sequenceNumber;
            }
            putBatchEntry(rec->batch, f.sequenceNumber, f.data(), f.size());
            ++rec->batchCount;
            return Transport::Sent;
        }
        if (!rec->batch.empty()) publishBatch(*rec); // what was gathered goes first
        for (const auto& subject : rec->storeSubjects) {
            natsMsg* m = nullptr;
            natsStatus s = natsMsg_Create(&m, subject.c_str(), nullptr, buf.data(), len);
            if (s == NATS_OK) s = natsMsgHeader_Set(m, IdentityHeader, rec->identityHex.c_str());
            if (s == NATS_OK && f.properties) addProperties(m, *f.properties);
            if (s == NATS_OK && !rec->storesReady) {
                rec->queued.push_back(std::exchange(m, nullptr));
            } else if (s == NATS_OK) {
                s = publishStored(*rec, m);
            }
            natsMsg_Destroy(m);
            if (s == NATS_OK)
                ++taken;
            else
                last = s;
        }
        return taken ? Transport::Sent : fail(LBM_EOP, "stores took nothing: " + statusText(last));
    }

    const char* reply = nullptr;
    if (request)
        if (auto* route = dynamic_cast<InboxRoute*>(f.route.get())) reply = route->reply.c_str();
    auto publish = [&] {
        if (!f.properties && !reply) return natsConnection_Publish(_nc, rec->subject.c_str(), buf.data(), len);
        natsMsg* m = nullptr;
        natsStatus s = natsMsg_Create(&m, rec->subject.c_str(), reply, buf.data(), len);
        if (s == NATS_OK && f.properties) addProperties(m, *f.properties);
        if (s == NATS_OK) s = natsConnection_PublishMsg(_nc, m);
        natsMsg_Destroy(m);
        return s;
    };
    const natsStatus s = _loop ? _loop->sendNow(_nc, publish) : publish();
    return s == NATS_OK ? Transport::Sent : fail(LBM_EOP, "send failed: " + statusText(s));
}

natsStatus Core::publishStored(SourceRecord& rec, natsMsg*& m)
{
    const natsStatus s = js_PublishMsgAsync(_js, &m, nullptr);
    if (s == NATS_OK && rec.inFlight++ == 0) rec.answered = Clock::now();
    return s;
}

// The gathered messages, one batch message to each store. One the stores
// refuse never turns stable, as a message of its own would not.
void Core::publishBatch(SourceRecord& rec)
{
    putHeader(rec.batch.data(), Header{BatchMsg, rec.batchFirst, _session, rec.index, rec.batchCount});
    for (const auto& subject : rec.storeSubjects) {
        natsMsg* m = nullptr;
        natsStatus s = natsMsg_Create(&m, subject.c_str(), nullptr, rec.batch.data(), static_cast<int>(rec.batch.size()));
        if (s == NATS_OK) s = natsMsgHeader_Set(m, IdentityHeader, rec.identityHex.c_str());
        if (s == NATS_OK) publishStored(rec, m);
        natsMsg_Destroy(m);
    }
    rec.batch.clear();
    rec.batchCount = 0;
}

void Core::pubAck(natsMsg* msg, bool ok)
{
    const char* data = natsMsg_GetData(msg);
    const size_t len = static_cast<size_t>(natsMsg_GetDataLength(msg));
    Header h;
    if (!getHeader(data, len, h) || (h.kind != DataMsg && h.kind != BatchMsg) || h.session != _session) return;
    std::vector<lbm_uint_t> seqs;
    if (h.kind == DataMsg) {
        seqs.push_back(h.seq);
    } else {
        const char* p = data + HeaderSize;
        std::uint32_t seq;
        const char* body;
        size_t n;
        while (nextBatchEntry(p, data + len, seq, body, n)) seqs.push_back(seq);
    }
    SourceRecord* rec = nullptr;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (h.index < _sources.size()) rec = _sources[h.index].get();
    }
    if (!rec) return;
    Ref<Source> src;
    std::vector<lbm_uint_t> stable;
    {
        std::lock_guard<std::mutex> lock(rec->lock);
        if (rec->inFlight > 0) --rec->inFlight;
        rec->answered = Clock::now();
        if (!rec->source) return;
        src = rec->source;
        const size_t stores = rec->storeSubjects.size();
        for (const lbm_uint_t seq : seqs) {
            if (stores == 1) {
                if (ok) stable.push_back(seq);
                continue;
            }
            auto& a = rec->acks[seq];
            ++a.answers;
            if (ok && ++a.stored * 2 > static_cast<int>(stores) && (a.stored - 1) * 2 <= static_cast<int>(stores))
                stable.push_back(seq); // the answer that made the majority
            if (a.answers >= static_cast<int>(stores)) rec->acks.erase(seq);
        }
        if (!rec->batch.empty() && !rec->flightFull()) publishBatch(*rec);
    }
    // Outside the record's lock: the source takes its send lock, which a sender holds around ours.
    for (const lbm_uint_t seq : stable) src->stored(seq);
}

// ---- Requests and responses -------------------------------------------------

Ref<ResponseRoute> Core::routeFor(Request& req)
{
    std::uint64_t id;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        id = ++_nextRequest;
        _requests[id] = Ref<Request>(&req);
    }
    return Ref<ResponseRoute>(new InboxRoute(req, _inbox + "." + std::to_string(id)));
}

bool Core::requestLive(std::uint64_t id)
{
    std::lock_guard<std::mutex> lock(_mutex);
    auto it = _requests.find(id);
    return it != _requests.end() && !it->second->closed();
}

int Core::respond(const std::string& reply, const char* data, size_t len)
{
    const natsStatus s = natsConnection_Publish(_nc, reply.c_str(), data, static_cast<int>(len));
    return s == NATS_OK ? LBM_OK : fail(LBM_EOP, "response failed: " + statusText(s));
}

int ReplyRoute::respond(const char* data, size_t len)
{
    // A request of this process tells at once whether it still lives.
    const size_t dot = _reply.rfind('.');
    if (dot != std::string::npos) {
        std::shared_ptr<Link> local;
        {
            std::lock_guard<std::mutex> lock(g_linksMutex);
            auto it = localInboxes().find(_reply.substr(0, dot));
            if (it != localInboxes().end()) local = it->second.lock();
        }
        if (local) {
            std::shared_lock<std::shared_mutex> lock(local->lock);
            if (!local->core || !local->core->requestLive(std::strtoull(_reply.c_str() + dot + 1, nullptr, 10)))
                return fail(LBM_EOP, "the request was deleted");
        }
    }
    std::shared_lock<std::shared_mutex> lock(_link->lock);
    if (!_link->core) return fail(LBM_EOP, "the context of the request's receiver is deleted");
    return _link->core->respond(_reply, data, len);
}

void Core::onInbox(natsConnection*, natsSubscription*, natsMsg* msg, void* closure)
{
    NatsThread inCallback;
    auto* self = static_cast<Core*>(closure);
    const char* subject = natsMsg_GetSubject(msg);
    const char* dot = std::strrchr(subject, '.');
    Ref<Request> req;
    if (dot) {
        std::lock_guard<std::mutex> lock(self->_mutex);
        auto it = self->_requests.find(std::strtoull(dot + 1, nullptr, 10));
        if (it != self->_requests.end()) req = it->second;
    }
    if (req && !req->closed()) req->respond(natsMsg_GetData(msg), static_cast<size_t>(natsMsg_GetDataLength(msg)));
    natsMsg_Destroy(msg);
}

// ---- Control subject --------------------------------------------------------

void Core::onControl(natsConnection*, natsSubscription*, natsMsg* msg, void* closure)
{
    NatsThread inCallback;
    Header h;
    if (getHeader(natsMsg_GetData(msg), static_cast<size_t>(natsMsg_GetDataLength(msg)), h))
        static_cast<Core*>(closure)->control(h, msg);
    natsMsg_Destroy(msg);
}

void Core::control(const Header& h, natsMsg* msg)
{
    switch (h.kind) {
    case HeartbeatMsg: {
        std::lock_guard<std::mutex> lock(_mutex);
        _sessions[h.session] = Session{Clock::now(), std::max<std::uint32_t>(h.value, 100)};
        break;
    }
    case QueryMsg: {
        const std::string filter(natsMsg_GetData(msg) + HeaderSize,
                                 static_cast<size_t>(natsMsg_GetDataLength(msg)) - HeaderSize);
        std::vector<SourceRecord*> matching;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            for (auto& rec : _sources)
                if (filterMatches(filter, rec->subject)) matching.push_back(rec.get());
        }
        for (SourceRecord* rec : matching) {
            std::lock_guard<std::mutex> lock(rec->lock);
            if (rec->source && (!rec->persistent() || rec->storesReady)) announce(*rec);
        }
        break;
    }
    case ClientMsg: {
        if (h.session != _session) break;
        SourceRecord* rec = nullptr;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            if (h.index < _sources.size()) rec = _sources[h.index].get();
        }
        if (!rec) break;
        std::lock_guard<std::mutex> lock(rec->lock);
        if (rec->source) rec->source->addClients(static_cast<std::int32_t>(h.value));
        break;
    }
    default: break;
    }
}

// ---- Receiving --------------------------------------------------------------

int Core::openReceiver(Receiver& rcv)
{
    auto owned = std::make_unique<RcvState>();
    RcvState* st = owned.get();
    st->core = this;
    st->rcv = &rcv;
    st->wildcard = rcv.wildcard();
    st->topic = rcv.topic();
    st->filter = st->wildcard ? patternFilter(_prefix, rcv.topic()) : topicSubject(_prefix, rcv.topic());
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (!_name.empty()) st->ordinal = _ordinals[(st->wildcard ? "w:" : "t:") + rcv.topic()]++;
        _receivers.push_back(std::move(owned));
    }
    rcv.transportData = st;
    const natsStatus s = subscribeTopic(st);
    if (s != NATS_OK) {
        std::lock_guard<std::mutex> lock(st->lock);
        st->closed = true;
        return fail(LBM_EOP, "cannot subscribe: " + statusText(s));
    }
    // Once the server has the subscription, sources already there announce themselves.
    natsConnection_FlushTimeout(_nc, 2000);
    query(st->filter);
    if (st->ordinal >= 0 && !st->wildcard) post([this, st] { recoverRegistrations(st); });
    return LBM_OK;
}

// The registrations of a named receiver's earlier life, found in the stores
// themselves: what it had not released comes again even when its source is
// gone and no longer announces itself.
void Core::recoverRegistrations(RcvState* st)
{
    jsStreamNamesList* names = nullptr;
    jsErrCode ec = static_cast<jsErrCode>(0);
    if (js_StreamNames(&names, _js, nullptr, &ec) != NATS_OK || !names) return;
    const std::string durable = durableName(_name, _prefix, st->topic, false, st->ordinal, st->topic);
    for (int i = 0; i < names->Count; ++i) {
        const std::string stream = names->List[i];
        std::string store;
        if (stream.rfind("LBM_", 0) != 0 || !unescapeToken(stream.substr(4), store) || storeStream(store) != stream)
            continue;
        jsConsumerInfo* info = nullptr;
        if (js_GetConsumerInfo(&info, _js, stream.c_str(), durable.c_str(), nullptr, &ec) != NATS_OK) continue;
        jsConsumerInfo_Destroy(info);
        std::lock_guard<std::mutex> lock(st->lock);
        if (st->closed) break;
        consumer(*st, st->topic, store);
    }
    jsStreamNamesList_Destroy(names);
}

void Core::closeReceiver(Receiver& rcv)
{
    auto* st = static_cast<RcvState*>(rcv.transportData);
    std::vector<natsSubscription*> subs{st->sub};
    {
        std::lock_guard<std::mutex> lock(st->lock);
        st->closed = true;
        for (auto& p : st->peers)
            if (p.second.up) clients(p.first, -1);
        st->peers.clear();
        for (auto& entry : st->consumers) {
            Consumer& c = *entry.second;
            subs.push_back(c.sub);
            acknowledge(c); // what was released
            // Unreleased messages stay unacknowledged: the store gives them again.
            c.held.clear();
        }
        st->frames.clear();
    }
    // The server drops an ephemeral consumer once nobody listens to it.
    for (auto* sub : subs)
        if (sub) natsSubscription_Unsubscribe(sub);
}


void Core::onTopic(natsConnection*, natsSubscription*, natsMsg* msg, void* closure)
{
    NatsThread inCallback;
    auto* st = static_cast<RcvState*>(closure);
    Core& self = *st->core;
    Header h;
    bool kept = false;
    if (getHeader(natsMsg_GetData(msg), static_cast<size_t>(natsMsg_GetDataLength(msg)), h)) {
        // The topic's text is needed only to match a pattern and to register
        // with a store; a plain receiver's is its own.
        const char* subject = natsMsg_GetSubject(msg);
        const std::string* topic = &st->rcv->topic();
        if (st->wildcard) {
            // The pattern's literal start narrowed the subscription; the expression decides.
            auto it = st->matched.find(subject);
            if (it == st->matched.end()) {
                if (st->matched.size() > 10000) st->matched.clear();
                std::string t;
                const bool wanted = subjectTopic(self._prefix, subject, t) && st->rcv->matches(t);
                it = st->matched.emplace(subject, std::make_pair(wanted, t)).first;
            }
            topic = it->second.first ? &it->second.second : nullptr;
        }
        if (topic) kept = self.topicMessage(*st, h, msg, *topic);
    }
    // Freed later, with others, when this is the socket's thread.
    if (!kept && !(self._loop && self._loop->release(msg))) natsMsg_Destroy(msg);
}

Ref<Identity> Core::identityOf(const Key& k, const char* data, size_t len)
{
    std::lock_guard<std::mutex> lock(_mutex);
    auto it = _identities.find(k);
    if (it != _identities.end()) return it->second;
    if (!data) return nullptr;
    Ref<Identity> id(new Identity);
    if (!decodeIdentity(data, len, *id)) return nullptr;
    _identities.emplace(k, id);
    // A session first met through its source counts as heard now.
    _sessions.emplace(k.session, Session{Clock::now(), _presenceMs});
    return id;
}

// The receiver's lock held, the peer's identity known.
Ref<Frame> Core::frameOf(const Header& h, natsMsg* msg, Peer& p)
{
    const char* data = natsMsg_GetData(msg);
    const size_t len = static_cast<size_t>(natsMsg_GetDataLength(msg));
    Ref<Frame> f = Frame::make(h.kind == RequestMsg ? LBM_MSG_REQUEST : LBM_MSG_DATA, data + HeaderSize,
                               len - HeaderSize, p.pool);
    f->sequenceNumber = h.seq;
    if (h.value & HasProperties) f->properties = readProperties(msg);
    if (h.kind == RequestMsg)
        if (const char* reply = natsMsg_GetReply(msg)) f->route = Ref<ResponseRoute>(new ReplyRoute(_link, reply));
    return f;
}

// True when the message is kept (its source not yet known).
bool Core::topicMessage(RcvState& st, const Header& h, natsMsg* msg, const std::string& topic)
{
    const Key k{h.session, h.index};
    const char* data = natsMsg_GetData(msg);
    const size_t len = static_cast<size_t>(natsMsg_GetDataLength(msg));
    switch (h.kind) {
    case AnnounceMsg: {
        Ref<Identity> id = identityOf(k, data + HeaderSize, len - HeaderSize);
        if (!id) return false;
        std::lock_guard<std::mutex> lock(st.lock);
        if (st.closed) return false;
        Peer& p = st.peers[k];
        if (p.up) return false;
        p.know(id);
        if (id->stores.empty()) {
            up(st, k, p, SourceUpInfo());
            return false;
        }
        // A persistent source is heard through its first store.
        Consumer& c = consumer(st, topic, id->stores[0]);
        if (c.ready)
            up(st, k, p, SourceUpInfo{c.registrationFlags, 0, false, 0, 0, 0});
        else if (std::find(c.waiting.begin(), c.waiting.end(), k) == c.waiting.end())
            c.waiting.push_back(k);
        return false;
    }
    case DataMsg:
    case RequestMsg: {
        std::lock_guard<std::mutex> lock(st.lock);
        if (st.closed) return false;
        Peer& p = st.peers[k];
        if (p.up) {
            st.rcv->deliver(frameOf(h, msg, p));
            return false;
        }
        // Kept until the source says who it is; asked at once.
        if (p.early.size() >= MaxHeldUnknown) return false;
        if (p.early.empty()) {
            p.since = p.queried = Clock::now();
            query(natsMsg_GetSubject(msg));
        }
        p.early.emplace_back(h, msg);
        return true;
    }
    case EndMsg: {
        std::lock_guard<std::mutex> lock(st.lock);
        auto it = st.peers.find(k);
        if (st.closed || it == st.peers.end()) return false;
        if (it->second.up)
            down(st, k);
        else
            st.peers.erase(it);
        return false;
    }
    default: return false;
    }
}

void Core::up(RcvState& st, const Key& k, Peer& p, const SourceUpInfo& info)
{
    st.rcv->sourceUp(p.identity, info);
    p.up = true;
    for (auto& e : p.early) {
        st.rcv->deliver(frameOf(e.first, e.second, p));
        natsMsg_Destroy(e.second);
    }
    p.early.clear();
    clients(k, 1);
}

void Core::down(RcvState& st, const Key& k)
{
    auto it = st.peers.find(k);
    if (it == st.peers.end()) return;
    st.rcv->sourceDown(it->second.identity);
    st.peers.erase(it);
    clients(k, -1);
}

Consumer& Core::consumer(RcvState& st, const std::string& topic, const std::string& store)
{
    auto& slot = st.consumers[{topic, store}];
    if (!slot) {
        slot = std::make_unique<Consumer>();
        Consumer* c = slot.get();
        c->owner = &st;
        c->topic = topic;
        c->store = store;
        c->stream = storeStream(store);
        c->filter = storeSubject(store, _prefix, topic);
        if (st.ordinal >= 0) c->durable = durableName(_name, _prefix, st.topic, st.wildcard, st.ordinal, topic);
        post([this, s = &st, c] { registerConsumer(s, c); });
    }
    return *slot;
}

// Registration with a store: a consumer of the topic's stored messages. A
// durable one that is there already had delivered messages to the
// receiver's last life: it starts again after the last one that life
// acknowledged, and what it had delivered comes flagged as retransmitted.
void Core::registerConsumer(RcvState* st, Consumer* c)
{
    jsConsumerConfig cfg;
    jsConsumerConfig_Init(&cfg);
    cfg.AckPolicy = js_AckAll;
    cfg.AckWait = AckWaitNanos;
    cfg.MaxAckPending = 65536;
    cfg.MaxDeliver = -1;
    cfg.FilterSubject = c->filter.c_str();
    natsInbox* deliver = nullptr;
    natsInbox_Create(&deliver);
    cfg.DeliverSubject = deliver;
    int flags = 0;
    std::uint64_t delivered = 0, acknowledged = 0;
    jsErrCode ec = static_cast<jsErrCode>(0);
    if (!c->durable.empty()) {
        cfg.Durable = c->durable.c_str();
        jsConsumerInfo* old = nullptr;
        if (js_GetConsumerInfo(&old, _js, c->stream.c_str(), c->durable.c_str(), nullptr, &ec) == NATS_OK) {
            flags = LBM_MSG_UME_REGISTRATION_SUCCESS_EX_FLAG_OLD;
            delivered = old->Delivered.Stream;
            cfg.DeliverPolicy = js_DeliverByStartSequence;
            acknowledged = old->AckFloor.Stream;
            cfg.OptStartSeq = acknowledged + 1;
            jsConsumerInfo_Destroy(old);
            js_DeleteConsumer(_js, c->stream.c_str(), c->durable.c_str(), nullptr, &ec);
        }
    }
    jsConsumerInfo* info = nullptr;
    natsStatus s = js_AddConsumer(&info, _js, c->stream.c_str(), &cfg, nullptr, &ec);
    const std::string name = s == NATS_OK && info && info->Name ? info->Name : "";
    jsConsumerInfo_Destroy(info);
    natsInbox_Destroy(deliver);
    {
        std::lock_guard<std::mutex> lock(st->lock);
        if (st->closed) return;
        c->name = name;
        // What the earlier life acknowledged does not come again: it counts as handed over.
        c->lastSeq = std::max(c->lastSeq, acknowledged);
        c->ready = true;
        c->registrationFlags = flags;
        c->redeliveredUpTo = delivered;
        // Announced before the first stored message can come.
        for (const Key& k : c->waiting) {
            auto it = st->peers.find(k);
            if (it != st->peers.end() && !it->second.up)
                up(*st, k, it->second, SourceUpInfo{flags, 0, false, 0, 0, 0});
        }
        c->waiting.clear();
    }
    if (s != NATS_OK) return;
    jsSubOptions so;
    jsSubOptions_Init(&so);
    so.Stream = c->stream.c_str();
    so.Consumer = name.c_str();
    so.ManualAck = true;
    natsSubscription* sub = nullptr;
    s = js_Subscribe(&sub, _js, c->filter.c_str(), onStored, c, nullptr, &so, &ec);
    if (s != NATS_OK) return;
    watch(sub);
    std::lock_guard<std::mutex> lock(st->lock);
    c->sub = sub;
    if (st->closed) natsSubscription_Unsubscribe(sub);
}

void Core::onStored(natsConnection*, natsSubscription*, natsMsg* msg, void* closure)
{
    NatsThread inCallback;
    auto* c = static_cast<Consumer*>(closure);
    c->owner->core->storedMessage(*c, msg);
}

void Core::storedMessage(Consumer& c, natsMsg* msg)
{
    RcvState& st = *c.owner;
    jsMsgMetaData* meta = nullptr;
    if (natsMsg_GetMetaData(&meta, msg) != NATS_OK) {
        natsMsg_Destroy(msg);
        return;
    }
    const std::uint64_t seq = meta->Sequence.Stream;
    const bool again = meta->NumDelivered > 1 || seq <= c.redeliveredUpTo;
    jsMsgMetaData_Destroy(meta);
    Header h;
    const bool ours = getHeader(natsMsg_GetData(msg), static_cast<size_t>(natsMsg_GetDataLength(msg)), h)
                      && (h.kind == DataMsg || h.kind == BatchMsg || h.kind == EndMsg);
    const Key k{h.session, h.index};
    Ref<Identity> id;
    if (ours) {
        id = identityOf(k, nullptr, 0);
        std::string bytes;
        const char* text = nullptr;
        if (!id && natsMsgHeader_Get(msg, IdentityHeader, &text) == NATS_OK && fromHex(text, bytes))
            id = identityOf(k, bytes.data(), bytes.size());
    }
    std::lock_guard<std::mutex> lock(st.lock);
    if (st.closed || seq <= c.lastSeq) { // a delivery again of one held already
        natsMsg_Destroy(msg);
        return;
    }
    c.lastSeq = seq;
    const char* reply = natsMsg_GetReply(msg);
    c.held.push_back(Consumer::Held{seq, reply ? reply : "", 1});
    if (!ours || !id || h.kind == EndMsg) {
        natsMsg_Destroy(msg);
        if (ours && id && h.kind == EndMsg && st.peers.count(k)) {
            if (st.peers[k].up)
                down(st, k);
            else
                st.peers.erase(k);
        }
        release(c, seq); // nothing for the receiver to hold
        return;
    }
    Peer& p = st.peers[k];
    p.know(id);
    if (!p.up) up(st, k, p, SourceUpInfo{c.registrationFlags, 0, false, 0, 0, 0});
    if (h.kind == BatchMsg) return storedBatch(st, c, seq, msg, p, again);
    Ref<Frame> f = frameOf(h, msg, p);
    natsMsg_Destroy(msg);
    if (again) f->flags |= LBM_MSG_FLAG_RETRANSMIT;
    st.frames[f.get()] = {&c, seq};
    st.rcv->deliver(f);
}

// The receiver's lock held, the batch held last: each of its messages a
// frame of its own, in order; the batch is released with the last of them.
void Core::storedBatch(RcvState& st, Consumer& c, std::uint64_t seq, natsMsg* msg, Peer& p, bool again)
{
    const char* data = natsMsg_GetData(msg);
    const char* end = data + natsMsg_GetDataLength(msg);
    std::uint32_t entrySeq;
    const char* body;
    size_t len;
    std::uint32_t count = 0;
    for (const char* at = data + HeaderSize; nextBatchEntry(at, end, entrySeq, body, len);) ++count;
    if (count == 0) {
        natsMsg_Destroy(msg);
        return release(c, seq);
    }
    // The batch is released with the last of its frames.
    c.held.back().unreleased = count;
    for (const char* at = data + HeaderSize; nextBatchEntry(at, end, entrySeq, body, len);) {
        Ref<Frame> f = Frame::make(LBM_MSG_DATA, body, len, p.pool);
        f->sequenceNumber = entrySeq;
        if (again) f->flags |= LBM_MSG_FLAG_RETRANSMIT;
        st.frames[f.get()] = {&c, seq};
        st.rcv->deliver(f);
    }
    natsMsg_Destroy(msg);
}

// The receiver's lock held. Acknowledges the longest released run at the front.
void Core::release(Consumer& c, std::uint64_t seq)
{
    auto it = std::lower_bound(c.held.begin(), c.held.end(), seq,
                               [](const Consumer::Held& h, std::uint64_t s) { return h.seq < s; });
    if (it == c.held.end() || it->seq != seq || it->unreleased == 0 || --it->unreleased) return;
    bool popped = false;
    while (!c.held.empty() && c.held.front().unreleased == 0) {
        c.ackDue.swap(c.held.front().ackSubject);
        c.held.pop_front();
        ++c.unacked;
        popped = true;
    }
    // Acknowledgement is cumulative: one, on the context thread once the
    // releases queued before it are done, stands for a whole run of them
    // (a batch let go at once), not one per message; a long run behind a
    // busy context's queue is acknowledged as it goes, so that the store
    // never waits long for it.
    if (!popped) return;
    if (c.unacked >= AckEvery) {
        acknowledge(c);
        return;
    }
    RcvState& st = *c.owner;
    if (st.acksPosted) return;
    st.acksPosted = true;
    st.rcv->context().post([this, s = &st] { sendAcks(*s); });
}

// The receiver's lock held.
void Core::acknowledge(Consumer& c)
{
    if (c.ackDue.empty()) return;
    natsConnection_PublishString(_nc, c.ackDue.c_str(), "+ACK");
    c.ackDue.clear();
    c.unacked = 0;
}

void Core::sendAcks(RcvState& st)
{
    std::lock_guard<std::mutex> lock(st.lock);
    st.acksPosted = false;
    if (st.closed) return; // closing acknowledged them
    for (auto& entry : st.consumers) acknowledge(*entry.second);
}

void Core::released(Receiver& rcv, const Frame& frame)
{
    auto* st = static_cast<RcvState*>(rcv.transportData);
    std::lock_guard<std::mutex> lock(st->lock);
    auto it = st->frames.find(&frame);
    if (st->closed || it == st->frames.end()) return;
    const auto entry = it->second;
    st->frames.erase(it);
    release(*entry.first, entry.second);
}

// ---- Store catch-up ---------------------------------------------------------

// One catch-up of a receiver: for each of its consumers in turn, once it is
// registered, the stream sequence of the last message the store holds of
// its topic, then the wait until the receiver was handed that message. Each step is short and queued again behind the other admin work
// (registrations among it), never waiting on the admin thread.
struct Core::SyncJob {
    RcvState* st;
    std::vector<Consumer*> consumers;
    size_t next = 0;
    std::uint64_t target = 0;
    bool haveTarget = false;
    Clock::time_point deadline;
    std::function<void(bool)> done;
};

void Core::sync(Receiver& rcv, std::function<void(bool)> done)
{
    auto job = std::make_shared<SyncJob>();
    job->st = static_cast<RcvState*>(rcv.transportData);
    job->deadline = Clock::now() + std::chrono::milliseconds(LBM_RCV_STORE_SYNC_LIMIT_MSEC);
    job->done = std::move(done);
    // The registrations are taken on the admin thread, behind the recovery of
    // those of the receiver's earlier life, queued when it opened.
    post([this, job] {
        {
            std::lock_guard<std::mutex> lock(job->st->lock);
            for (auto& entry : job->st->consumers) job->consumers.push_back(entry.second.get());
        }
        syncStep(job);
    });
}

void Core::syncStep(const std::shared_ptr<SyncJob>& job)
{
    RcvState& st = *job->st;
    while (job->next < job->consumers.size()) {
        if (Clock::now() > job->deadline) return job->done(false);
        Consumer& c = *job->consumers[job->next];
        std::string name;
        {
            std::lock_guard<std::mutex> lock(st.lock);
            if (st.closed) return job->done(false);
            if (c.ready) name = c.name;
            if (c.ready && job->haveTarget && c.lastSeq >= job->target) {
                ++job->next;
                job->haveTarget = false;
                continue;
            }
        }
        if (!name.empty() && !job->haveTarget) {
            // The last message the store holds of the topic; none: nothing to wait for.
            natsMsg* last = nullptr;
            jsErrCode ec = static_cast<jsErrCode>(0);
            const natsStatus s = js_GetLastMsg(&last, _js, c.stream.c_str(), c.filter.c_str(), nullptr, &ec);
            if (s == NATS_OK && last) {
                job->target = natsMsg_GetSequence(last);
                job->haveTarget = true;
                natsMsg_Destroy(last);
                continue;
            }
            if (s == NATS_NOT_FOUND || ec == JSNoMessageFoundErr) {
                ++job->next;
                continue;
            }
        } else if (c.ready && name.empty()) {
            ++job->next; // its registration failed: nothing comes from it
            continue;
        }
        // Not there yet: again behind the other admin work, a little later.
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        post([this, job] { syncStep(job); });
        return;
    }
    job->done(true);
}

// The transport as the bus layer sees it. Taken apart on a thread of its
// own when its last holder lets go on a libnats thread, which the taking
// apart waits for.
class NatsTransport final : public Transport {
public:
    explicit NatsTransport(Context& ctx) : _core(std::make_unique<Core>(ctx)) {}
    ~NatsTransport() override
    {
        if (t_natsThread) teardowns().start([core = std::move(_core)]() mutable { core.reset(); });
    }
    int start() { return _core->start(); }

    std::string host() const override { return _core->host; }
    int openSource(Source& src) override { return _core->openSource(src); }
    void closeSource(Source& src) override { _core->closeSource(src); }
    int send(Source& src, const Ref<Frame>& frame) override { return _core->send(src, frame); }
    int openReceiver(Receiver& rcv) override { return _core->openReceiver(rcv); }
    void closeReceiver(Receiver& rcv) override { _core->closeReceiver(rcv); }
    void released(Receiver& rcv, const Frame& frame) override { _core->released(rcv, frame); }
    Ref<ResponseRoute> routeFor(Request& req) override { return _core->routeFor(req); }
    void sync(Receiver& rcv, std::function<void(bool)> done) override { _core->sync(rcv, std::move(done)); }

private:
    std::unique_ptr<Core> _core;
};

}

std::string durableName(const std::string& contextName, const std::string& prefix, const std::string& topicOrPattern,
                        bool wildcard, int ordinal, const std::string& topic)
{
    const std::string key = prefix + "\n" + (wildcard ? "w" : "t") + "\n" + topicOrPattern + "\n"
                            + std::to_string(ordinal) + "\n" + topic;
    return escapeToken(contextName) + "-" + hex64(fnv(key));
}

std::shared_ptr<Transport> makeTransport(Context& ctx)
{
    auto t = std::make_shared<NatsTransport>(ctx);
    if (t->start() < 0) return nullptr;
    return t;
}

}
