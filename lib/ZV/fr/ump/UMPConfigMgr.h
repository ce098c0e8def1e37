#pragma once
// Process-wide bus configuration and registry of the messaging contexts and
// of the publishing and receiving lines, reached as
// QVSingleton<kre::router::vumo::UMPConfigMgr>::instance().
//
// The bus block that initialize() reads (the element's own name is free):
//
//   <UMPConfig product="zarnEngine" defaultEncoding="Binary" autoConverting="false">
//     <Admin address="host1:7070"/>
//     <Domain name="east" prefix="zv.east">
//       <StoreCollection name="pair">
//         <Store name="store1"/>
//         <Store name="store2"/>
//       </StoreCollection>
//     </Domain>
//     <Context id="ctx1" domain="east" transport="inproc">
//       <Option name="..." value="..."/>
//       <Source topic="prod/us/oms/1/zarn/RSP/b7" storeCollection="pair" enrich="false">
//         <Option name="..." value="..."/>
//         <Rule>...</Rule>
//       </Source>
//       <Receiver topic="prod/us/zarn/1/oms/REQ/b7">
//         <Option name="..." value="..."/>
//         <Rule>...</Rule>
//         <ReplyTopic name="prod/us/oms/1/zarn/RSP/b7"/>
//       </Receiver>
//       <Receiver pattern="prod/us/zarn/1/oms/REQ/.*">
//         <Option name="..." value="..."/>
//         <WildcardOption name="..." value="..."/>
//       </Receiver>
//     </Context>
//     <AccessControl>
//       <Publish product="zarnEngine">
//         <Allow topic="prod/us/oms/.*"/>
//         <Deny topic="prod/us/oms/9/.*"/>
//       </Publish>
//       <Subscribe product="*">
//         <Allow topic="prod/us/zarn/.*"/>
//         <Allow topic="prod/us/zarn/1/oms/REQ/\.\*" wildcard="true"/>
//       </Subscribe>
//     </AccessControl>
//   </UMPConfig>
//
// - "@product": this process's product identifier, for the access lists.
// - "@defaultEncoding": "ASCII" gives ASCII, any other text (or none) Binary;
//   "@autoConverting": bool, false when absent.
// - Admin "@address": the process's unique administration address, the
//   location it reports to others and the prefix of its monitoring names;
//   by default host name ":" process id.
// - Domain: a name, the prefix of its subjects on the bus, and its store
//   collections, each an ordered list of store names.
// - Context: id, the domain it belongs to, the transport (the bus context's
//   "bus_transport", "inproc" by default; the bus judges the value), its
//   own bus options, and its sources and receivers.
//   Ids and domain names are unique; a context's domain must be declared.
//   A "nats" context whose options set no "nats_subject_prefix" gets its
//   domain's prefix as that option, at the end of its options.
// - Source: its topic, options in order, the store collection of its domain
//   (optional), its modification rule (optional) and "@enrich" for the rule.
// - Receiver: a topic, or a pattern for a wildcard receiver (which also has
//   WildcardOption pairs); options, rule and "@enrich" as for a source. A
//   receiver of requests lists the reply topics tied to it (ReplyTopic
//   "@name", in any number): a request that arrives on it may name only one
//   of them as its return address, so that no client aims its reports at
//   another's topic. A request topic with a receiver of its own is judged by
//   that receiver's list, any other by the lists of the wildcard receivers
//   whose pattern matches it whole. A topic has one source and one receiver
//   at the most in the whole block.
// - AccessControl: Publish and Subscribe lists, each filed under a product
//   ("@product", "*" when absent, for every product). An entry is a PCRE2
//   pattern that must match the whole topic. A Subscribe entry with
//   wildcard="true" applies to wildcard subscriptions, whose pattern text it
//   matches; the other entries apply to single topics only.
//   A kind without any entry lets every topic through (a Warning at
//   initialisation says so). Otherwise a topic passes when an Allow entry
//   matches it and no Deny entry does; the entries filed under this
//   process's product come first, then those under "*", and other products'
//   entries do not count. A topic that no entry matches is refused.
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/function.hpp>
#include <boost/noncopyable.hpp>
#include <boost/thread/mutex.hpp>

#include <QVBase/QVHash.h>
#include <QVBase/QVHashMap.h>
#include <QVBase/QVLiteRWLock.h>
#include <ZV/fixMessage/fixBinMessage/TagValueGroup.h>
#include <ZV/fr/ump/UMPLBMOptions.h>
#include <app/base/AdminMgr.h>
#include <app/base/EventDispatcher.h>
#include <kre/kreApp/core/LogModeMgr.h>
#include <lbm/lbm.h>
#include <rw/RWCString.h>
#include <rw/RWFunctor.h>
#include <toolkit/QVXml.h>

namespace boost {
class thread;
}

namespace kre::utility {
class Regex;
}

namespace kre::router::vumo {

class UMPContext;
class FixRtrUMPLineBase;
class FixRtrUMPSrcLine;
class FixRtrUMPRcvLine;
class UMPSender;

class UMPConfigMgr : private boost::noncopyable {
public:
    using UMPContextThreadPair = std::pair<UMPContext*, boost::thread*>;
    using ContextIdMap = QVHashMap<RWCString, UMPContextThreadPair, QVHash<RWCString>>;
    using SourceMap = QVHashMap<RWCString, FixRtrUMPSrcLine*, QVHash<RWCString>>;
    using ReceiverMap = QVHashMap<RWCString, FixRtrUMPRcvLine*, QVHash<RWCString>>;
    using RcvTopicToSourceMap = QVHashMap<RWCString, RWCString, QVHash<RWCString>>;
    using DeletedLines = std::vector<FixRtrUMPLineBase*>;
    using Encoding = kre::fix::bin::TagValueGroup::Encoding;
    using LogModeMgrPtr = kre::app::core::LogModeMgr::Ptr;
    using StoreList = std::vector<RWCString>;

    struct Domain : private boost::noncopyable {
        using StoreCollectionMap = QVHashMap<RWCString, StoreList, QVHash<RWCString>>;

        RWCString _name;
        // Prefix of the domain's subjects on the bus.
        RWCString _prefix;
        StoreCollectionMap _storeCollections;
        // Taken shared by readers of _storeCollections.
        mutable QVLiteRWLock _scLock;

        // The stores of a collection, in order; false when there is none.
        bool getStoreCollection(const RWCString& name, StoreList& stores) const;
    };
    using DomainMap = std::map<RWCString, std::unique_ptr<Domain>>;

    struct SourceDef {
        RWCString topic;
        UMPLBMOptions options;
        RWCString storeCollection;  // empty: no stores
        RWCString rule;
        bool enrich = false;
    };
    struct ReceiverDef {
        RWCString topic;  // the pattern of a wildcard receiver
        bool wildcard = false;
        UMPLBMOptions options;
        UMPLBMOptions wildcardOptions;
        RWCString rule;
        bool enrich = false;
        StoreList replyTopics;
        // The compiled pattern of a wildcard receiver; null when it does not
        // compile (the bus refuses such a receiver).
        std::shared_ptr<const kre::utility::Regex> patternRegex;
    };
    struct ContextDef {
        RWCString id;
        RWCString domain;
        RWCString transport;
        UMPLBMOptions options;
        std::vector<SourceDef> sources;
        std::vector<ReceiverDef> receivers;
    };

    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::seconds DefaultConnStatusExpiry{60};

    // Empty registries; the debug switch comes from "FR_UMP_DEBUG". A mutex
    // that cannot be created raises boost::thread_resource_error.
    UMPConfigMgr();
    ~UMPConfigMgr();

    // Reads the bus block (layout above). On any fault logs one Error naming
    // it and answers false with nothing taken over; true sets the
    // initialised flag. Once initialised, a second call changes nothing and
    // answers false. The tables read here are read afterwards without a lock.
    bool initialize(const QVHDOMElementPtr& config);

    bool isInitialized() const noexcept { return _isInitialized.load(std::memory_order_acquire); }
    bool frUMPDebug() const noexcept { return _frUMPDebug; }
    // Set once the bus configuration has been read and its lines registered.
    void markInitialized() noexcept { _isInitialized.store(true, std::memory_order_release); }

    const RWCString& product() const noexcept { return _product; }
    Encoding defaultEncoding() const noexcept { return _defaultEncoding; }
    bool autoConverting() const noexcept { return _autoConverting; }
    const RWCString& uniqueAdminAddr() const noexcept { return _uniqueAdminAddr; }
    // The declared domain of that name, or null.
    const Domain* getDomain(const RWCString& name) const;
    const std::vector<ContextDef>& contextDefs() const noexcept { return _contextDefs; }
    // The reply topics listed by the receiver of this topic (or pattern);
    // false when no receiver of it is configured.
    bool getReplyTopics(const RWCString& receiverTopic, StoreList& replyTopics) const;
    // Whether a request received on requestTopic may be answered on
    // replyTopic: the receiver's list names it (layout above). No lock and
    // no allocation: the lists are read at initialisation only.
    bool tiesReplyTopic(std::string_view requestTopic, std::string_view replyTopic) const;
    // Changes whenever a line comes or goes or the configuration is read, and
    // differs from one registry to another: while it stays the same, an
    // answer of getTopicSender (without a callback) and tiesReplyTopic stands.
    std::uint64_t senderGeneration() const noexcept { return _senderGeneration.load(std::memory_order_acquire); }

    // The access lists (layout above).
    bool checkPublishingAllowed(const RWCString& topic) const;
    bool checkSubscriptionAllowed(const RWCString& topic, bool wildcard) const;

    // The publishing line of exactly this topic (case-sensitive), or null.
    FixRtrUMPSrcLine* getSource(const RWCString& topic) const;
    // The sending side of the topic's line, or null when it has none. A
    // non-empty callback is first registered with the line; null when that
    // is refused.
    UMPSender* getTopicSender(const RWCString& topic,
                              const boost::function<void(UMPSender*)>& deleterCallback) const;

    // Registers a started line under its topic; false, changing nothing, for
    // a null line or a topic that has one. The line is borrowed: its owner
    // keeps it alive for the life of the process, as senders handed out
    // earlier point to it.
    bool addSource(FixRtrUMPSrcLine* line);
    // Registers a sender that is no publishing line (tests and benchmarks)
    // under its topic; getTopicSender finds it when no line has the topic.
    // Same terms as addSource.
    bool addTestSender(UMPSender* sender);

    // The bus context of that id, registered by its owner, which keeps it
    // alive while the registry's lines live; false for null or a known id.
    bool addContext(UMPContext* ctx);
    UMPContext* getContext(const RWCString& id) const;
    // Builds the publishing lines that the bus block gives the context, on
    // the context's thread, and registers them. False, with an Error, for an
    // unknown context or a line that cannot be built (the lines built before
    // it stay).
    bool createSources(const RWCString& contextId);
    // Context id to the topics of its publishing lines.
    using ContextSrcMapping = std::map<RWCString, std::vector<RWCString>>;
    void getContextSrcMapping(ContextSrcMapping& out) const;
    // Starts the lines of the topics, which must all belong to one context,
    // on that context's thread; then runs the callback with the client data
    // there. False when a check fails or the context refuses the work.
    bool startSources(const std::vector<RWCString>& topics, const RWTFunctor1<void*>& callback, void* clientData);
    // Takes a stopped line out of service: its deleter callbacks run, its
    // rule is freed and it is parked. False, with an Error, for an unknown
    // topic or a line still started.
    bool deleteSource(const RWCString& topic);
    // For a request topic (or a response topic with `fromAck`), on every
    // publishing line of the paired topics: the connection status "US"
    // (9606 the request topic, 9604 '1' or '0', 142 the administration
    // address) for a request topic, a request for statuses for a response
    // topic. False when the topic is neither, nothing pairs with it (a
    // Warning) or a send fails.
    bool sendConnStatusForTopic(const RWCString& topic, bool isUp, bool fromAck);
    // Receiving lines (UMPConfigMgrReceivers.cpp).
    // Builds the receiving lines that the bus block gives the context, on
    // the context's thread, and registers them. False, with an Error, for an
    // unknown context or a line that cannot be built (the lines built before
    // it stay).
    bool createReceivers(const RWCString& contextId);
    // Registers a line under its topic (or pattern); false, changing
    // nothing, for a null line or a topic that has one. Borrowed, as for
    // addSource.
    bool addReceiver(FixRtrUMPRcvLine* line);
    // The receiving line of exactly this topic (or pattern), or null.
    FixRtrUMPRcvLine* getReceiver(const RWCString& topic) const;
    // The id of that line's bus context; false when there is no line.
    bool getContextIdByRcvTopic(const RWCString& topic, RWCString& contextId) const;
    // Events of the topic's line go to the dispatcher, carrying the client
    // data. False, with an Error, when the topic has no receiving line.
    bool registerMsgHandlerWithReceiverLine(const RWCString& topic,
                                            const kre::app::core::EventDispatcherPtr& dispatcher, void* clientData);
    // Starts the topic's receiving line on its context's thread; the line's
    // answer, false when there is no line.
    bool startReceiver(const RWCString& topic);
    // The connection status of every topic the line of `rcvTopicName`
    // receives (sendConnStatusForTopic, not from an acknowledgement). False,
    // with an Error, when there is no such line.
    bool sendConnStatusAll(const RWCString& rcvTopicName, bool isUp);

    // Whether the registry starts the lines itself when the router starts.
    bool connectOnStart() const noexcept { return _connectOnStart.load(std::memory_order_relaxed); }
    void setConnectOnStart(bool on) noexcept { _connectOnStart.store(on, std::memory_order_relaxed); }
    // The router's start: with connect-on-start set, asks every context to
    // start its publishing lines (startSources); without, does nothing.
    // False when a context refuses.
    bool startLinesOnRouterStart();

    // Monitors the source under the name _uniqueAdminAddr + ":" + topic,
    // with an Info "Turning on monitoring for source: " + that name; the
    // monitoring service's answer.
    bool monitorSrc(const RWCString& topic, lbm_src_t* source, unsigned int interval) const;

    // The log-mode manager that lines created from now on consult.
    void setLogModeMgr(const LogModeMgrPtr& logModeMgr);
    LogModeMgrPtr logModeMgr() const;

    // Connection statuses reported by remote subscribers. The first report
    // of a connection records its location, bound to the bus source that
    // sent it. The same location again is accepted (and refreshes the
    // record when it comes from the bound source). A different location is
    // accepted, with a Warning, only once the bound source has ended its
    // session, has sent no report for the expiry, or an administrator has
    // reset the entry; otherwise it is refused with an Error and a Major
    // alert "UMPRcv~" + connection + "~DuplicateSubscriber", and the
    // recorded location stays.
    bool checkConnStatusEvent(const RWCString& connection, const RWCString& location, const RWCString& source);
    // Told by a receiving line when a remote source's session ends.
    void sourceSessionEnded(const RWCString& source);
    // Lets the next report of the connection take over; false when nothing
    // is recorded for it.
    bool resetConnStatusEntry(const RWCString& connection);
    // The location recorded for the connection (named after its topic);
    // empty when there is none.
    RWCString PrimarySubscriberProc(const RWCString& topic) const;
    void setConnStatusExpiry(std::chrono::steady_clock::duration expiry);
    // Tests set the time; an empty clock is the steady clock.
    void setConnStatusClock(const Clock& clock);

    // "ump_reset_subscriber <connection>": resetConnStatusEntry for an
    // administrator. The manager must outlive the administration manager's
    // table.
    void registerAdminCommands(const kre::app::core::AdminMgrPtr& adminMgr);

private:
    struct AccessEntry {
        bool allow = true;
        bool wildcard = false;
        std::shared_ptr<const kre::utility::Regex> regex;
    };
    // Entries by product, each product's in document order.
    using AccessTable = std::map<RWCString, std::vector<AccessEntry>>;

    struct ConnStatus {
        RWCString location;
        RWCString source;
        std::chrono::steady_clock::time_point lastReport;
        bool sessionEnded = false;
        bool reset = false;
    };
    using ConnStatusMap = QVHashMap<RWCString, ConnStatus, QVHash<RWCString>>;

    struct Parsed;
    // The DOM's own handles: their elements count the references they hold.
    static bool parse(const QVHDOMElementPtr& config, Parsed& out, std::string& error);
    bool checkAllowed(const AccessTable& table, const RWCString& topic, bool wildcard) const;
    void bumpSenderGeneration() noexcept;
    std::chrono::steady_clock::time_point now() const;

    std::atomic<bool> _isInitialized;
    std::atomic<bool> _connectOnStart{true};
    std::atomic<std::uint64_t> _senderGeneration{0};
    bool _frUMPDebug;

    RWCString _product;
    Encoding _defaultEncoding;
    bool _autoConverting;
    RWCString _uniqueAdminAddr;
    DomainMap _domains;
    std::vector<ContextDef> _contextDefs;
    AccessTable _publishACL;
    AccessTable _subscribeACL;

    ContextIdMap _contexts;
    mutable boost::mutex _contextsLck;

    SourceMap _topic2SrcMap;
    QVHashMap<RWCString, UMPSender*, QVHash<RWCString>> _topic2TestSenderMap;
    mutable QVLiteRWLock _topic2SrcMapLck;

    ReceiverMap _topic2RcvMap;
    RcvTopicToSourceMap _rcvtopic2SourceMap;
    mutable QVLiteRWLock _topic2RcvMapLck;

    // Lines taken out of service are parked here rather than freed, so that
    // pointers handed out earlier stay valid.
    DeletedLines _deletedLines;
    // The lines built here; never freed, as senders handed out point to them.
    std::vector<FixRtrUMPSrcLine*> _ownedSources;
    // Likewise for receiving lines, which the engine's pools point to.
    std::vector<FixRtrUMPRcvLine*> _ownedReceivers;
    mutable boost::mutex _deletedLinesLck;

    LogModeMgrPtr _logModeMgr;
    mutable boost::mutex _logModeMgrLck;

    ConnStatusMap _connStatus;
    std::chrono::steady_clock::duration _connStatusExpiry;
    Clock _clock;
    mutable QVLiteRWLock _connStatusLck;
};

}
