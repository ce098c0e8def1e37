#pragma once
// The transport-independent layer of the bus: sources with their sequence
// numbers, stores, stability and in-flight counts; receivers with the state
// they keep of every source they hear and the wildcard topic callbacks;
// counted messages; requests. Transports (Transport.h) move the bytes.
#include "Context.h"
#include "Options.h"
#include "Transport.h"

#include <ZV/utility/core/Regex.h>

#include <deque>
#include <string>
#include <unordered_map>

// A property set of the C interface.
struct lbm_msg_properties_stct {
    struct Property {
        std::string name;
        int type;
        std::string bytes;
    };
    std::vector<Property> properties;
};

namespace lbm::core {

// Who a source is, as its receivers see it; never changes.
class Identity : public RefCounted {
public:
    std::string source; // its name, unique in the bus
    std::string topic;
    int kind = LBM_TRANSPORT_STAT_TCP;
    std::vector<std::string> stores; // store names, in option order
    lbm_uint_t registrationId = 0;
};

// The frames of one source: their memory, taken by the sender (one at a
// time, under the send lock) and given back by whichever thread frees a
// frame, and the source's identity, which they all show. It lives until the
// source and its last frame have gone; the sender counts its frames in
// advance, by the thousand, so that sender and receivers do not share a
// counter that changes with every message.
class FramePool {
public:
    static constexpr size_t BlockPayload = 512; // larger frames use the heap
    explicit FramePool(const Ref<Identity>& id) : identity(id) {}
    FramePool(const FramePool&) = delete;
    FramePool& operator=(const FramePool&) = delete;

    void* take(size_t len);        // the sender
    void give(void* mem, size_t len) noexcept; // any thread; the frame is gone
    void retire() noexcept;        // the source is gone

    const Ref<Identity> identity;

private:
    static constexpr long Advance = 1024;
    ~FramePool();
    void drop(long n) noexcept
    {
        if (_balance.fetch_sub(n, std::memory_order_acq_rel) == n) delete this;
    }
    long _advance = 0; // the sender's: counted but not yet taken
    FreeBlocks _blocks;
    alignas(64) std::atomic<long> _balance{1}; // the source's hold, plus the frames counted in advance
};

// One message as sent: shared, read-only, by every receiver's copy.
class Frame : public RefCounted {
public:
    static Ref<Frame> make(int type, const char* data, size_t len, FramePool* pool = nullptr);

    const char* data() const noexcept { return reinterpret_cast<const char*>(this + 1); }
    size_t size() const noexcept { return _len; }

    int type;
    int flags = 0;
    lbm_uint_t sequenceNumber = 0;
    Identity* identity = nullptr;                         // null for responses; kept by the pool
    std::unique_ptr<lbm_msg_properties_stct> properties;  // null when none
    Ref<ResponseRoute> route;                             // requests only
    std::string topic;                                    // responses only

    // The queue node of one delivery: the frame's own for the first, one of
    // its own for each further receiver. Called by the one thread that
    // delivers the frame.
    QueueNode* deliveryNode()
    {
        if (!_delivered) {
            _delivered = true;
            return &_node;
        }
        auto* n = new QueueNode;
        n->own = true;
        return n;
    }

private:
    Frame(int t, size_t len) : type(t), _len(len) {}
    void destroy() const noexcept override;
    size_t _len;
    FramePool* _pool = nullptr;
    QueueNode _node;
    bool _delivered = false;
};

class Receiver;
class Request;

// One receiver's counted copy of a message (lbm_msg_t), queued as the work
// item that delivers it.
class Message final : public WorkItem {
public:
    Message(Ref<Receiver> rcv, Ref<Frame> frame);
    explicit Message(const Ref<Request>& req, const Ref<Frame>& frame);
    Message(); // filled by its maker (notices, injected messages)

    void run() override;
    void discard() override { release(); }
    void retain() noexcept { _refs.fetch_add(1, std::memory_order_relaxed); }
    void release() noexcept;
    static Message* of(lbm_msg_t* msg) noexcept { return static_cast<Message*>(msg->internal); }

    lbm_msg_t msg{};
    Ref<Receiver> receiver;
    Ref<Request> request;
    Ref<Frame> frame;
    Ref<Identity> identity; // of a notice made here
    // What a notice or a made-up message owns; data messages have none.
    struct Owned {
        std::string data, source, topic, store;
        union {
            lbm_msg_ume_registration_ex_t registration;
            lbm_msg_ume_registration_complete_ex_t complete;
        } record{};
        std::unique_ptr<lbm_msg_properties_stct> properties;
    };
    Owned& owned()
    {
        if (!_owned) _owned = std::make_unique<Owned>();
        return *_owned;
    }

    // Messages alive in the process (lbm_test_live_msgs).
    static std::atomic<std::size_t> live;

    // A message's delivery on its receiver's context thread, in memory of
    // that context (Context::takeMessageMemory).
    static void deliver(Receiver* rcv, Frame* frame);

private:
    ~Message() override { live.fetch_sub(1, std::memory_order_relaxed); }
    std::atomic<int> _refs{1};
    std::unique_ptr<Owned> _owned;
    Context* _home = nullptr; // whose memory this is; null: the heap's
};

std::unique_ptr<lbm_msg_properties_stct> copyProperties(const lbm_msg_properties_stct* props);

class Source : public RefCounted {
public:
    static constexpr std::uint64_t NoDelay = ~std::uint64_t(0) - 1; // no delay of its own
    static constexpr std::uint64_t Hold = ~std::uint64_t(0);

    Source(Context& ctx, const TopicObject& topic, lbm_src_cb_proc proc, void* clientd);
    ~Source() override;

    lbm_src_t* handle() noexcept { return reinterpret_cast<lbm_src_t*>(this); }
    static Source* of(lbm_src_t* h) noexcept { return reinterpret_cast<Source*>(h); }

    Context& context() const noexcept { return *_ctx; }
    const std::string& topic() const noexcept { return _identity->topic; }
    const Ref<Identity>& identity() const noexcept { return _identity; }
    const OptionSet& options() const noexcept { return _options; }
    bool persistent() const noexcept { return !_stores.empty(); }
    bool closed() const noexcept { return _closed.load(std::memory_order_acquire); }

    int open();  // lbm_src_create
    void close(); // lbm_src_delete: no callback after it returns
    int send(int type, const char* data, size_t len, const lbm_src_send_ex_info_t* info,
             const Ref<ResponseRoute>& route);
    int inflight(int* count, lbm_flight_size_set_inflight_cb_proc func, void* clientd);
    void stats(lbm_src_transport_stats_t& out) const;

    // For transports (any thread).
    void storeRegistered(size_t index);
    void stored(lbm_uint_t seq);
    void addClients(long delta) noexcept { _clients.fetch_add(delta, std::memory_order_relaxed); }
    void* transportData = nullptr;

    // For injection.
    void event(int code, void* data);
    void setDelay(std::uint64_t usec);
    void setInflight(int count);
    void storeDown(const std::string& store);
    void storeUp(const std::string& store);
    void forceReclaim(lbm_uint_t seq);
    void rescheduleStability();

    // Every live source of the process.
    static std::vector<Ref<Source>> live();
    static void setDefaultDelay(std::uint64_t usec);

private:
    struct Store {
        std::string name;
        bool registered = false;
        bool down = false;
    };
    struct Pending {
        lbm_uint_t seq;
        void* clientd;
        bool acked;
        Clock::time_point heldSince;
    };

    void post(std::function<void()> fn);
    // Context thread only.
    void onRegistered(size_t index);
    void onSent(lbm_uint_t seq, void* clientd, bool acked);
    void onStored(lbm_uint_t seq);
    void onStoreDown(const std::string& store);
    void onStoreUp(const std::string& store);
    void checkComplete();
    bool quorum() const noexcept;
    void processStability();
    void stable(const Pending& p);
    void checkFlight();
    std::uint64_t delay() const noexcept;

    Ref<Context> _ctx;
    OptionSet _options;
    Ref<Identity> _identity;
    lbm_src_cb_proc _proc;
    void* _clientd;
    std::uint32_t _flightSize;
    lbm_ume_src_force_reclaim_func_t _reclaim{};
    std::shared_ptr<Transport> _transport;

    std::mutex _sendLock;
    FramePool* _framePool;
    lbm_uint_t _nextSeq = 0;
    std::atomic<bool> _closed{false};
    std::atomic<long> _inflight{0};
    std::atomic<long> _clients{0};
    std::atomic<lbm_ulong_t> _msgsSent{0}, _bytesSent{0};
    std::atomic<std::uint64_t> _delay{NoDelay};

    // Context thread only.
    std::vector<Store> _stores;
    bool _complete = false;
    bool _over = false;
    lbm_uint_t _highestStable = 0;
    std::deque<Pending> _pending;
    Clock::time_point _timerDue{};
    bool _timerArmed = false;
};

// What a transport tells a receiver with a source it announces.
struct SourceUpInfo {
    int registrationFlags = 0;    // LBM_MSG_UME_REGISTRATION_SUCCESS_EX_FLAG_OLD
    lbm_uint_t registrationSeq = 0;
    bool recovery = false;        // call the recovery information function with:
    lbm_uint_t low = 0, lowRxreqMax = 0, high = 0;
};

class Receiver : public RefCounted {
public:
    // A plain receiver on a topic, or (wildcard options given) a wildcard
    // receiver on a pattern, which throws std::invalid_argument when it does
    // not compile.
    Receiver(Context& ctx, const std::string& topicOrPattern, const OptionSet& rcvOptions,
             const OptionSet* wildcardOptions, lbm_rcv_cb_proc proc, void* clientd);
    ~Receiver() override;

    static Receiver* of(lbm_rcv_t* h) noexcept { return reinterpret_cast<Receiver*>(h); }
    static Receiver* of(lbm_wildcard_rcv_t* h) noexcept { return reinterpret_cast<Receiver*>(h); }
    lbm_rcv_t* rcvHandle() noexcept { return reinterpret_cast<lbm_rcv_t*>(this); }
    lbm_wildcard_rcv_t* wildcardHandle() noexcept { return reinterpret_cast<lbm_wildcard_rcv_t*>(this); }

    Context& context() const noexcept { return *_ctx; }
    bool wildcard() const noexcept { return _wildcard; }
    const std::string& topic() const noexcept { return _topic; } // or pattern
    bool matches(const std::string& topic) const;
    bool closed() const noexcept { return _closed.load(std::memory_order_acquire); }
    const OptionSet& options() const noexcept { return _rcvOptions; }
    const OptionSet& wildcardOptions() const noexcept { return _wcOptions; }

    int open();
    void close(); // no callback after it returns
    int stats(int* num, int size, lbm_rcv_transport_stats_t* stats);

    // For transports (any thread).
    void sourceUp(const Ref<Identity>& id, const SourceUpInfo& info = SourceUpInfo());
    void deliver(const Ref<Frame>& frame);
    void sourceDown(const Ref<Identity>& id);
    void* transportData = nullptr;

    // Context thread: a message's delivery.
    void dispatch(Message& m);
    // A made-up message (injection): source_clientd from a known source of that name.
    void dispatchInjected(Message& m);
    void released(const Frame& frame);

private:
    struct Peer {
        Ref<Identity> identity;
        void* clientd = nullptr;
        lbm_rcv_src_notification_func_t notify{};
        std::atomic<lbm_ulong_t> msgs{0}, bytes{0}, requests{0};
    };
    struct TopicState {
        explicit TopicState(const OptionSet& o) : attr(o) {}
        lbm_rcv_topic_attr_stct attr;
        int sources = 0;
    };

    Peer& up(const Ref<Identity>& id, const SourceUpInfo& info);
    void down(const Identity* id);
    void call(lbm_msg_t& msg);
    void notice(const Peer& peer, Message* m);

    Ref<Context> _ctx;
    std::string _topic;
    bool _wildcard;
    std::unique_ptr<kre::utility::Regex> _regex;
    lbm_rcv_topic_attr_stct _rcvOptions;
    lbm_wildcard_rcv_attr_stct _wcOptions;
    lbm_rcv_cb_proc _proc;
    void* _clientd;
    std::shared_ptr<Transport> _transport;
    lbm_uint_t _registrationId;
    // What senders read for every delivery, apart from what the context
    // thread writes for every message (the receiver's reference count).
    alignas(64) Context* _queue;
    std::atomic<bool> _closed{false};

    // Changed on the context thread only, under _peersMutex (statistics read it).
    std::mutex _peersMutex;
    std::unordered_map<const Identity*, std::unique_ptr<Peer>> _peers;
    std::unordered_map<std::string, std::unique_ptr<TopicState>> _topics; // wildcard receivers
};

class Request : public RefCounted {
public:
    Request(Context& ctx, const std::string& topic, lbm_request_cb_proc proc, void* clientd);
    lbm_request_t* handle() noexcept { return reinterpret_cast<lbm_request_t*>(this); }
    static Request* of(lbm_request_t* h) noexcept { return reinterpret_cast<Request*>(h); }
    bool closed() const noexcept { return _closed.load(std::memory_order_acquire); }

    // Any thread: the response reaches the callback on the context thread.
    void respond(const char* data, size_t len);
    void close();
    void dispatch(Message& m);
    const std::string& topic() const noexcept { return _topic; }

private:
    Ref<Context> _ctx;
    std::string _topic;
    lbm_request_cb_proc _proc;
    void* _clientd;
    std::atomic<bool> _closed{false};
};

// A store is down for every source of the process (lbm_test_store_down).
bool storeIsDown(const std::string& name);
void setStoreDown(const std::string& name, bool down);

}
