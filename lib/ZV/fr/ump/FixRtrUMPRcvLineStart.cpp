// Receiver start and stop, and the topics of a wildcard line.
#include <ZV/fr/ump/FixRtrUMPRcvLine.h>

#include <exception>

#include <QVBase/QVSingleton.h>
#include <ZV/fr/ump/FixRtrUMPEntitlement.h>
#include <ZV/fr/ump/FixRtrUMPUtil.h>
#include <ZV/fr/ump/UMPConfigMgr.h>
#include <fixrtr/UMPContext.h>
#include <toolkit/QVLog.h>

namespace kre::router::vumo {

bool FixRtrUMPRcvLine::startReceiver()
{
    if (_started.load(std::memory_order_relaxed)) {
        QV_LOG(QVLog::Info) << "LBM_RCV : " << " Receiver: Already Started" << QVLog::send;
        return true;
    }
    if (!checkEntitlements()) {
        _failedACLCheck.store(true, std::memory_order_relaxed);
        return false;
    }
    if (!_dispatcher && _ctx != nullptr) _dispatcher = _ctx->getDispatcher();
    lbm_context_t* lbmCtx = _ctx != nullptr ? _ctx->getLbmCtx() : nullptr;
    const char* topic = _topicPattern.data();
    if (_isWildcard) {
        lbm_wildcard_rcv_t* wrcv = nullptr;
        if (!FixRtrUMPUtil::checkReturn(lbm_wildcard_rcv_create(&wrcv, lbmCtx, topic, _lbmRcv_attr, _lbmWCRcv_attr,
                                                                &FixRtrUMPRcvLine::rcv_event_callback, this, nullptr),
                                        __LINE__, __FILE__, topic)) {
            // A line without a receiver would look started and hear nothing.
            QV_LOG(QVLog::Error) << "Failed to create wildcard receiver for pattern " << _topicPattern
                                 << QVLog::send;
            return false;
        }
        _lbmWCRcv_ptr = wrcv;
    } else {
        if (!FixRtrUMPUtil::checkReturn(lbm_rcv_topic_lookup(&_lbmTopic_ptr, lbmCtx, topic, _lbmRcv_attr), __LINE__,
                                        __FILE__, topic)) {
            QV_LOG(QVLog::Error) << "Failed to lookup topic " << _topicPattern << QVLog::send;
            return false;
        }
        lbm_rcv_t* rcv = nullptr;
        if (!FixRtrUMPUtil::checkReturn(lbm_rcv_create(&rcv, lbmCtx, _lbmTopic_ptr,
                                                       &FixRtrUMPRcvLine::rcv_event_callback, this, nullptr),
                                        __LINE__, __FILE__, topic)) {
            QV_LOG(QVLog::Error) << "Failed to create receiver for topic " << _topicPattern << QVLog::send;
            return false;
        }
        _lbmRcv_ptr = rcv;
    }
    _started.store(true, std::memory_order_relaxed);
    return true;
}

bool FixRtrUMPRcvLine::stopReceiver(bool raiseEvents)
{
    if (!_started.load(std::memory_order_relaxed)) {
        QV_LOG(QVLog::Info) << "Receiver [" << _topicPattern << "] already stopped" << QVLog::send;
        return true;
    }
    if (!destroyLBMReceiver()) return false;
    QV_LOG(QVLog::Debug) << "Receiver [" << _topicPattern << "] has been deleted succesfully." << QVLog::send;
    _started.store(false, std::memory_order_relaxed);
    if (!raiseEvents) return true;
    for (auto it = _resolvedSources.begin(); it != _resolvedSources.end(); ++it) {
        SourceInfo* info = it->second;
        if (info != nullptr && info->status())
            processStatusChange(info, SourceInfo::APP_STOP, RWCString("Stopped by Application"));
    }
    _store_full = 0;
    _store_less = 0;
    return true;
}

bool FixRtrUMPRcvLine::destroyLBMReceiver()
{
    if (_isWildcard && _lbmWCRcv_ptr != nullptr) {
        _lbmPtrLck.acquireWrite();
        const bool ok = FixRtrUMPUtil::checkReturn(lbm_wildcard_rcv_delete(_lbmWCRcv_ptr), __LINE__, __FILE__);
        if (ok) _lbmWCRcv_ptr = nullptr;
        _lbmPtrLck.releaseWrite();
        if (!ok) return false;
    }
    if (!_isWildcard && _lbmRcv_ptr != nullptr) {
        _lbmPtrLck.acquireWrite();
        const bool ok = FixRtrUMPUtil::checkReturn(lbm_rcv_delete(_lbmRcv_ptr), __LINE__, __FILE__);
        if (ok) _lbmRcv_ptr = nullptr;
        _lbmPtrLck.releaseWrite();
        if (!ok) return false;
    }
    return true;
}

int FixRtrUMPRcvLine::rcv_create_callback(const char* topic, lbm_rcv_topic_attr_t*, void* clientd)
{
    auto* line = static_cast<FixRtrUMPRcvLine*>(clientd);
    if (line == nullptr) {
        QV_LOG(QVLog::Error) << "Fatal Error: ReceivedLinePtr is NULL." << QVLog::send;
        return 0;
    }
    try {
        line->resolveTopic(RWCString(topic));
    } catch (const std::exception& e) {
        line->logCallbackFailure("rcv_create_callback", e.what());
    } catch (...) {
        line->logCallbackFailure("rcv_create_callback", "unknown exception");
    }
    return 0;
}

// The pattern was allowed as a pattern; each topic it resolves to must be
// allowed as a topic too, or its data is dropped.
void FixRtrUMPRcvLine::resolveTopic(const RWCString& topic)
{
    const bool allowed = QVSingleton<UMPConfigMgr>::instance().checkSubscriptionAllowed(topic, false);
    if (!allowed && _deniedTopics.insert(topic.std()).second) {
        QV_LOG(QVLog::Error) << "subscription not allowed for topic " << topic << QVLog::send;
        publishEntitlementAlert("UMPRcv~", "subscriber", topic, _ctx == nullptr ? RWCString() : _ctx->getId(), false);
    }
    auto found = _srcTopicNames.find(topic);
    if (found != _srcTopicNames.end())
        found->second = allowed;
    else
        _srcTopicNames.insert(std::make_pair(topic, allowed));
}

int FixRtrUMPRcvLine::rcv_delete_callback(const char* topic, void* clientd)
{
    auto* line = static_cast<FixRtrUMPRcvLine*>(clientd);
    if (line == nullptr) {
        QV_LOG(QVLog::Error) << "Fatal Error: ReceivedLinePtr is NULL." << QVLog::send;
        return 0;
    }
    try {
        auto found = line->_srcTopicNames.find(RWCString(topic));
        if (found != line->_srcTopicNames.end()) found->second = false;
    } catch (const std::exception& e) {
        line->logCallbackFailure("rcv_delete_callback", e.what());
    } catch (...) {
        line->logCallbackFailure("rcv_delete_callback", "unknown exception");
    }
    return 0;
}

FixRtrUMPRcvLine::Topics FixRtrUMPRcvLine::getTopicNames() const
{
    Topics topics;
    for (auto it = _srcTopicNames.begin(); it != _srcTopicNames.end(); ++it)
        if (it->second) topics.push_back(it->first);
    return topics;
}

}
