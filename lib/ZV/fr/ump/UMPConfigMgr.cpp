#include "UMPConfigMgr.h"

#include <unistd.h>

#include <set>
#include <stdexcept>

#include <QVBase/QVManagedPointer.h>
#include <ZV/fr/ump/FixRtrUMPSrcLine.h>
#include <ZV/fixMessage/fixBinMessage/Message.h>
#include <fixrtr/TopicAlertInfo.h>
#include <fixrtr/UMPContext.h>
#include <fixrtr/UMPTopic.h>
#include <ZV/utility/core/ConfigReader.h>
#include <ZV/utility/core/EnvironmentVariable.h>
#include <ZV/utility/core/Regex.h>
#include <app/base/ProcAlert.h>
#include <fixrtr/UMPMonitoring.h>
#include <toolkit/QVLog.h>

namespace kre::router::vumo {

namespace {

using kre::utility::ConfigReader;

bool readDebugSwitch()
{
    kre::utility::BoolEnvironmentVariable var("FR_UMP_DEBUG", false);
    var.doLookup();
    return var;
}

RWCString defaultAdminAddr()
{
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    return RWCString(std::string(host) + ":" + std::to_string(::getpid()));
}

std::string attribute(const QVHDOMElement& e, const char* name)
{
    std::string value;
    e.getAttribute(name, value);
    return value;
}

// A present attribute must read as a bool; an absent one keeps `value`.
bool readBool(const QVHDOMElementPtr& e, const char* name, bool& value, std::string& error)
{
    if (!e->hasAttribute(name)) return true;
    const ConfigReader::ConfigPtr config(e.get(), QVExplicitInit());
    if (ConfigReader::get(value, config, (std::string("@") + name).c_str())) return true;
    error = e->getName() + "/@" + name + " is not true or false: \"" + attribute(*e, name) + "\"";
    return false;
}

// Each `tag` child is one pair, in document order.
bool readOptions(const QVHDOMElement& e, const char* tag, UMPLBMOptions& options, std::string& error)
{
    for (const QVHDOMElementPtr& o : e.getChildElements(tag)) {
        const std::string name = attribute(*o, "name");
        if (name.empty() || !o->hasAttribute("value")) {
            error = std::string(tag) + " of " + e.getName() + " needs a name and a value";
            return false;
        }
        options.insert(RWCString(name), RWCString(attribute(*o, "value")), false);
    }
    return true;
}

bool readRule(const QVHDOMElementPtr& e, RWCString& rule, bool& enrich, std::string& error)
{
    std::string text;
    if (e->getValue(text, "Rule")) rule = RWCString(text);
    return readBool(e, "enrich", enrich, error);
}

}

struct UMPConfigMgr::Parsed {
    RWCString product;
    Encoding encoding = kre::fix::bin::TagValueGroup::Binary;
    bool autoConverting = false;
    RWCString adminAddr;
    DomainMap domains;
    std::vector<ContextDef> contexts;
    AccessTable publish;
    AccessTable subscribe;
};

bool UMPConfigMgr::Domain::getStoreCollection(const RWCString& name, StoreList& stores) const
{
    QVLiteRWLock::ReadLockGuard g(_scLock);
    auto it = _storeCollections.find(name);
    if (it == _storeCollections.end()) return false;
    stores = it->second;
    return true;
}

UMPConfigMgr::UMPConfigMgr()
    : _isInitialized(false), _frUMPDebug(readDebugSwitch()), _defaultEncoding(kre::fix::bin::TagValueGroup::Binary),
      _autoConverting(false), _uniqueAdminAddr(defaultAdminAddr()), _connStatusExpiry(DefaultConnStatusExpiry)
{
    bumpSenderGeneration();
}

namespace {

// Drawn from by every registry, so that no two share a generation.
std::atomic<std::uint64_t> lastSenderGeneration{0};

}

void UMPConfigMgr::bumpSenderGeneration() noexcept
{
    _senderGeneration.store(lastSenderGeneration.fetch_add(1, std::memory_order_relaxed) + 1,
                            std::memory_order_release);
}

UMPConfigMgr::~UMPConfigMgr() = default;

bool UMPConfigMgr::parse(const QVHDOMElementPtr& root, Parsed& out, std::string& error)
{
    const QVHDOMElement& config = *root;
    const ConfigReader::ConfigPtr rootPtr(root.get(), QVExplicitInit());

    std::string text;
    out.product = RWCString(attribute(config, "product"));
    if (ConfigReader::get(text, rootPtr, "@defaultEncoding"))
        out.encoding = text == "ASCII" ? kre::fix::bin::TagValueGroup::ASCII : kre::fix::bin::TagValueGroup::Binary;
    if (!readBool(root, "autoConverting", out.autoConverting, error)) return false;
    if (const QVHDOMElementPtr admin = config.getChildElement("Admin")) {
        out.adminAddr = RWCString(attribute(*admin, "address"));
        if (out.adminAddr.isNull()) {
            error = "Admin needs an address";
            return false;
        }
    }

    for (const QVHDOMElementPtr& d : config.getChildElements("Domain")) {
        auto domain = std::make_unique<Domain>();
        domain->_name = RWCString(attribute(*d, "name"));
        domain->_prefix = RWCString(attribute(*d, "prefix"));
        if (domain->_name.isNull()) {
            error = "a Domain needs a name";
            return false;
        }
        for (const QVHDOMElementPtr& sc : d->getChildElements("StoreCollection")) {
            const RWCString name(attribute(*sc, "name"));
            StoreList stores;
            for (const QVHDOMElementPtr& s : sc->getChildElements("Store")) {
                stores.emplace_back(attribute(*s, "name"));
                if (stores.back().isNull()) {
                    error = "a Store of collection " + name.std() + " needs a name";
                    return false;
                }
            }
            if (name.isNull() || stores.empty()) {
                error = "a StoreCollection of domain " + domain->_name.std() + " needs a name and stores";
                return false;
            }
            if (!domain->_storeCollections.insert({name, stores}).second) {
                error = "store collection " + name.std() + " is declared twice in domain " + domain->_name.std();
                return false;
            }
        }
        const RWCString name = domain->_name;
        if (!out.domains.emplace(name, std::move(domain)).second) {
            error = "domain " + name.std() + " is declared twice";
            return false;
        }
    }

    std::set<RWCString> contextIds;
    std::set<RWCString> sourceTopics;
    std::set<RWCString> receiverTopics;
    for (const QVHDOMElementPtr& c : config.getChildElements("Context")) {
        ContextDef ctx;
        ctx.id = RWCString(attribute(*c, "id"));
        ctx.domain = RWCString(attribute(*c, "domain"));
        ctx.transport = RWCString(c->hasAttribute("transport") ? attribute(*c, "transport") : "inproc");
        if (ctx.id.isNull() || !contextIds.insert(ctx.id).second) {
            error = "a Context needs an id of its own: \"" + ctx.id.std() + "\"";
            return false;
        }
        auto domain = out.domains.find(ctx.domain);
        if (domain == out.domains.end()) {
            error = "context " + ctx.id.std() + " names an unknown domain: \"" + ctx.domain.std() + "\"";
            return false;
        }
        if (!readOptions(*c, "Option", ctx.options, error)) return false;
        // Over NATS the domain's prefix heads the context's subjects, unless
        // its options name their own.
        RWCString prefix;
        if (ctx.transport == "nats" && !domain->second->_prefix.isNull() &&
            !ctx.options.get("nats_subject_prefix", prefix))
            ctx.options.insert("nats_subject_prefix", domain->second->_prefix, false);

        for (const QVHDOMElementPtr& s : c->getChildElements("Source")) {
            SourceDef src;
            src.topic = RWCString(attribute(*s, "topic"));
            src.storeCollection = RWCString(attribute(*s, "storeCollection"));
            if (src.topic.isNull() || !sourceTopics.insert(src.topic).second) {
                error = "a Source of context " + ctx.id.std() + " needs a topic of its own: \"" + src.topic.std() +
                        "\"";
                return false;
            }
            StoreList stores;
            if (!src.storeCollection.isNull() && !domain->second->getStoreCollection(src.storeCollection, stores)) {
                error = "source " + src.topic.std() + " names a store collection that domain " + ctx.domain.std() +
                        " does not have: \"" + src.storeCollection.std() + "\"";
                return false;
            }
            if (!readOptions(*s, "Option", src.options, error) || !readRule(s, src.rule, src.enrich, error))
                return false;
            ctx.sources.push_back(std::move(src));
        }

        for (const QVHDOMElementPtr& r : c->getChildElements("Receiver")) {
            ReceiverDef rcv;
            rcv.wildcard = r->hasAttribute("pattern");
            rcv.topic = RWCString(attribute(*r, rcv.wildcard ? "pattern" : "topic"));
            if (rcv.topic.isNull() || (rcv.wildcard && r->hasAttribute("topic")) ||
                !receiverTopics.insert(rcv.topic).second) {
                error = "a Receiver of context " + ctx.id.std() +
                        " needs a topic or a pattern of its own: \"" + rcv.topic.std() + "\"";
                return false;
            }
            if (!rcv.wildcard && !r->getChildElements("WildcardOption").empty()) {
                error = "receiver " + rcv.topic.std() + " has wildcard options but no pattern";
                return false;
            }
            if (!readOptions(*r, "Option", rcv.options, error) ||
                !readOptions(*r, "WildcardOption", rcv.wildcardOptions, error) ||
                !readRule(r, rcv.rule, rcv.enrich, error))
                return false;
            for (const QVHDOMElementPtr& t : r->getChildElements("ReplyTopic")) {
                rcv.replyTopics.emplace_back(attribute(*t, "name"));
                if (rcv.replyTopics.back().isNull()) {
                    error = "a ReplyTopic of receiver " + rcv.topic.std() + " needs a name";
                    return false;
                }
            }
            if (rcv.wildcard) {
                try {
                    rcv.patternRegex = std::make_shared<const kre::utility::Regex>(rcv.topic.std());
                } catch (const std::invalid_argument&) {
                    rcv.patternRegex.reset();
                }
            }
            ctx.receivers.push_back(std::move(rcv));
        }
        out.contexts.push_back(std::move(ctx));
    }

    if (const QVHDOMElementPtr acl = config.getChildElement("AccessControl")) {
        for (const char* kind : {"Publish", "Subscribe"}) {
            const bool subscribe = kind[0] == 'S';
            AccessTable& table = subscribe ? out.subscribe : out.publish;
            for (const QVHDOMElementPtr& list : acl->getChildElements(kind)) {
                const RWCString product(list->hasAttribute("product") ? attribute(*list, "product") : "*");
                std::vector<AccessEntry>& entries = table[product];
                for (const QVHDOMElementPtr& e : list->getChildElements()) {
                    AccessEntry entry;
                    entry.allow = e->getName() == "Allow";
                    const std::string pattern = attribute(*e, "topic");
                    if ((!entry.allow && e->getName() != "Deny") || pattern.empty()) {
                        error = std::string(kind) + " lists hold Allow and Deny entries with a topic";
                        return false;
                    }
                    if (!readBool(e, "wildcard", entry.wildcard, error)) return false;
                    if (entry.wildcard && !subscribe) {
                        error = "wildcard entries belong to Subscribe lists: \"" + pattern + "\"";
                        return false;
                    }
                    try {
                        entry.regex = std::make_shared<const kre::utility::Regex>(pattern);
                    } catch (const std::invalid_argument&) {
                        error = std::string(kind) + " entry is not a valid pattern: \"" + pattern + "\"";
                        return false;
                    }
                    entries.push_back(std::move(entry));
                }
                if (entries.empty()) table.erase(product);
            }
        }
    }
    return true;
}

bool UMPConfigMgr::initialize(const QVHDOMElementPtr& config)
{
    if (isInitialized()) {
        QV_LOG(QVLog::Warning) << "The bus configuration is already initialized" << QVLog::send;
        return false;
    }
    if (!config) {
        QV_LOG(QVLog::Error) << "No bus configuration" << QVLog::send;
        return false;
    }
    Parsed parsed;
    std::string error;
    if (!parse(config, parsed, error)) {
        QV_LOG(QVLog::Error) << "Invalid bus configuration: " << error << QVLog::send;
        return false;
    }
    _product = parsed.product;
    _defaultEncoding = parsed.encoding;
    _autoConverting = parsed.autoConverting;
    if (!parsed.adminAddr.isNull()) _uniqueAdminAddr = parsed.adminAddr;
    _domains.swap(parsed.domains);
    _contextDefs.swap(parsed.contexts);
    bumpSenderGeneration();
    _publishACL.swap(parsed.publish);
    _subscribeACL.swap(parsed.subscribe);
    if (_publishACL.empty())
        QV_LOG(QVLog::Warning) << "No publishing access list is in force: every topic may be published"
                               << QVLog::send;
    if (_subscribeACL.empty())
        QV_LOG(QVLog::Warning) << "No subscription access list is in force: every topic may be subscribed to"
                               << QVLog::send;
    markInitialized();
    return true;
}

const UMPConfigMgr::Domain* UMPConfigMgr::getDomain(const RWCString& name) const
{
    auto it = _domains.find(name);
    return it == _domains.end() ? nullptr : it->second.get();
}

bool UMPConfigMgr::getReplyTopics(const RWCString& receiverTopic, StoreList& replyTopics) const
{
    for (const ContextDef& ctx : _contextDefs) {
        for (const ReceiverDef& rcv : ctx.receivers) {
            if (rcv.topic == receiverTopic) {
                replyTopics = rcv.replyTopics;
                return true;
            }
        }
    }
    return false;
}

namespace {

bool lists(const UMPConfigMgr::StoreList& topics, std::string_view topic)
{
    for (const RWCString& t : topics)
        if (t.std() == topic) return true;
    return false;
}

}

bool UMPConfigMgr::tiesReplyTopic(std::string_view requestTopic, std::string_view replyTopic) const
{
    for (const ContextDef& ctx : _contextDefs)
        for (const ReceiverDef& rcv : ctx.receivers)
            if (!rcv.wildcard && rcv.topic.std() == requestTopic) return lists(rcv.replyTopics, replyTopic);
    for (const ContextDef& ctx : _contextDefs)
        for (const ReceiverDef& rcv : ctx.receivers)
            if (rcv.wildcard && rcv.patternRegex && rcv.patternRegex->match(requestTopic) &&
                lists(rcv.replyTopics, replyTopic))
                return true;
    return false;
}

bool UMPConfigMgr::checkAllowed(const AccessTable& table, const RWCString& topic, bool wildcard) const
{
    if (table.empty()) return true;
    bool allowed = false;
    const RWCString all("*");
    for (const RWCString* product : {&_product, &all}) {
        auto it = table.find(*product);
        if (it == table.end()) continue;
        for (const AccessEntry& e : it->second) {
            if (e.wildcard != wildcard || !e.regex->match(topic.std())) continue;
            if (!e.allow) return false;
            allowed = true;
        }
        if (*product == all) break;  // this process's product is "*" itself
    }
    return allowed;
}

bool UMPConfigMgr::checkPublishingAllowed(const RWCString& topic) const
{
    return checkAllowed(_publishACL, topic, false);
}

bool UMPConfigMgr::checkSubscriptionAllowed(const RWCString& topic, bool wildcard) const
{
    return checkAllowed(_subscribeACL, topic, wildcard);
}

FixRtrUMPSrcLine* UMPConfigMgr::getSource(const RWCString& topic) const
{
    QVLiteRWLock::ReadLockGuard g(_topic2SrcMapLck);
    auto it = _topic2SrcMap.find(topic);
    return it == _topic2SrcMap.end() ? nullptr : it->second;
}

UMPSender* UMPConfigMgr::getTopicSender(const RWCString& topic,
                                        const boost::function<void(UMPSender*)>& deleterCallback) const
{
    UMPSender* sender = getSource(topic);
    if (sender == nullptr) {
        QVLiteRWLock::ReadLockGuard g(_topic2SrcMapLck);
        auto it = _topic2TestSenderMap.find(topic);
        if (it == _topic2TestSenderMap.end()) return nullptr;
        sender = it->second;
    }
    if (!deleterCallback.empty() && !sender->setDeleterCB(deleterCallback)) return nullptr;
    return sender;
}

bool UMPConfigMgr::addSource(FixRtrUMPSrcLine* line)
{
    if (line == nullptr) return false;
    QVLiteRWLock::WriteLockGuard g(_topic2SrcMapLck);
    const bool added = _topic2SrcMap.insert({line->getTopicName(), line}).second;
    bumpSenderGeneration();
    return added;
}

bool UMPConfigMgr::addTestSender(UMPSender* sender)
{
    if (sender == nullptr) return false;
    QVLiteRWLock::WriteLockGuard g(_topic2SrcMapLck);
    const bool added = _topic2TestSenderMap.insert({sender->getTopicName(), sender}).second;
    bumpSenderGeneration();
    return added;
}

bool UMPConfigMgr::addContext(UMPContext* ctx)
{
    if (ctx == nullptr) return false;
    boost::mutex::scoped_lock g(_contextsLck);
    return _contexts.insert({ctx->getId(), UMPContextThreadPair(ctx, nullptr)}).second;
}

UMPContext* UMPConfigMgr::getContext(const RWCString& id) const
{
    boost::mutex::scoped_lock g(_contextsLck);
    auto it = _contexts.find(id);
    return it == _contexts.end() ? nullptr : it->second.first;
}

bool UMPConfigMgr::createSources(const RWCString& contextId)
{
    UMPContext* ctx = getContext(contextId);
    const ContextDef* def = nullptr;
    for (const ContextDef& d : _contextDefs)
        if (d.id == contextId) def = &d;
    if (ctx == nullptr || def == nullptr) {
        QV_LOG(QVLog::Error) << "Cannot create Sources of unknown context: " << contextId << QVLog::send;
        return false;
    }
    const LogModeMgrPtr modes = logModeMgr();
    bool ok = true;
    for (const SourceDef& src : def->sources) {
        std::unique_ptr<FixRtrUMPSrcLine> line;
        std::string error;
        // Lines are built on their context's thread.
        ctx->execute([&] {
            try {
                line = std::make_unique<FixRtrUMPSrcLine>(src.topic, src.options, src.storeCollection, ctx,
                                                          modes.get(), src.rule, src.enrich);
                line->setAutoConverting(_defaultEncoding, _autoConverting);
            } catch (const std::exception& e) {
                error = e.what();
            }
        });
        if (!line || !addSource(line.get())) {
            QV_LOG(QVLog::Error) << "Cannot create Source for topic " << src.topic << ": "
                                 << (line ? std::string("the topic has one") : error) << QVLog::send;
            if (line) ctx->execute([&] { line.reset(); });
            ok = false;
            continue;
        }
        // Kept for the life of the process: senders handed out point to it.
        boost::mutex::scoped_lock g(_deletedLinesLck);
        _ownedSources.push_back(line.release());
    }
    return ok;
}

void UMPConfigMgr::getContextSrcMapping(ContextSrcMapping& out) const
{
    QVLiteRWLock::ReadLockGuard g(_topic2SrcMapLck);
    for (const auto& [topic, line] : _topic2SrcMap)
        if (line->getContext() != nullptr) out[line->getContext()->getId()].push_back(topic);
}

bool UMPConfigMgr::startSources(const std::vector<RWCString>& topics, const RWTFunctor1<void*>& callback,
                                void* clientData)
{
    std::vector<FixRtrUMPSrcLine*> lines;
    for (const RWCString& topic : topics) {
        FixRtrUMPSrcLine* line = getSource(topic);
        if (line == nullptr) {
            QV_LOG(QVLog::Error) << "No Source found for topic " << topic << QVLog::send;
            return false;
        }
        if (!lines.empty() && line->getContext() != lines.front()->getContext()) {
            QV_LOG(QVLog::Error) << "Cannot start Sources from different contexts: "
                                 << lines.front()->getContext()->getId() << " and " << line->getContext()->getId()
                                 << QVLog::send;
            return false;
        }
        lines.push_back(line);
    }
    if (lines.empty()) return false;
    return lines.front()->getContext()->post([lines, callback, clientData] {
        for (FixRtrUMPSrcLine* line : lines) line->startSource();
        if (callback.isValid()) callback(clientData);
    });
}

bool UMPConfigMgr::startLinesOnRouterStart()
{
    if (!connectOnStart()) return true;
    ContextSrcMapping mapping;
    getContextSrcMapping(mapping);
    bool ok = true;
    for (const auto& [context, topics] : mapping) ok = startSources(topics, RWTFunctor1<void*>(), nullptr) && ok;
    return ok;
}

bool UMPConfigMgr::deleteSource(const RWCString& topic)
{
    FixRtrUMPSrcLine* line = getSource(topic);
    if (line == nullptr || line->isStarted()) {
        QV_LOG(QVLog::Error) << "Cannot delete Source for topic " << topic
                             << (line == nullptr ? ": none found" : ": still started") << QVLog::send;
        return false;
    }
    line->callDeleteCBs();
    line->removeFixModify();
    {
        QVLiteRWLock::WriteLockGuard g(_topic2SrcMapLck);
        _topic2SrcMap.erase(topic);
    }
    bumpSenderGeneration();
    boost::mutex::scoped_lock g(_deletedLinesLck);
    _deletedLines.push_back(line);
    return true;
}

bool UMPConfigMgr::sendConnStatusForTopic(const RWCString& topic, bool isUp, bool fromAck)
{
    UMPTopic parsed;
    if (!topic_utils::createTopic(topic, parsed)) return false;
    const bool request = topic_utils::isRequestTopic(parsed);
    if (!request && !(fromAck && topic_utils::isResponseTopic(parsed))) return false;
    std::vector<FixRtrUMPSrcLine*> lines;
    {
        QVLiteRWLock::ReadLockGuard g(_topic2SrcMapLck);
        for (const auto& [name, line] : _topic2SrcMap) {
            UMPTopic other;
            if (topic_utils::createTopic(name, other) && topic_utils::isRequestResponsePair(parsed, other))
                lines.push_back(line);
        }
    }
    if (lines.empty()) {
        QV_LOG(QVLog::Warning) << "No matching topics found for : " << topic << QVLog::send;
        return false;
    }
    bool ok = true;
    for (FixRtrUMPSrcLine* line : lines) {
        if (!request) {
            ok = line->sendUSR() && ok;
            continue;
        }
        kre::fix::bin::Message status;
        status.setMsgType(ZVFixMessageType(std::string("US")));
        status.setPair(9606, topic.std());
        status.setPair(9604, isUp ? '1' : '0');
        status.setPair(142, _uniqueAdminAddr.std());
        ok = line->send_ex(status, UMPCommon::US) && ok;
    }
    return ok;
}

bool UMPConfigMgr::monitorSrc(const RWCString& topic, lbm_src_t* source, unsigned int interval) const
{
    const RWCString name(_uniqueAdminAddr.std() + ":" + topic.std());
    QV_LOG(QVLog::Info) << "Turning on monitoring for source: " << name << QVLog::send;
    return UMPMonitoring::instance().monitorSource(source, name, interval);
}

void UMPConfigMgr::setLogModeMgr(const LogModeMgrPtr& logModeMgr)
{
    boost::mutex::scoped_lock g(_logModeMgrLck);
    _logModeMgr = logModeMgr;
}

UMPConfigMgr::LogModeMgrPtr UMPConfigMgr::logModeMgr() const
{
    boost::mutex::scoped_lock g(_logModeMgrLck);
    return _logModeMgr;
}

std::chrono::steady_clock::time_point UMPConfigMgr::now() const
{
    return _clock ? _clock() : std::chrono::steady_clock::now();
}

bool UMPConfigMgr::checkConnStatusEvent(const RWCString& connection, const RWCString& location,
                                        const RWCString& source)
{
    QVLiteRWLock::WriteLockGuard g(_connStatusLck);
    const auto at = now();
    auto it = _connStatus.find(connection);
    if (it == _connStatus.end()) {
        _connStatus.insert({connection, ConnStatus{location, source, at}});
        return true;
    }
    ConnStatus& s = it->second;
    const auto silence = at - s.lastReport;
    const char* why = s.sessionEnded ? "its source ended its session"
                      : s.reset      ? "an administrator reset it"
                      : silence >= _connStatusExpiry ? "its source stopped reporting"
                                                     : nullptr;
    if (source == s.source) {
        if (location == s.location) {
            s.lastReport = at;
            s.sessionEnded = s.reset = false;
            return true;
        }
    } else if (location == s.location && why == nullptr) {
        // Another source of the same place: nothing to refuse, the binding stays.
        return true;
    }
    if (why == nullptr) {
        std::string text = "Duplicate subscriber for " + connection.std() + ": location " + location.std() +
                           " from source " + source.std() + " refused, " + s.location.std() + " from source " +
                           s.source.std() + " is recorded";
        QV_LOG(QVLog::Error) << text << QVLog::send;
        TopicAlertInfo::publish(kre::app::proc::Message::Major, "UMPRcv~" + connection.std() + "~DuplicateSubscriber",
                                text);
        return false;
    }
    if (!(location == s.location))
        QV_LOG(QVLog::Warning) << "Primary subscriber of " << connection << " moves from " << s.location
                               << " (source " << s.source << ") to " << location << " (source " << source
                               << "): " << why << QVLog::send;
    s = ConnStatus{location, source, at};
    return true;
}

void UMPConfigMgr::sourceSessionEnded(const RWCString& source)
{
    QVLiteRWLock::WriteLockGuard g(_connStatusLck);
    for (auto& entry : _connStatus)
        if (entry.second.source == source) entry.second.sessionEnded = true;
}

bool UMPConfigMgr::resetConnStatusEntry(const RWCString& connection)
{
    QVLiteRWLock::WriteLockGuard g(_connStatusLck);
    auto it = _connStatus.find(connection);
    if (it == _connStatus.end()) return false;
    it->second.reset = true;
    return true;
}

RWCString UMPConfigMgr::PrimarySubscriberProc(const RWCString& topic) const
{
    QVLiteRWLock::ReadLockGuard g(_connStatusLck);
    auto it = _connStatus.find(topic);
    return it == _connStatus.end() ? RWCString() : it->second.location;
}

void UMPConfigMgr::setConnStatusExpiry(std::chrono::steady_clock::duration expiry)
{
    QVLiteRWLock::WriteLockGuard g(_connStatusLck);
    _connStatusExpiry = expiry;
}

void UMPConfigMgr::setConnStatusClock(const Clock& clock)
{
    QVLiteRWLock::WriteLockGuard g(_connStatusLck);
    _clock = clock;
}

void UMPConfigMgr::registerAdminCommands(const kre::app::core::AdminMgrPtr& adminMgr)
{
    if (!adminMgr) return;
    adminMgr->addAdminCommand(
        "ump_reset_subscriber",
        [this](const std::string&, const QVAdminCommandArgList& args) -> std::string {
            if (args.size() != 1) return "usage: ump_reset_subscriber <connection>";
            return resetConnStatusEntry(RWCString(args[0]))
                       ? "the next report of " + args[0] + " sets its primary subscriber"
                       : "no primary subscriber is recorded for " + args[0];
        },
        "ump_reset_subscriber <connection>",
        "Lets the next connection-status report of a connection set its primary subscriber");
}

}
