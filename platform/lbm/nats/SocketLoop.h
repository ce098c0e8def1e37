#pragma once
// The socket of one NATS connection, read and written by a thread of its
// own through the client library's external event loop hooks. A publish only
// appends to the library's buffer and asks for a write; this thread writes
// at once what has gathered by then. An idle connection's send thus goes out
// without waiting, and a busy one's sends go out together, without a write
// per message on the sender's thread.
#include <nats/nats.h>

#include <atomic>
#include <mutex>
#include <thread>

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

private:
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
    std::thread _thread;
};

}
