#pragma once
// The bus lines as router connections: the connection kinds
// "FixRtrUMPSrcLine" and "FixRtrUMPRcvLine", each wrapping the line of the
// element's "@topic" that the bus line registry (UMPConfigMgr) built. The
// connection is named after the topic.
//
//   <FixRtrUMPSrcLine topic="prod/us/oms/1/zarn/RSP/b1"/>
//   <FixRtrUMPRcvLine topic="prod/us/zarn/1/oms/REQ/b1"/>
//
// A publishing connection needs the registry's line of its topic; it sends
// through it and reports the line's status and message log through the
// router's callbacks. A receiving connection is known by its topic: the
// registry's receiving line delivers its messages itself.
#include <fixrtr/FixRtrConnection.h>

namespace kre::router::vumo {

class FixRtrUMPSrcLine;

class UMPSrcLineConnection : public FixRtrConnection {
public:
    static const RWCString Type;
    explicit UMPSrcLineConnection(FixRtrUMPSrcLine& line);

    const RWCString& lineType() const override { return Type; }
    RWCString address() const override;
    bool isUp() const override;
    bool send(const ZVFixMessagePtr& message) override;
    unsigned long numMsgsPersisted() const override;
    void setAdminManager(const kre::app::core::AdminMgrPtr& adminMgr) override;
    RWCString printStatus(bool details) const override;

    // Routes the line's status and log records to this connection's
    // callbacks for as long as the connection lives.
    static void wire(const std::shared_ptr<UMPSrcLineConnection>& connection);

private:
    void forwardStatus(const StatusChange& change) const;
    void forwardLog(const LogCallbackData& data) const { logMessage(data); }

    FixRtrUMPSrcLine& _line;  // the registry's, which keeps it for the process
};

class UMPRcvLineConnection : public FixRtrConnection {
public:
    static const RWCString Type;
    explicit UMPRcvLineConnection(const RWCString& topic) : FixRtrConnection(topic) {}

    const RWCString& lineType() const override { return Type; }
    RWCString address() const override { return name(); }
    bool isUp() const override { return false; }
    // A receiving line sends nothing.
    bool send(const ZVFixMessagePtr&) override { return false; }
};

// Registers both kinds once; true when they are registered.
bool registerUMPConnectionKinds();
// The load-time registration; referring to it keeps it in a link.
extern const bool umpConnectionKindsRegistered;

} // namespace kre::router::vumo
