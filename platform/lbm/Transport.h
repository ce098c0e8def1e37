#pragma once
// What a transport does for the bus: it moves bytes, announces sources to
// the receivers that hear their topics, and reports store registrations and
// store acknowledgements. Everything else (context threads and queues,
// callbacks, sequence numbers, source state of receivers, wildcard topic
// callbacks, stability, in-flight counts, errors, injection) is done by the
// transport-independent layer in Bus.h, which calls a transport through
// this interface and is called back through the Source and Receiver
// operations marked "for transports".
//
// One transport object serves one context (the context option
// "bus_transport" names its kind). Its operations run on any thread, never
// on a context thread's behalf only, and must not block for long: send in
// particular is called by senders that must never wait.
#include "Context.h"

#include <functional>
#include <string>

namespace lbm::core {

class Frame;
class Request;

// Where the responses of one request go.
class ResponseRoute : public RefCounted {
public:
    // LBM_OK, or LBM_FAILURE with the error recorded.
    virtual int respond(const char* data, size_t len) = 0;
};

class Transport {
public:
    virtual ~Transport() = default;

    // The host part of the context's source names.
    virtual std::string host() const = 0;

    // Makes the source known to every receiver of its topic (Receiver::
    // sourceUp, then its messages) and, when it has stores, registers them:
    // Source::storeRegistered(i) once per store i, when the store took it.
    virtual int openSource(Source& src) = 0;
    // Receivers of the source get Receiver::sourceDown.
    virtual void closeSource(Source& src) = 0;
    // Hands a message (data or request) to every receiver of the source's
    // topic (Receiver::deliver). Called with the source's send lock held, so
    // sends of one source arrive in sequence order. Answers LBM_FAILURE (error
    // recorded), SentStored when the source's stores hold the message
    // already, or Sent; after Sent, a source with stores gets
    // Source::stored(seq) later, from another thread than the sender's.
    enum { Sent = 0, SentStored = 1 };
    virtual int send(Source& src, const Ref<Frame>& frame) = 0;

    // Subscribes a receiver (its topic, or its pattern for a wildcard one)
    // and makes every existing source of its topics known to it.
    virtual int openReceiver(Receiver& rcv) = 0;
    virtual void closeReceiver(Receiver& rcv) = 0;
    // A stored message delivered to rcv has lost its last retention.
    virtual void released(Receiver& rcv, const Frame& frame)
    {
        (void)rcv;
        (void)frame;
    }

    // done(caughtUp) once every message the stores of rcv's sources hold now
    // has been handed to rcv (Receiver::deliver), on any thread; by default
    // at once, for a transport whose deliveries are made as messages are sent.
    virtual void sync(Receiver& rcv, std::function<void(bool caughtUp)> done)
    {
        (void)rcv;
        done(true);
    }

    // Where responses to the request go; by default straight to it.
    virtual Ref<ResponseRoute> routeFor(Request& req);
};

// A new transport of the kind the context's "bus_transport" option names.
// The built-in kinds are listed in Transport.cpp (a static library drops an
// object file that only registers itself, so a kind is named there).
using TransportFactory = std::shared_ptr<Transport> (*)(Context& ctx);
bool registerTransport(const std::string& name, TransportFactory factory);
std::shared_ptr<Transport> makeTransport(const std::string& name, Context& ctx);

}
