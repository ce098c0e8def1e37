#pragma once
// The router's line: one connection of the router (a FIX session, a bus
// source or receiver). It tells the router when it goes up or down and hands
// the records of the messages it logs to the router's log callback; the
// router drives it through the virtual operations.
#include <atomic>
#include <utility>

#include <QVBase/QVManagedPointer.h>
#include <app/base/AdminMgr.h>
#include <fix/ZVFixMessageFactory.h>
#include <fixrtr/base/LogCallbackData.h>
#include <rw/RWCString.h>
#include <rw/RWFunctor.h>
#include <toolkit/QVXml.h>

namespace kre::router::vumo {

// What a memory-limit reset of a connection aims at.
enum PmapLimitValue { MaxLimit = 1, MinLimit = 2, SafeLimit = 3 };

// A line went up or down.
struct StatusChange {
    RWCString _source;  // the line's name
    bool _isTransient = false;
    bool _isUp = false;
    RWCString _reason;
    RWCString _topic;
    RWCString _location;
};

struct FixRtrLineTraits {
    using MessagePtr = ZVFixMessagePtr;
    using ConfigPtr = QVManagedPointer<QVHDOMElement>;
    using AdminMgrPtr = kre::app::core::AdminMgrPtr;
    using StatusFunctor = RWTFunctor1<const StatusChange&>;
    using LogFunctor = RWTFunctor1<const LogCallbackData&>;
};

template <class Traits>
class Line {
public:
    using MessagePtr = typename Traits::MessagePtr;
    using ConfigPtr = typename Traits::ConfigPtr;
    using AdminMgrPtr = typename Traits::AdminMgrPtr;
    using StatusFunctor = typename Traits::StatusFunctor;
    using LogFunctor = typename Traits::LogFunctor;

    explicit Line(const RWCString& name) : _name(name) {}
    virtual ~Line() = default;
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    const RWCString& name() const noexcept { return _name; }

    virtual void setAdminManager(const AdminMgrPtr& adminMgr) = 0;
    virtual bool initialize(ConfigPtr) { return true; }
    virtual void connect() = 0;
    virtual bool send(const MessagePtr& message) = 0;
    virtual void close() {}
    // A line of this kind cannot be switched off: it is always enabled.
    virtual bool disable(RWCString& reason)
    {
        reason = RWCString("line " + _name.std() + " cannot be disabled");
        return false;
    }
    virtual bool enable(RWCString& reason)
    {
        reason = RWCString();
        return true;
    }
    virtual bool enabled() const { return true; }
    virtual bool setMaxMemLimitInMB(unsigned int, RWCString& reason)
    {
        reason = RWCString("line " + _name.std() + " keeps no message memory");
        return false;
    }
    virtual int resetPmapLimitOnConn(PmapLimitValue) { return 0; }
    virtual bool offline(RWCString& reason)
    {
        reason = RWCString("line " + _name.std() + " cannot be taken offline");
        return false;
    }
    virtual void setIncomingMsgLogMode(bool on) { _incomingMsgLogMode.store(on, std::memory_order_relaxed); }
    virtual void setOutgoingMsgLogMode(bool on) { _outgoingMsgLogMode.store(on, std::memory_order_relaxed); }
    virtual const RWCString& type() const = 0;
    virtual RWCString address() const = 0;
    virtual unsigned long numMsgsPersisted() const = 0;
    virtual RWCString printStatus(const RWCString& indent) const = 0;

    bool incomingMsgLogMode() const noexcept { return _incomingMsgLogMode.load(std::memory_order_relaxed); }
    bool outgoingMsgLogMode() const noexcept { return _outgoingMsgLogMode.load(std::memory_order_relaxed); }
    bool isUp() const noexcept { return _isUp.load(std::memory_order_relaxed); }

    // Set by the router before the line starts; not changed while it runs.
    void setStatusFunctor(const StatusFunctor& functor) { _statusFunctor = functor; }
    void setLogCallbackFunctor(const LogFunctor& functor) { _logFunctor = functor; }

    void deliverConnect(const RWCString& reason, const RWCString& topic, const RWCString& location)
    {
        deliverStatus(true, reason, topic, location);
    }
    void deliverDisconnect(const RWCString& reason, const RWCString& topic, const RWCString& location)
    {
        deliverStatus(false, reason, topic, location);
    }
    // Whether anyone hears the log records: without a functor a line need
    // not render them.
    bool logCallbackSet() const noexcept { return _logFunctor.isValid(); }
    // On the calling thread; the record is valid for this call only.
    void deliverLogCallback(const LogCallbackData& data) const
    {
        if (_logFunctor.isValid()) _logFunctor(data);
    }

private:
    void deliverStatus(bool up, const RWCString& reason, const RWCString& topic, const RWCString& location)
    {
        _isUp.store(up, std::memory_order_relaxed);
        if (!_statusFunctor.isValid()) return;
        StatusChange change;
        change._source = _name;
        change._isUp = up;
        change._reason = reason;
        change._topic = topic;
        change._location = location;
        _statusFunctor(change);
    }

    RWCString _name;
    std::atomic<bool> _incomingMsgLogMode{true};
    std::atomic<bool> _outgoingMsgLogMode{true};
    std::atomic<bool> _isUp{false};
    StatusFunctor _statusFunctor;
    LogFunctor _logFunctor;
};

} // namespace kre::router::vumo
