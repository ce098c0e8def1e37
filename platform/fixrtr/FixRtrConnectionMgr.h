#pragma once
// The router library's connection manager: every FIX connection of the
// process by name, built from the router's connection element, one child
// element per connection, named by its protocol (a registered connection
// kind) and carrying at least "@name":
//
//   <FixRouter>
//     <FixSession name="A" up="true"/>
//     <FixRtrUMPSrcLine topic="prod/us/oms/1/zarn/RSP/b1"/>
//     <FixRtrTestLine name="T" transient="true" startupStatusAlert="false"/>
//   </FixRouter>
//
// Every connection may carry "@startupStatusAlert" (default true: the
// router checks it once after start) and "@enabled" (default true:
// established when the manager starts).
//
// The manager is held by value; copies share one body. Its table of
// connections is not guarded: callers keep every reader away while
// addConnection writes (the router's reader/writer lock). The callbacks are
// set before initialize and not changed afterwards.
#include <map>
#include <memory>
#include <string>

#include <QVBase/QVHashSet.h>
#include <app/NetLoop.h>
#include <app/base/AdminMgr.h>
#include <fixrtr/FixRtrConnection.h>
#include <rw/RWCString.h>
#include <toolkit/QVXml.h>

namespace kre::router::vumo {

using ConnectionSet = QVHashSet<RWCString>;

class FixRtrConnectionMgr {
public:
    FixRtrConnectionMgr();

    // Builds every connection of the element; false, with an Error naming
    // the connection, when one is refused (those built before it stay).
    bool initialize(kre::app::core::QVNetLoop& netLoop, const QVHDOMElementPtr& element);
    // Starts every enabled connection; connections added later start at once.
    void start();
    void stop();

    void setStatusFunctor(const RWTFunctor1<const StatusChange&>& f);
    void setAlertFunctor(const RWTFunctor1<const Alert&>& f);
    void setNewMessageFunctor(const RWTFunctor1<const FixRtrReadCallbackData&>& f);
    void setLogCallbackFunctor(const RWTFunctor1<const LogCallbackData&>& f);
    void setAdminManager(const kre::app::core::AdminMgrPtr& adminMgr);

    void getConnections(ConnectionSet& set) const;
    // The name of the connection added, empty (with an Error) when none was.
    RWCString addConnection(const RWCString& protocol, const QVHDOMElementPtr& element);

    bool connectionExists(const RWCString& name) const;
    bool connectionIsUp(const RWCString& name) const;
    bool connectionIsTransient(const RWCString& name) const;
    bool startupConnectionStatusAlertEnabled(const RWCString& name) const;
    RWCString connectionAddress(const RWCString& name) const;
    // Empty for an unknown connection.
    RWCString connectionLineType(const RWCString& name) const;
    unsigned long connectionNumMsgsPersisted(const RWCString& name) const;
    unsigned long numMsgsPersistedWithAdaptiveTape(const RWCString& name, bool adaptive) const;
    // Over every connection: the MB to be freed.
    unsigned int freePmapMemoryUsingTape(PmapLimitValue limit);

    // The table is only read; the connection sends.
    bool send(const ZVFixMessagePtr& message, const RWCString& name) const;
    bool send(const ZVFixMessagePtr& changed, const ZVFixMessagePtr& unchanged, const RWCString& name,
              const RWCString& source) const;

    void setConnectionStatus(const RWCString& name, bool enable, RWCString& reply);
    void offlineConnection(const RWCString& name, RWCString& reply);
    // DisableOutgoing, DisableIncoming, DisableLogging or EnableLogging.
    void setFixMessageLoggingOnConn(const RWCString& action, const RWCString& name, RWCString& reply);
    bool setPmapLimitOnConnInMB(const RWCString& name, unsigned int mb, RWCString& reply);
    bool setPmapLimitOnAllConnInMB(unsigned int mb, RWCString& reply);

    RWCString printStatus(bool details) const;
    RWCString printStatus(bool details, const RWCString& name) const;

    // The connection itself, for tests; null when unknown.
    FixRtrConnectionPtr connection(const RWCString& name) const;

private:
    struct Entry {
        FixRtrConnectionPtr connection;
        bool startupStatusAlert = true;
        bool enabled = true;
    };
    struct Body {
        std::shared_ptr<FixRtrCallbacks> callbacks = std::make_shared<FixRtrCallbacks>();
        std::map<std::string, Entry> connections;
        kre::app::core::AdminMgrPtr adminMgr;
        bool started = false;
    };

    const Entry* find(const RWCString& name) const;
    Entry* find(const RWCString& name);
    // The name added, empty when refused.
    RWCString add(const std::string& protocol, const QVHDOMElementPtr& element);

    std::shared_ptr<Body> _body;
};

} // namespace kre::router::vumo
