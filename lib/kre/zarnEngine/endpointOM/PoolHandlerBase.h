#pragma once
// What the order management needs of its engine handler: the instance id,
// the monitoring texts of the reports, the administration address, the
// configuration record, the administration-function manager its commands
// go to, and the reply send with its failure handling.
//
// The engine handler answers from its framework parts (its instance number,
// its component's record, its market state manager); an order side run
// without one (tests, benchmarks) answers from the values set here and keeps
// the send-failure level in a set of its own.
#include <string>

#include <kre/zarnEngine/endpointOM/HandlerConfig.h>
#include <kre/zarnEngine/endpointOM/InstanceState.h>
#include <kre/wlt/core/WLTAdminFunctionMgr.h>
#include <wlt/WLTHandler.h>

namespace kre::fix::bin {
class Message;
}
namespace kre::router::vumo {
class UMPSender;
}

namespace kre::pool::OM {

class PoolHandlerBase {
public:
    PoolHandlerBase() = default;
    PoolHandlerBase(const PoolHandlerBase&) = delete;
    PoolHandlerBase& operator=(const PoolHandlerBase&) = delete;
    virtual ~PoolHandlerBase() = default;

    virtual int instanceID() const noexcept { return _id; }
    void setInstanceID(int id) noexcept { _id = id; }

    // EngineName (11090) and EngineVersion (11091) of every report.
    virtual const std::string& appName() const noexcept { return _appName; }
    virtual const std::string& appVersion() const noexcept { return _appVersion; }
    void setAppData(const std::string& name, const std::string& version)
    {
        _appName = name;
        _appVersion = version;
    }

    // The configuration's "AdminMgr/Address".
    const std::string& adminAddress() const noexcept { return _adminAddress; }
    void setAdminAddress(const std::string& address) { _adminAddress = address; }

    // The handler's configuration record (the fill reports' accounts and brokers).
    virtual const USHandlerConfig& handlerConfig() const { return _config; }
    void setHandlerConfig(const USHandlerConfig& config) { _config = config; }

    // Where the order commands are registered and removed; empty without
    // an engine handler.
    virtual WLTHandler::AdminFunctionMgrPtr adminFunctionMgrPtr() const { return WLTHandler::AdminFunctionMgrPtr(); }

    // True when the sender took the message. A refused send drops it, and
    // the first refusal suspends the instance, raises "MessageSendFailure"
    // and hands a MessageSendFailure event to the framework, which delivers
    // it to every engine handler; the callers go on either way.
    bool sendResponse(kre::fix::bin::Message& message, kre::router::vumo::UMPSender& sender);

    // The msg_send_failed level: true, with the alert raised, when this
    // newly suspends the instance.
    bool suspendForSendFailure();

    // The levels kept without an engine handler.
    const instanceState::Bits& ownInstanceState() const noexcept { return _ownState; }

protected:
    // Sets msg_send_failed, locking every book; true when it was clear.
    virtual bool suspendInstanceOnSendFailure();

private:
    int _id = -1;
    std::string _appName;
    std::string _appVersion;
    std::string _adminAddress;
    USHandlerConfig _config;
    instanceState::Bits _ownState;
};

}
