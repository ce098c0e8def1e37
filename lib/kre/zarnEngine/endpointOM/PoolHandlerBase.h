#pragma once
// What the order management needs of its engine handler: the instance id,
// the monitoring texts of the reports, the administration address, the
// instance's suspension state, its configuration record and the reply send
// with its failure handling.
#include <string>

#include <kre/zarnEngine/endpointOM/HandlerConfig.h>
#include <kre/zarnEngine/endpointOM/MarketStateMgr.h>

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

    int instanceID() const noexcept { return _instanceID; }
    void setInstanceID(int id) noexcept { _instanceID = id; }

    // EngineName (11090) and EngineVersion (11091) of every report.
    const std::string& appName() const noexcept { return _appName; }
    const std::string& appVersion() const noexcept { return _appVersion; }
    void setAppData(const std::string& name, const std::string& version)
    {
        _appName = name;
        _appVersion = version;
    }

    // The configuration's "AdminMgr/Address".
    const std::string& adminAddress() const noexcept { return _adminAddress; }
    void setAdminAddress(const std::string& address) { _adminAddress = address; }

    // The handler's configuration record (the fill reports' accounts and brokers).
    const USHandlerConfig& handlerConfig() const noexcept { return _config; }
    void setHandlerConfig(const USHandlerConfig& config) { _config = config; }

    MarketStateMgr& marketStateMgr() noexcept { return _marketStateMgr; }

    // True when the sender took the message. A refused send drops it, and
    // the first refusal suspends the instance, raises "MessageSendFailure"
    // and hands a MessageSendFailure event to the framework, which delivers
    // it to every engine handler; the callers go on either way.
    bool sendResponse(kre::fix::bin::Message& message, kre::router::vumo::UMPSender& sender);

    // The msg_send_failed level: true, with the alert raised, when this
    // newly suspends the instance.
    bool suspendForSendFailure();

private:
    int _instanceID = -1;
    std::string _appName;
    std::string _appVersion;
    std::string _adminAddress;
    USHandlerConfig _config;
    MarketStateMgr _marketStateMgr;
};

}
