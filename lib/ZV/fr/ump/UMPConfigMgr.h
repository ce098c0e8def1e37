#pragma once
// Process-wide bus configuration and registry of the messaging contexts and
// of the publishing and receiving lines, reached as
// QVSingleton<kre::router::vumo::UMPConfigMgr>::instance().
#include <utility>
#include <vector>

#include <boost/function.hpp>
#include <boost/noncopyable.hpp>
#include <boost/thread/mutex.hpp>

#include <QVBase/QVHash.h>
#include <QVBase/QVHashMap.h>
#include <QVBase/QVLiteRWLock.h>
#include <rw/RWCString.h>

namespace boost {
class thread;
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

    // Empty registries; the debug switch comes from "FR_UMP_DEBUG". A mutex
    // that cannot be created raises boost::thread_resource_error.
    UMPConfigMgr();
    ~UMPConfigMgr();

    bool isInitialized() const noexcept { return _isInitialized; }
    bool frUMPDebug() const noexcept { return _frUMPDebug; }
    // Set once the bus configuration has been read and its lines registered.
    void markInitialized() noexcept { _isInitialized = true; }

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

private:
    bool _isInitialized;
    bool _frUMPDebug;

    ContextIdMap _contexts;
    mutable boost::mutex _contextsLck;

    SourceMap _topic2SrcMap;
    mutable QVLiteRWLock _topic2SrcMapLck;

    ReceiverMap _topic2RcvMap;
    RcvTopicToSourceMap _rcvtopic2SourceMap;
    mutable QVLiteRWLock _topic2RcvMapLck;

    // Lines taken out of service are parked here rather than freed, so that
    // pointers handed out earlier stay valid.
    DeletedLines _deletedLines;
    mutable boost::mutex _deletedLinesLck;
};

}
