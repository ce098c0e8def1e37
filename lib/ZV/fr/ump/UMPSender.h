#pragma once
// The sending side of a publishing line, as the engine holds it: a borrowed
// pointer that stays valid while the line exists (a holder that may outlive
// it registers a deleter callback).
//
// Every send answers true when the message was handed to the bus. Message
// objects are stamped with their send time (AppSendTime, 12600) on the way;
// raw bytes, strings and requests go as they are. A safe send gives up at
// once, false, while the line's source is being stopped; an unsafe one takes
// no lock: its caller knows that the source outlives the call.
#include <cstddef>

#include <boost/function.hpp>

#include <QVBase/QVManagedPointer.h>
#include <ZV/fixMessage/fixBinMessage/TagValueGroup.h>
#include <fix/ZVFixMessageFactory.h>
#include <lbm/lbm.h>
#include <rw/RWCString.h>

namespace kre::fix::bin {
class Message;
}

namespace kre::router::vumo {

class UMPSender;

namespace UMPCommon {

// The caller's handle of one request: the bus fills in the request object
// when it takes the request, and calls `_cb` with `_clientd` for every
// response.
struct RequestDescriptor {
    lbm_request_t* _lbm_req = nullptr;
    lbm_request_cb_proc _cb = nullptr;
    void* _clientd = nullptr;
};

// Run with the sender before its line is deleted; may be empty.
using UMPSenderDeleterCB = boost::function<void(UMPSender*)>;

} // namespace UMPCommon

class UMPSender {
public:
    using Encoding = kre::fix::bin::TagValueGroup::Encoding;
    using BinMessagePtr = QVManagedPointer<kre::fix::bin::Message, QVBodyBaseTraits>;

    virtual ~UMPSender() = default;

    virtual const RWCString& getTopicName() const = 0;

    // With auto-conversion a message object whose kind differs from the
    // default encoding goes out converted to it; without, in its own.
    virtual Encoding defaultEncoding() const { return _defaultEncoding; }
    virtual bool autoConverting() const { return _autoConverting; }
    virtual void setAutoConverting(Encoding encoding, bool autoConverting)
    {
        _defaultEncoding = encoding;
        _autoConverting = autoConverting;
    }

    virtual bool send(const char* data, size_t length) = 0;
    virtual bool send(const RWCString& text) = 0;
    virtual bool send(const ZVFixMessagePtr& message) = 0;
    virtual bool send(const BinMessagePtr& message) = 0;
    virtual bool safeSend(const char* data, size_t length) = 0;
    virtual bool safeSend(const RWCString& text) = 0;
    virtual bool sendRequest(const char* data, size_t length, UMPCommon::RequestDescriptor& request) = 0;
    virtual bool sendRequest(const RWCString& text, UMPCommon::RequestDescriptor& request) = 0;
    virtual bool safeSendRequest(const char* data, size_t length, UMPCommon::RequestDescriptor& request) = 0;
    virtual bool safeSendRequest(const RWCString& text, UMPCommon::RequestDescriptor& request) = 0;
    // False, keeping those it has, when the callback is empty or the
    // line no longer takes any (its deleter callbacks ran).
    virtual bool setDeleterCB(const UMPCommon::UMPSenderDeleterCB& callback) = 0;
    virtual bool send(ZVFixMessage& message, bool safe) = 0;
    // The engine's reply path, with safe false.
    virtual bool send(kre::fix::bin::Message& message, bool safe) = 0;

protected:
    UMPSender() = default;

    bool _autoConverting = false;
    Encoding _defaultEncoding = kre::fix::bin::TagValueGroup::Binary;
};

} // namespace kre::router::vumo
