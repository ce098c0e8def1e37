#pragma once
// One publishing line: the persistent bus source of one topic. It is a router
// line and the engine's sender at once. The bus context builds, starts, stops
// and deletes it on the context thread; sends come from any thread and meet
// the context thread only in the source lock and a few atomic words.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <ostream>
#include <vector>

#include <QVBase/QVLiteRWLock.h>
#include <QVBase/QVManagedPointer.h>
#include <ZV/fixMessage/fixBinMessage/TagValueGroup.h>
#include <ZV/fr/ump/FixRtrUMPLineBase.h>
#include <ZV/fr/ump/UMPCommon.h>
#include <ZV/fr/ump/UMPLBMOptions.h>
#include <ZV/fr/ump/UMPSender.h>
#include <fixrtr/TopicAlertInfo.h>
#include <fixrtr/base/LogCallbackData.h>
#include <lbm/lbm.h>
#include <rw/RWCString.h>
#include <rw/RWFunctor.h>

namespace kre::fix::bin {
class Message;
class TagValueBuffer;
}

namespace kre::utility {
class ProbePoint;
}

namespace kre::router::vumo {

class UMPContext;

// A list of callbacks that registrations replace whole: the bus events run
// the list they took, outside any lock, while another is put in its place.
template <class F>
class CopyOnWriteList {
public:
    using List = std::vector<F>;
    using Ptr = std::shared_ptr<const List>;

    Ptr load() const
    {
        std::lock_guard<std::mutex> guard(_lock);
        return _list;
    }
    void add(const F& f)
    {
        std::lock_guard<std::mutex> guard(_lock);
        auto next = _list ? std::make_shared<List>(*_list) : std::make_shared<List>();
        next->push_back(f);
        _list = std::move(next);
    }

private:
    mutable std::mutex _lock;
    Ptr _list;
};

class FixRtrUMPSrcLine : public FixRtrUMPLineBase, public UMPSender {
public:
    // The stores that keep the line's messages (FixRtrUMPSrcLineStores.h).
    class Store;
    class StoreGroup;
    class StoreGroups;
    using StorePtr = QVManagedPointer<Store, QVDefaultRefCountingTraits>;
    using StoreGroupPtr = QVManagedPointer<StoreGroup, QVDefaultRefCountingTraits>;
    using Stores = std::vector<StorePtr>;
    using Groups = std::vector<StoreGroupPtr>;

    using RegistrationCompleteFunctor = RWTFunctor1<FixRtrUMPSrcLine*>;
    using FlightSizeFunctor = UMPCommon::FlightSizeFunctor;
    using MessageStableFunctor = UMPCommon::MessageStableFunctor;
    using DeliveryConfirmationFunctor = UMPCommon::DeliveryConfirmationFunctor;
    using ForceReclaimFunctor = UMPCommon::ForceReclaimFunctor;
    using FlightSizeCallbacks = CopyOnWriteList<FlightSizeFunctor>;
    using MessageStableCallbacks = CopyOnWriteList<MessageStableFunctor>;
    using DeliveryConfirmationCallbacks = CopyOnWriteList<DeliveryConfirmationFunctor>;
    using ForceReclaimCallbacks = CopyOnWriteList<ForceReclaimFunctor>;
    using DeleterCallbacks = std::vector<UMPCommon::UMPSenderDeleterCB>;
    using DataFormat = LogCallbackData::DataFormat;
    using FixMessagePtr = Line<FixRtrLineTraits>::MessagePtr;

    // Builds the attribute set of the source from the configured options and
    // the stores of the collection (may be empty). Throws
    // kre::utility::BaseException "Failed to set modification rule!" or
    // "Failed to initialize publisher, topic: " + topic. On the context
    // thread.
    FixRtrUMPSrcLine(const RWCString& topic, const UMPLBMOptions& options, const RWCString& storeCollection,
                     UMPContext* ctx, LogModeMgr* logModeMgr, const RWCString& rule, bool enrich);
    ~FixRtrUMPSrcLine() override;

    FixRtrUMPSrcLine(const FixRtrUMPSrcLine&) = delete;
    FixRtrUMPSrcLine& operator=(const FixRtrUMPSrcLine&) = delete;

    // Router line.
    void setAdminManager(const AdminMgrPtr& adminMgr) override;
    using Line<FixRtrLineTraits>::initialize;
    // The source connects when it is started.
    void connect() override;
    bool send(const FixMessagePtr& message) override;
    const RWCString& type() const override;
    RWCString address() const override;
    unsigned long numMsgsPersisted() const override;
    RWCString printStatus(const RWCString& indent) const override;
    bool option(const RWCString& name, RWCString& value) const override;

    // Sender.
    const RWCString& getTopicName() const override { return _topicName; }
    bool send(const char* data, size_t length) override;
    bool send(const RWCString& text) override;
    bool send(const BinMessagePtr& message) override;
    bool send(ZVFixMessage& message, bool safe) override;
    bool send(kre::fix::bin::Message& message, bool safe) override;
    bool safeSend(const RWCString& text) override;
    bool safeSend(const char* data, size_t length) override;
    bool sendRequest(const char* data, size_t length, UMPCommon::RequestDescriptor& request) override;
    bool sendRequest(const RWCString& text, UMPCommon::RequestDescriptor& request) override;
    bool safeSendRequest(const char* data, size_t length, UMPCommon::RequestDescriptor& request) override;
    bool safeSendRequest(const RWCString& text, UMPCommon::RequestDescriptor& request) override;
    // Status text of the stores; "N/A" for a line without stores.
    virtual RWCString dumpStoreState() const;
    bool setDeleterCB(const UMPCommon::UMPSenderDeleterCB& callback) override;

    // Start and stop, on the context thread. True when the source exists
    // (also when it already did); the functor runs once the stores have
    // registered (at once without stores).
    bool startSource(const RegistrationCompleteFunctor& onRegistered);
    bool startSource();
    // True when no source is left; `notify` tells the router the line is down.
    bool stopSource(bool notify);
    void deliverConnect(const RWCString& reason, const RWCString& topic, const RWCString& location);
    void deliverDisconnect(const RWCString& reason, const RWCString& topic, const RWCString& location);
    // The location text of the line's connects and disconnects.
    RWCString monInfo() const;
    bool monitor(std::uint32_t interval) const;
    bool unmonitor() const;
    // Runs the deleter callbacks once; the registry calls it before it
    // deletes the line.
    void callDeleteCBs();
    void registerFlightSizeCallback(const FlightSizeFunctor& f);
    void registerDeliveryConfirmationCallback(const DeliveryConfirmationFunctor& f);
    void registerMessageStableCallback(const MessageStableFunctor& f);
    void registerForceReclaimCallback(const ForceReclaimFunctor& f);

    bool isStarted() const noexcept { return _started.load(std::memory_order_relaxed); }
    bool isConnected() const noexcept { return _status.load(std::memory_order_relaxed); }
    bool failedACLCheck() const noexcept { return _failedACLCheck.load(std::memory_order_relaxed); }
    UMPContext* getContext() const noexcept { return _ctx; }
    // The bus source while started, else null.
    lbm_src_t* getLbmSrc() const noexcept { return _lbmSrc_ptr.load(); }

    // Control messages.
    void sendHandShake();
    bool sendUSR();
    bool send_ex(kre::fix::bin::Message& msg_, UMPCommon::MessageType msgType_);

    // Flight-size control, with the line factory's administration.
    bool checkInFlight();
    static int set_inflight(int inflight, void* clientd);
    static RWCString set_inflight_threshold(std::uint64_t value);
    // The threshold that a text of FR_UMP_FLIGHT_SIZE_BLOCK_THRESHOLD gives:
    // 5000 when absent or empty, or, with a Warning, when not an unsigned
    // decimal number (blanks around it allowed).
    static std::uint64_t flightBlockThresholdFrom(const char* text);
    static std::uint64_t get_inflight_threshold();
    std::uint64_t getFlightSizeHM() const noexcept { return _flightSizeHM.load(std::memory_order_relaxed); }
    bool isInFlightHMAboveThis(std::uint32_t percent) const;
    bool isInFlightHMAboveFlightSize() const;
    static int force_reclaim_callback(const char* topic, lbm_uint_t seqNo, void* clientd);

    // Status and statistics.
    RWCString getStats() const;
    void dump(std::ostream& os) const;

    // The bus's events of the source, on the context thread; always 0.
    static int src_event_callback(lbm_src_t* source, int event, void* eventData, void* clientd);

    // Whether this process may publish on the topic; alerts the answer.
    bool checkEntitlements() const;

protected:
    StoreGroups& storeGroups() noexcept { return *_storeGroups; }
    const StoreGroups& storeGroups() const noexcept { return *_storeGroups; }

    // The bus send and request every send ends in.
    bool send(const char* data, size_t length, int flags, bool safe);
    bool sendRequest(const char* data, size_t length, int flags, UMPCommon::RequestDescriptor& request, bool safe);

    // Serialisation: the zero-copy form (false when the line converts binary
    // messages to text), and the wire form as a new string.
    bool getBuffer(kre::fix::bin::Message& msg, kre::fix::bin::TagValueBuffer& buffer);
    RWCString getBuffer(const kre::fix::bin::Message& msg, DataFormat& format);
    RWCString getBuffer(const ZVFixMessage& msg, DataFormat& format);
    bool logSent(const char* data, size_t length);
    bool logSent(const RWCString& text);
    bool logSent(const ZVFixMessage& msg, DataFormat wireFormat);
    bool logSent(const kre::fix::bin::Message& msg, DataFormat wireFormat);

    // The largest flight size of any source started so far: the floor of
    // the block threshold.
    static std::atomic<std::uint64_t> lbm_max_flight_size;
    // In-flight block threshold, "FR_UMP_FLIGHT_SIZE_BLOCK_THRESHOLD".
    static std::atomic<std::uint64_t> flight_size_block_count;

    static TopicAlertInfo::StatusMap _topicStatusMap;
    static TopicAlertInfo::StatusMap _flightAlertStatusMap;

private:
    friend struct FixRtrUMPSrcLineTestAccess;

    bool initialize(UMPContext* ctx, const RWCString& storeCollection);
    void populateLocals(const RWCString& name, const RWCString& value);
    bool getSrcOption(const RWCString& name, RWCString& value) const;
    void handleSourceEvent(int event, void* eventData);
    void messageStable(const lbm_src_event_ume_ack_ex_info_t& info);
    // One control message on the source: true when the bus took it. The
    // probe, when given, measures the lock and the bus call.
    bool sendControl(UMPCommon::MessageType type, const char* data, size_t length,
                     kre::utility::ProbePoint* probe = nullptr);
    void logAboutToBeDeleted() const;
    void logCallbackFailure(const char* callback, const char* what) const noexcept;
    // Runs a user's callback from a bus callback: what it throws is logged
    // as an Error naming the callback and the topic, and goes no further.
    template <class F>
    void runGuarded(const char* callback, F&& f) const noexcept;
    template <class List, class Info>
    void runFunctors(const char* callback, const List& list, const Info& info) const noexcept;

    std::atomic<bool> _started{false};
    std::atomic<bool> _status{false};
    std::atomic<bool> _failedACLCheck{false};
    // Users of the source try it shared once; stopSource takes it exclusive.
    // A line is destroyed only with the lock free, so its end cannot throw.
    struct SourceLock : QVLiteRWLock {
        SourceLock() = default;
        ~SourceLock() noexcept {}
    };
    mutable SourceLock _lbmSrc_ptr_lck;
    UMPContext* const _ctx;  // not owned
    const RWCString _topicName;
    lbm_src_topic_attr_t* _lbmSrc_attr = nullptr;
    // Written by start and stop on the context thread, read by the senders.
    std::atomic<lbm_src_t*> _lbmSrc_ptr{nullptr};
    AdminMgrPtr _adminMgr;
    RWCString _address;
    RWCString _destPort;
    RWCString _addressInfo;
    RWCString _srcInfo;
    const UMPLBMOptions _options;
    FlightSizeCallbacks _flightSizeCallbacks;
    MessageStableCallbacks _messageStableCallbacks;
    DeliveryConfirmationCallbacks _deliveryConfirmationCallbacks;
    ForceReclaimCallbacks _forceReclaimCallbacks;
    RegistrationCompleteFunctor _registrationCompleteCallback;
    std::mutex _deleterCBsLck;
    bool _isDeleteCbsCalled = false;
    DeleterCallbacks _deleterCBs;
    std::atomic<std::uint32_t> _flightSizeLimit{0};
    std::atomic<lbm_uint_t> _sentSeqNo{0};
    std::atomic<lbm_uint_t> _stableSeqNo{0};
    std::int32_t _lastDelta = 0;
    std::unique_ptr<StoreGroups> _storeGroups;
    std::atomic<bool> _flightSizeNotified{false};
    TopicAlertInfo _alertInfo;
    TopicAlertInfo _flightAlertInfo;
    std::atomic<std::uint64_t> _flightSizeHM{0};
};

template <class F>
void FixRtrUMPSrcLine::runGuarded(const char* callback, F&& f) const noexcept
{
    try {
        f();
    } catch (const std::exception& e) {
        logCallbackFailure(callback, e.what());
    } catch (...) {
        logCallbackFailure(callback, "unknown exception");
    }
}

template <class List, class Info>
void FixRtrUMPSrcLine::runFunctors(const char* callback, const List& list, const Info& info) const noexcept
{
    const auto functors = list.load();
    if (!functors) return;
    for (const auto& f : *functors) runGuarded(callback, [&] { f(info); });
}

}
