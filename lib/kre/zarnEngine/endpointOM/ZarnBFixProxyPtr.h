#pragma once
// The handle on one binary FIX request, whichever way it came: a message the
// engine made (shared through the message's own count) or the message of a
// received event (the handle then keeps the event's body, so that a pooled
// body goes back to its line's pool only when the last holder lets go). At
// most one of the two owners is set; the message is reached through
// _msgPtr either way. A lent handle (lentFrom) owns nothing: the event it
// was lent from keeps the body while the handle lives, and its copies own
// the body as every other handle does.
#include <ZV/fixMessage/fixBinMessage/Message.h>
#include <fixrtr/base/FixMsgEvent.h>

namespace kre::pool::OM {

class ZarnBFixProxyPtr {
public:
    using RawPtrType = kre::fix::bin::Message*;
    using BFixPtrType = kre::fix::bin::MessagePtr;
    using BFixProxyPtrType = kre::router::vumo::BFixProxyPtr;

    ZarnBFixProxyPtr() noexcept = default;
    explicit ZarnBFixProxyPtr(kre::fix::bin::Message* msgPtr_) : _msgPtr(msgPtr_), _bFixPtr(msgPtr_, QVExplicitInit{})
    {
    }
    explicit ZarnBFixProxyPtr(const BFixPtrType& bFixPtr_) : _msgPtr(bFixPtr_.get()), _bFixPtr(bFixPtr_) {}
    explicit ZarnBFixProxyPtr(const BFixProxyPtrType& bFixProxyPtr_)
        : _msgPtr(bFixProxyPtr_.get()), _bFixProxyPtr(bFixProxyPtr_)
    {
    }
    ZarnBFixProxyPtr(const ZarnBFixProxyPtr& other_)
        : _msgPtr(other_._msgPtr), _bFixPtr(other_._bFixPtr), _bFixProxyPtr(other_.owningEventHandle())
    {
    }
    ZarnBFixProxyPtr& operator=(const ZarnBFixProxyPtr& proxyPtr_)
    {
        if (this == &proxyPtr_) return *this;
        _msgPtr = proxyPtr_._msgPtr;
        _bFixPtr = proxyPtr_._bFixPtr;
        if (proxyPtr_._lender != nullptr) {
            BFixProxyPtrType taken(proxyPtr_.owningEventHandle());
            _bFixProxyPtr.swap(taken);
        } else if (holds(_bFixProxyPtr) || holds(proxyPtr_._bFixProxyPtr)) {
            // Nearly every handle holds one owner: an empty one is not copied.
            _bFixProxyPtr = proxyPtr_._bFixProxyPtr;
        }
        _lender = nullptr;
        return *this;
    }

    // The message of an event's body, for as long as the event keeps the
    // body (the handler's view of the event it handles): no count of its
    // own, so taking it and letting it go cost nothing.
    static ZarnBFixProxyPtr lentFrom(const kre::router::vumo::FixMsgEventImplPtr& body, RawPtrType msgPtr_) noexcept
    {
        return ZarnBFixProxyPtr(msgPtr_, &body);
    }
    bool lent() const noexcept { return _lender != nullptr; }
    // The event body goes first (back to its pool when this was its last
    // holder), then the engine's own message.
    ~ZarnBFixProxyPtr()
    {
        if (holds(_bFixProxyPtr)) {
            BFixProxyPtrType gone;
            gone.swap(_bFixProxyPtr);
        }
        _bFixPtr.unset();
    }

    // As assigning an empty handle, without making one: the owners go in
    // the destructor's order.
    void reset() noexcept
    {
        _msgPtr = nullptr;
        _lender = nullptr;
        if (holds(_bFixProxyPtr)) {
            BFixProxyPtrType gone;
            gone.swap(_bFixProxyPtr);
        }
        _bFixPtr.unset();
    }

    void dummy_func_for_safe_bool_idiom() const {}
    using SafeBool = void (ZarnBFixProxyPtr::*)() const;
    operator SafeBool() const noexcept
    {
        return _msgPtr ? &ZarnBFixProxyPtr::dummy_func_for_safe_bool_idiom : nullptr;
    }

    bool empty() const noexcept { return _msgPtr == nullptr; }
    kre::fix::bin::Message* get() const noexcept { return _msgPtr; }
    kre::fix::bin::Message* operator->() const noexcept { return _msgPtr; }
    kre::fix::bin::Message& operator*() const noexcept { return *_msgPtr; }

    RawPtrType _msgPtr = nullptr;
    BFixPtrType _bFixPtr;
    BFixProxyPtrType _bFixProxyPtr;

private:
    ZarnBFixProxyPtr(RawPtrType msgPtr_, const kre::router::vumo::FixMsgEventImplPtr* lender) noexcept
        : _msgPtr(msgPtr_), _lender(lender)
    {
    }
    static bool holds(const BFixProxyPtrType& p) noexcept
    {
        return p.get() != nullptr || p.eventImpl().get() != nullptr;
    }
    // What a copy holds of the event body: a lent handle's copy takes its
    // own count.
    BFixProxyPtrType owningEventHandle() const
    {
        if (_lender != nullptr) return BFixProxyPtrType(*_lender, _msgPtr);
        return _bFixProxyPtr;
    }

    // The event's own reference to its body, while lent.
    const kre::router::vumo::FixMsgEventImplPtr* _lender = nullptr;
};

}
