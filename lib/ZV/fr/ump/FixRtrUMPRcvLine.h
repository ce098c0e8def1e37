#pragma once
// One receiving line: the bus receiver of one topic, or the wildcard
// receiver of a topic pattern. Every data message goes to exactly one
// consumer, chosen by the processing mode: by default a pooled FixMsgEvent
// posted to a dispatcher. The line also tracks every remote publisher, takes
// the bus's control messages and notices, and reports status and statistics.
//
// Built, started, stopped and destroyed on its bus context's thread; every
// bus callback of the line runs there too. Consumers are registered before
// the line starts (the receive callback reads them without a lock).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <boost/function.hpp>
#include <boost/optional.hpp>

#include <QVBase/QVHash.h>
#include <QVBase/QVHashMap.h>
#include <QVBase/QVLiteHashMap.h>
#include <QVBase/QVLiteRWLock.h>
#include <QVBase/QVManagedPointer.h>
#include <ZV/fr/ump/FixRtrUMPLineBase.h>
#include <ZV/fr/ump/FixRtrUMPRcvLineSkip.h>
#include <ZV/fr/ump/FixRtrUMPRcvLineSourceInfo.h>
#include <ZV/fr/ump/FixRtrUMPRcvLineUSRLimit.h>
#include <ZV/fr/ump/UMPCommon.h>
#include <ZV/fr/ump/UMPLBMOptions.h>
#include <ZV/fr/ump/UMPObjectPoolUtil.h>
#include <ZV/utility/core/Delegate.h>
#include <app/base/EventDispatcher.h>
#include <fixrtr/TopicAlertInfo.h>
#include <fixrtr/UMPSession.h>
#include <fixrtr/base/FixMsgEvent.h>
#include <lbm/lbm.h>
#include <rw/RWCString.h>
#include <rw/RWFunctor.h>

namespace kre::fix::bin {
class Message;
}

namespace kre::router::vumo {

class UMPContext;

// A member whose destruction checks its lock word: a line ends only with it
// free, so the check cannot fire there.
template <class M>
struct QuietEnd : M {
    using M::M;
    ~QuietEnd() noexcept {}
};

class FixRtrUMPRcvLine : public FixRtrUMPLineBase {
public:
    using Ptr = QVManagedPointer<FixRtrUMPRcvLine, QVDefaultRefCountingTraits>;
    using ObjPool = kre::router::vumo::ObjPool;
    using MessageLossInfo = UMPCommon::MessageLossInfo;
    using MessageLossFunctor = RWTFunctor1<const UMPCommon::MessageLossInfo&>;
    using SessionFunctor = RWTFunctor1<const UMPSession&>;
    using RawMsgFunctor = RWTFunctor2<const char*, size_t>;
    using RawMsgDelegate = kre::utility::Delegate<void(const char*, size_t)>;
    using LbmMsgFunctor = RWTFunctor1<lbm_msg_t*>;
    using LbmMsgDelegate = kre::utility::Delegate<void(lbm_msg_t*)>;
    using FixMsgEventFunctor = RWTFunctor1<const FixMsgEvent&>;
    using FixMsgEventDelegate = kre::utility::Delegate<void(const FixMsgEvent&)>;
    using USRFunctor = boost::function<void(const char*)>;
    using SourceInfo = FixRtrUMPRcvLineSourceInfo;
    using Reg2SrcInfoMapKey = std::pair<RWCString, lbm_uint_t>;
    struct Reg2SrcInfoMapKeyHash {
        unsigned long operator()(const Reg2SrcInfoMapKey& k) const
        {
            return QVHash<RWCString>()(k.first) * 31u + k.second;
        }
    };
    using Reg2SrcInfoMap = QVHashMap<Reg2SrcInfoMapKey, SourceInfo*, Reg2SrcInfoMapKeyHash>;
    using SourceInfoMap = QuietEnd<QVLiteHashMap<RWCString, SourceInfo*, QVHash<RWCString>>>;
    using SrcTopicNames = QuietEnd<QVLiteHashMap<RWCString, bool, QVHash<RWCString>>>;
    using SeqNoRange = FixRtrUMPRcvLineSkip::SeqNoRange;
    using SkipPattern = FixRtrUMPRcvLineSkip::SkipPattern;
    using Topic2SkipPattern = FixRtrUMPRcvLineSkip::Topic2SkipPattern;
    using MessageLossCallbacks = std::vector<MessageLossFunctor>;
    using SessionCallbacks = std::vector<SessionFunctor>;
    using InternalMsgCallbacks = std::vector<UMPCommon::InternalMsgCb>;
    using DispatcherPtr = kre::app::core::EventDispatcherPtr;
    using ProcessingMode = UMPCommon::ProcessingMode;
    using Topics = std::vector<RWCString>;

    // `topic` is the pattern when `wcOptions` is given. Throws
    // kre::utility::BaseException "Failed to set modification rule!",
    // "Failed to create Receiver" or "Failed to add WC topic (" + topic +
    // ") to CNT Map.". Nothing is created on the bus before the start.
    FixRtrUMPRcvLine(const RWCString& topic, const UMPLBMOptions& options,
                     const boost::optional<UMPLBMOptions>& wcOptions, UMPContext* ctx, LogModeMgr* logModeMgr,
                     const RWCString& modification, bool enrich);
    ~FixRtrUMPRcvLine() override;
    FixRtrUMPRcvLine(const FixRtrUMPRcvLine&) = delete;
    FixRtrUMPRcvLine& operator=(const FixRtrUMPRcvLine&) = delete;

    // Consumers: each stores its consumer and the client data copied into
    // every event, and selects its mode. Always true.
    bool registerDispatcher(DispatcherPtr dispatcher, void* clientd);
    bool registerCallback(RawMsgFunctor& consumer, void* clientd);
    bool registerCallback(RawMsgDelegate& consumer, void* clientd);
    bool registerCallback(LbmMsgFunctor& consumer, void* clientd);
    bool registerCallback(LbmMsgDelegate& consumer, void* clientd);
    bool registerCallback(FixMsgEventFunctor& consumer, void* clientd);
    bool registerCallback(FixMsgEventDelegate& consumer, void* clientd);
    void registerUSRCallback(USRFunctor& cb);
    void registerMessageLossCallback(const MessageLossFunctor& cb);
    void registerSessionCallback(const SessionFunctor& cb);
    void registerInternelMsgCb(const UMPCommon::InternalMsgCb& cb);
    // A pool of `capacity` event bodies cloned from `sample`
    // (UMPObjectPoolUtil::RegisterObjectPool under the line's topic).
    bool registerObjectPool(std::size_t capacity, const kre::fix::bin::Message& sample);

    UMPContext* getContext() const noexcept { return _ctx; }
    const RWCString& getTopicPattern() const noexcept { return _topicPattern; }
    bool isStarted() const noexcept { return _started.load(std::memory_order_relaxed); }
    bool isWildcard() const noexcept { return _isWildcard; }
    bool failedACLCheck() const noexcept { return _failedACLCheck.load(std::memory_order_relaxed); }
    ProcessingMode processingMode() const noexcept { return _processingMode; }
    const UMPLinePool& linePool() const noexcept { return _linePool; }

    // Router line.
    void setAdminManager(const AdminMgrPtr& adminMgr) override;
    using Line<FixRtrLineTraits>::initialize;
    void connect() override;
    // Refused: a receiving line sends nothing.
    bool send(const ZVFixMessagePtr& msg) override;
    const RWCString& type() const override;
    RWCString address() const override;
    unsigned long numMsgsPersisted() const override;
    RWCString printStatus(const RWCString& indent) const override;
    bool option(const RWCString& name, RWCString& value) const override;

    // Start and stop, on the context thread.
    bool startReceiver();
    bool stopReceiver(bool raiseEvents);
    bool destroyLBMReceiver();
    // The topics the line receives now (a plain line: its own).
    Topics getTopicNames() const;
    static bool liveStreamOnly();
    static void liveStreamOnly(bool on);

    // Whether this process may subscribe to the topic (or pattern); alerts
    // the answer.
    bool checkEntitlements() const;

    // Status and statistics.
    RWCString getStats() const;
    void dump(std::ostream& out) const;

    // Bus callbacks, on the context thread; none lets an exception out.
    static int rcv_event_callback(lbm_rcv_t* rcv, lbm_msg_t* msg, void* clientd);
    static int rcv_create_callback(const char* topic, lbm_rcv_topic_attr_t* attr, void* clientd);
    static int rcv_delete_callback(const char* topic, void* clientd);
    static void* new_src_notification_callback(const char* source, void* clientd);
    static int src_delete_notification_callback(const char* source, void* clientd, void* source_clientd);
    static int recovery_info_callback(lbm_ume_rcv_recovery_info_ex_func_info_t* info, void* clientd);

    static TopicAlertInfo::StatusMap _topicInfoMap;

protected:
    // The message's per-source record; null, with an Error once per source
    // string, when the bus gave none.
    SourceInfo* sourceInfoOf(const lbm_msg_t* msg);

    // Inbound messages.
    void handleData(lbm_msg_t* msg, nanotime_t recvTS);
    void handleRequest(lbm_msg_t* msg);
    void deliverEvent(lbm_msg_t* msg, nanotime_t recvTS, kre::utility::StopProbe& recvProbe);
    // The receive log; with the event's body, whose parse it shares.
    void logRecv(lbm_msg_t* msg_, FixMsgEventUMPImpl* body_);
    // The modification rule on an event; false when the rule refuses it.
    bool modify(FixMsgEvent& event);

    // Control messages.
    void processInternalMsg(lbm_msg_t* lbmMsg_);
    void raiseConnectionStatusEvent(kre::fix::bin::Message* usMsg_, lbm_msg_t* lbmMsg_);
    void sendConnectivityMessage(const RWCString& topic, const RWCString& source, const std::string& role,
                                 const std::string& status);

    // Notices: every message type but data and requests.
    void processReceiverEvent(lbm_msg_t* msg);
    void registrationSuccess(lbm_msg_t* msg, const std::string& id);
    // An up store-less record about to get a store event moves to the
    // store-full count.
    void moveToStoreFull(SourceInfo* info);

    // Per-source status.
    void processStatusChange(SourceInfo* info, SourceInfo::StatusEvent event, const RWCString& reason);

private:
    friend struct FixRtrUMPRcvLineTestAccess;

    bool createAttributes(const UMPLBMOptions& options, const boost::optional<UMPLBMOptions>& wcOptions);
    void freeAttributes() noexcept;
    void logCallbackFailure(const char* callback, const char* what) const noexcept;
    void resolveTopic(const RWCString& topic);
    // The options of the live receiver: false without one (`live` false) or
    // when the library refuses (logged).
    bool dumpLiveOptions(std::vector<lbm_config_option_t>& out, bool& live) const;

    // Event bodies: pool, sample message and overflow warning time.
    UMPLinePool _linePool;
    DispatcherPtr _dispatcher;
    // Written by start and stop, read by the status print on other threads.
    std::atomic<bool> _started{false};
    std::atomic<bool> _failedACLCheck{false};
    UMPContext* const _ctx;  // not owned
    const RWCString _topicPattern;
    void* _clientd = nullptr;
    const bool _isWildcard;
    SrcTopicNames _srcTopicNames;
    std::size_t _store_full = 0;
    std::size_t _store_less = 0;
    SourceInfoMap _resolvedSources;
    Reg2SrcInfoMap _reg2SrcInfoMap;
    lbm_rcv_topic_attr_t* _lbmRcv_attr = nullptr;
    lbm_rcv_t* _lbmRcv_ptr = nullptr;
    lbm_topic_t* _lbmTopic_ptr = nullptr;
    lbm_wildcard_rcv_attr_t* _lbmWCRcv_attr = nullptr;
    lbm_wildcard_rcv_t* _lbmWCRcv_ptr = nullptr;
    // Exclusive while a receiver is deleted, shared by the queries on it.
    mutable QuietEnd<QVLiteRWLock> _lbmPtrLck;
    AdminMgrPtr _adminMgr;
    MessageLossCallbacks _messageLossCallbacks;
    SessionCallbacks _sessionCallbacks;
    InternalMsgCallbacks _internalMsgsCb;
    ProcessingMode _processingMode = UMPCommon::mDefault;
    RawMsgFunctor _rawMsgFunctor;
    RawMsgDelegate _rawMsgDelegate;
    LbmMsgFunctor _lbmMsgFunctor;
    LbmMsgDelegate _lbmMsgDelegate;
    FixMsgEventFunctor _fixMsgEventFunctor;
    FixMsgEventDelegate _fixMsgEventDelegate;
    USRFunctor _usrFunctor;
    FixRtrUMPRcvLineSkip _skip;
    // Source strings whose messages came without per-source state, each
    // reported once. Context thread only.
    std::unordered_set<std::string> _sourcesWithoutState;
    // Resolved topics of a wildcard line that the access lists refuse: their
    // data is dropped. Context thread only.
    std::unordered_set<std::string> _deniedTopics;
    // Answers to requests for statuses, per topic. Context thread only.
    FixRtrUMPRcvLineUSRLimit _usrLimit;

    static std::atomic<bool> _joinLiveStreamOnly;
};

}
