#pragma once
// The socket of one NATS connection, read and written by a thread of its
// own through the client library's external event loop hooks. A publish only
// appends to the library's buffer and asks for a write; this thread writes
// at once what has gathered by then, so a busy connection's sends go out
// together, without a write per message on the sender's thread. A send of
// the sender's own (sendNow) on a connection that has been idle for a while
// is written on the sender's thread instead, and a receiver's messages are
// handed on by this thread as it reads them (deliverHere): neither waits for
// another thread to wake.
#include <nats/nats.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace lbm::nats {

class SocketLoop {
public:
    SocketLoop();
    ~SocketLoop();
    SocketLoop(const SocketLoop&) = delete;
    SocketLoop& operator=(const SocketLoop&) = delete;

    // Before the connection is made: the library calls the loop from then on.
    natsStatus attachTo(natsOptions* opts);
    // After the connection is closed: the loop ends.
    void stop();

    // Runs publish (the library's publish of one message) and, when it found
    // the connection idle, writes it out on the calling thread.
    template <class Publish>
    natsStatus sendNow(natsConnection* nc, Publish&& publish)
    {
        Own own{this};
        const natsStatus s = publish();
        if (own.wanted) flush(nc, own);
        return s;
    }

    // The messages of a synchronous subscription are handed to cb on this
    // thread, after each read, instead of by a thread of the library's own:
    // a message reaches its callback without waking another thread.
    void deliverHere(natsConnection* nc, natsSubscription* sub, natsMsgHandler cb, void* closure);
    // Once it returns, cb neither runs nor will run for sub.
    void stopDelivering(natsSubscription* sub);
    // A message a callback of this thread is done with, freed later with
    // others: the library wakes a clean-up thread of its own for a free
    // while that thread sleeps. False on another thread (the caller frees it).
    bool release(natsMsg* msg);

private:
    struct Delivered {
        natsConnection* nc;
        natsSubscription* sub;
        natsMsgHandler cb;
        void* closure;
    };
    void deliver();
    void freeReleased();
    // The calling thread's send under way (the library calls back on it).
    struct Own {
        explicit Own(SocketLoop* l);
        ~Own();
        SocketLoop* loop;
        Own* outer;
        bool wanted = false;  // the publish asked for a write, left to this thread
        bool written = false; // the library wrote all it held
    };
    void flush(natsConnection* nc, Own& own);
    static natsStatus onAttach(void** userData, void* loop, natsConnection* nc, natsSock socket);
    static natsStatus onRead(void* userData, bool add);
    static natsStatus onWrite(void* userData, bool add);
    static natsStatus onDetach(void* userData);
    natsStatus want(bool SocketLoop::*what, bool add);
    void watch(); // under _mutex
    void run();

    int _epoll = -1;
    int _wake = -1; // an eventfd: the loop's stop
    std::mutex _mutex;
    natsConnection* _nc = nullptr;
    natsSock _socket = -1; // none
    bool _reading = false, _writing = false;
    std::atomic<bool> _stopping{false};
    // When the last write ended (steady clock, ns): a send soon after it is
    // left to this thread.
    std::atomic<std::int64_t> _lastWrite{0};
    std::mutex _deliveryMutex; // held while callbacks run: stopDelivering waits for them
    std::vector<Delivered> _delivered;
    std::vector<natsMsg*> _released; // this thread's
    size_t _releasedBytes = 0;
    std::thread _thread;
};

}
