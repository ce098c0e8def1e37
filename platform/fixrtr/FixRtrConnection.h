#pragma once
// One connection of the router library's connection manager, and the
// registry of connection kinds by protocol name. A kind builds its
// connection from its configuration element; the manager hands every
// connection the manager's callbacks before the connection starts.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <boost/any.hpp>

#include <ZV/utility/core/ProbePoint.h>
#include <fix/ZVFixMessageFactory.h>
#include <fixrtr/Line.h>
#include <fixrtr/base/LogCallbackData.h>
#include <rw/RWCString.h>
#include <rw/RWFunctor.h>
#include <toolkit/QVXml.h>

namespace kre::transport::FixClientPmapLimitValue {
using PmapLimitValue = kre::router::vumo::PmapLimitValue;
using enum kre::router::vumo::PmapLimitValue;
}

namespace kre::router::vumo {

// A connection's alert.
class Alert {
public:
    Alert(const RWCString& connName, const RWCString& alertType, const RWCString& alertDesc)
        : _connName(connName), _alertType(alertType), _alertDesc(alertDesc)
    {
    }
    const RWCString& connName() const noexcept { return _connName; }
    const RWCString& alertType() const noexcept { return _alertType; }
    const RWCString& alertDesc() const noexcept { return _alertDesc; }

    RWCString _connName;
    RWCString _alertType;
    RWCString _alertDesc;
};

using AckFunctor = RWTFunctor1<unsigned int>;

// A message a connection received; valid during the call that gets it.
struct FixRtrReadCallbackData {
    RWCString _connName;
    ZVFixMessagePtr _fixMsg;  // null when the bytes were no FIX message
    std::uint32_t _seqNo = 0;
    AckFunctor _ackFunctor;  // may be empty
    boost::any _anyValue;
    kre::utility::StopProbe _dispatchingProbe;
};

// The manager's callbacks, shared by its connections.
struct FixRtrCallbacks {
    RWTFunctor1<const StatusChange&> status;
    RWTFunctor1<const Alert&> alert;
    RWTFunctor1<const FixRtrReadCallbackData&> newMessage;
    RWTFunctor1<const LogCallbackData&> log;
};

class FixRtrConnection {
public:
    explicit FixRtrConnection(const RWCString& name) : _name(name) {}
    virtual ~FixRtrConnection() = default;
    FixRtrConnection(const FixRtrConnection&) = delete;
    FixRtrConnection& operator=(const FixRtrConnection&) = delete;

    const RWCString& name() const noexcept { return _name; }
    // Set by the manager before the connection starts.
    void setCallbacks(const std::shared_ptr<const FixRtrCallbacks>& callbacks) { _callbacks = callbacks; }

    virtual const RWCString& lineType() const = 0;
    virtual RWCString address() const = 0;
    virtual bool isUp() const = 0;
    virtual bool isTransient() const { return false; }
    virtual void start() {}
    virtual void stop() {}
    // True when the connection took the message.
    virtual bool send(const ZVFixMessagePtr& message) = 0;
    // The changed message goes out; the connection may also keep the
    // message as it was before the rules.
    virtual bool send(const ZVFixMessagePtr& changed, const ZVFixMessagePtr&, const RWCString&)
    {
        return send(changed);
    }
    virtual unsigned long numMsgsPersisted() const { return 0; }
    // With the adaptive tape, messages moved to tape are not counted.
    virtual unsigned long numMsgsPersistedWithAdaptiveTape(bool) const { return numMsgsPersisted(); }
    // Moves persisted memory to tape; the MB to be freed.
    virtual unsigned int freePmapMemoryUsingTape(PmapLimitValue) { return 0; }
    virtual bool setPmapLimitInMB(unsigned int, RWCString& reason)
    {
        reason = RWCString("connection " + _name.std() + " keeps no message memory");
        return false;
    }
    virtual bool offline(RWCString& reason)
    {
        reason = RWCString("connection " + _name.std() + " cannot be taken offline");
        return false;
    }
    virtual void setAdminManager(const kre::app::core::AdminMgrPtr&) {}
    virtual RWCString printStatus(bool details) const;

    void setIncomingLogging(bool on) noexcept { _logIncoming.store(on, std::memory_order_relaxed); }
    void setOutgoingLogging(bool on) noexcept { _logOutgoing.store(on, std::memory_order_relaxed); }
    bool incomingLogging() const noexcept { return _logIncoming.load(std::memory_order_relaxed); }
    bool outgoingLogging() const noexcept { return _logOutgoing.load(std::memory_order_relaxed); }

protected:
    void reportStatus(bool up, bool transient, const RWCString& reason, const RWCString& topic,
                      const RWCString& location) const;
    void reportAlert(const RWCString& type, const RWCString& desc) const;
    void deliverMessage(const FixRtrReadCallbackData& data) const;
    // Only while this direction's logging is on.
    void logMessage(const LogCallbackData& data) const;

private:
    RWCString _name;
    std::shared_ptr<const FixRtrCallbacks> _callbacks;
    std::atomic<bool> _logIncoming{true};
    std::atomic<bool> _logOutgoing{true};
};

using FixRtrConnectionPtr = std::shared_ptr<FixRtrConnection>;

// Connection kinds by protocol name (the element name of a connection).
class FixRtrConnectionKinds {
public:
    // Null with the reason in `error` when the element is refused.
    using Factory = std::function<FixRtrConnectionPtr(const QVHDOMElementPtr& config, std::string& error)>;

    // The first registration of a protocol counts; false for a second.
    static bool add(const std::string& protocol, const Factory& factory);
    static bool known(const std::string& protocol);
    static FixRtrConnectionPtr create(const std::string& protocol, const QVHDOMElementPtr& config, std::string& error);
};

} // namespace kre::router::vumo
