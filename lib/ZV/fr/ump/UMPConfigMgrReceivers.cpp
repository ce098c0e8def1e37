// The registry's receiving lines: built from the bus block on their
// contexts, found by topic, given their consumer and started.
#include <ZV/fr/ump/UMPConfigMgr.h>

#include <exception>
#include <memory>
#include <string>

#include <ZV/fr/ump/FixRtrUMPRcvLine.h>
#include <fixrtr/UMPContext.h>
#include <toolkit/QVLog.h>

namespace kre::router::vumo {

bool UMPConfigMgr::createReceivers(const RWCString& contextId)
{
    UMPContext* ctx = getContext(contextId);
    const ContextDef* def = nullptr;
    for (const ContextDef& d : _contextDefs)
        if (d.id == contextId) def = &d;
    if (ctx == nullptr || def == nullptr) {
        QV_LOG(QVLog::Error) << "Cannot create Receivers of unknown context: " << contextId << QVLog::send;
        return false;
    }
    const LogModeMgrPtr modes = logModeMgr();
    bool ok = true;
    for (const ReceiverDef& rcv : def->receivers) {
        std::unique_ptr<FixRtrUMPRcvLine> line;
        std::string error;
        // Lines are built on their context's thread.
        ctx->execute([&] {
            try {
                line = std::make_unique<FixRtrUMPRcvLine>(
                    rcv.topic, rcv.options,
                    rcv.wildcard ? boost::optional<UMPLBMOptions>(rcv.wildcardOptions) : boost::none, ctx,
                    modes.get(), rcv.rule, rcv.enrich);
            } catch (const std::exception& e) {
                error = e.what();
            }
        });
        if (!line || !addReceiver(line.get())) {
            QV_LOG(QVLog::Error) << "Cannot create Receiver for topic " << rcv.topic << ": "
                                 << (line ? std::string("the topic has one") : error) << QVLog::send;
            if (line) ctx->execute([&] { line.reset(); });
            ok = false;
            continue;
        }
        boost::mutex::scoped_lock g(_deletedLinesLck);
        _ownedReceivers.push_back(line.release());
    }
    return ok;
}

bool UMPConfigMgr::addReceiver(FixRtrUMPRcvLine* line)
{
    if (line == nullptr) return false;
    QVLiteRWLock::WriteLockGuard g(_topic2RcvMapLck);
    return _topic2RcvMap.insert({line->getTopicPattern(), line}).second;
}

FixRtrUMPRcvLine* UMPConfigMgr::getReceiver(const RWCString& topic) const
{
    QVLiteRWLock::ReadLockGuard g(_topic2RcvMapLck);
    auto it = _topic2RcvMap.find(topic);
    return it == _topic2RcvMap.end() ? nullptr : it->second;
}

bool UMPConfigMgr::getContextIdByRcvTopic(const RWCString& topic, RWCString& contextId) const
{
    FixRtrUMPRcvLine* line = getReceiver(topic);
    if (line == nullptr || line->getContext() == nullptr) return false;
    contextId = line->getContext()->getId();
    return true;
}

bool UMPConfigMgr::registerMsgHandlerWithReceiverLine(const RWCString& topic,
                                                      const kre::app::core::EventDispatcherPtr& dispatcher,
                                                      void* clientData)
{
    FixRtrUMPRcvLine* line = getReceiver(topic);
    if (line == nullptr) {
        QV_LOG(QVLog::Error) << "Unable to Register Dispatcher: Receiver Topic does not exist:" << topic
                             << QVLog::send;
        return false;
    }
    return line->registerDispatcher(dispatcher, clientData);
}

bool UMPConfigMgr::startReceiver(const RWCString& topic)
{
    FixRtrUMPRcvLine* line = getReceiver(topic);
    if (line == nullptr) {
        QV_LOG(QVLog::Error) << "No Receiver found for topic " << topic << QVLog::send;
        return false;
    }
    UMPContext* ctx = line->getContext();
    if (ctx == nullptr) return line->startReceiver();
    bool started = false;
    if (!ctx->execute([&] { started = line->startReceiver(); })) return false;
    return started;
}

bool UMPConfigMgr::sendConnStatusAll(const RWCString& rcvTopicName, bool isUp)
{
    FixRtrUMPRcvLine* line = getReceiver(rcvTopicName);
    if (line == nullptr) {
        QV_LOG(QVLog::Error) << "Failed to get receiver topic line of " << rcvTopicName << QVLog::send;
        return false;
    }
    for (const RWCString& topic : line->getTopicNames()) sendConnStatusForTopic(topic, isUp, false);
    return true;
}

}
