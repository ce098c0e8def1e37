#pragma once
// What the order management needs of its engine handler: the instance id,
// the monitoring texts of the reports, the administration address, the
// instance's suspension state and the reply send with its failure handling.
#include <string>

#include <boost/function.hpp>

#include <kre/kreApp/core/Event.h>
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
    // Takes an event for the framework to deliver to the handlers of its type.
    using EventSink = boost::function<void(const kre::app::core::EventPtr&)>;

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

    MarketStateMgr& marketStateMgr() noexcept { return _marketStateMgr; }
    void setEventSink(EventSink sink) { _eventSink = std::move(sink); }

    // True when the sender took the message. A refused send drops it, and
    // the first refusal suspends the instance, raises "MessageSendFailure"
    // and posts a MessageSendFailure event; the callers go on either way.
    bool sendResponse(kre::fix::bin::Message& message, kre::router::vumo::UMPSender& sender);

private:
    int _instanceID = -1;
    std::string _appName;
    std::string _appVersion;
    std::string _adminAddress;
    MarketStateMgr _marketStateMgr;
    EventSink _eventSink;
};

}
