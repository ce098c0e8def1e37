#include "SocketLoop.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

namespace lbm::nats {

namespace {
constexpr natsSock NoSocket = -1;
// A send this soon after the last write is left to the loop, which writes
// such sends together: one write a message on the sender's thread would cost
// more than the loop's wake-up.
constexpr std::int64_t InlineGapNs = 20000;
thread_local void* t_own = nullptr; // the innermost SocketLoop::Own of this thread
thread_local const void* t_loop = nullptr; // the loop whose thread this is
// Released messages are freed together once this many, or this many bytes,
// have gathered, or the loop has been idle for its wait.
constexpr size_t FreeEvery = 64;
constexpr size_t FreeEveryBytes = 1 << 20;

std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}

SocketLoop::Own::Own(SocketLoop* l) : loop(l), outer(static_cast<Own*>(t_own)) { t_own = this; }

SocketLoop::Own::~Own() { t_own = outer; }

// Once the publish has returned: the library writes what it holds, and the
// loop is asked to write the rest only when the socket took part of it.
void SocketLoop::flush(natsConnection* nc, Own& own)
{
    natsConnection_ProcessWriteEvent(nc);
    _lastWrite.store(nowNs(), std::memory_order_relaxed);
    if (!own.written) want(&SocketLoop::_writing, true);
}

SocketLoop::SocketLoop() : _epoll(::epoll_create1(EPOLL_CLOEXEC)), _wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (_epoll >= 0 && _wake >= 0) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = _wake;
        ::epoll_ctl(_epoll, EPOLL_CTL_ADD, _wake, &ev);
        _thread = std::thread([this] { run(); });
    }
}

SocketLoop::~SocketLoop()
{
    stop();
    if (_wake >= 0) ::close(_wake);
    if (_epoll >= 0) ::close(_epoll);
}

natsStatus SocketLoop::attachTo(natsOptions* opts)
{
    if (!_thread.joinable()) return NATS_SYS_ERROR;
    return natsOptions_SetEventLoop(opts, this, onAttach, onRead, onWrite, onDetach);
}

void SocketLoop::deliverHere(natsConnection* nc, natsSubscription* sub, natsMsgHandler cb, void* closure)
{
    {
        std::lock_guard<std::mutex> lock(_deliveryMutex);
        _delivered.push_back(Delivered{nc, sub, cb, closure});
    }
    // What came before it was listed is handed out now.
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(_wake, &one, sizeof one);
}

void SocketLoop::stopDelivering(natsSubscription* sub)
{
    std::lock_guard<std::mutex> lock(_deliveryMutex);
    std::erase_if(_delivered, [sub](const Delivered& d) { return d.sub == sub; });
}

void SocketLoop::deliver()
{
    std::lock_guard<std::mutex> lock(_deliveryMutex);
    for (const Delivered& d : _delivered) {
        for (;;) {
            natsMsg* msg = nullptr;
            const natsStatus s = natsSubscription_NextMsg(&msg, d.sub, 0);
            if (s == NATS_SLOW_CONSUMER) continue; // said once; what is pending follows
            if (s != NATS_OK) break;
            d.cb(d.nc, d.sub, msg, d.closure);
        }
    }
}

bool SocketLoop::release(natsMsg* msg)
{
    if (t_loop != this) return false;
    _released.push_back(msg);
    _releasedBytes += static_cast<size_t>(natsMsg_GetDataLength(msg));
    return true;
}

void SocketLoop::freeReleased()
{
    for (natsMsg* m : _released) natsMsg_Destroy(m);
    _released.clear();
    _releasedBytes = 0;
}

void SocketLoop::stop()
{
    if (!_thread.joinable()) return;
    _stopping.store(true);
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(_wake, &one, sizeof one);
    _thread.join();
}

// The callbacks come from any thread, the library's lock held: they only
// change what the loop watches.
natsStatus SocketLoop::onAttach(void** userData, void* loop, natsConnection* nc, natsSock socket)
{
    auto* self = static_cast<SocketLoop*>(loop);
    std::lock_guard<std::mutex> lock(self->_mutex);
    if (self->_socket != NoSocket && self->_socket != socket) ::epoll_ctl(self->_epoll, EPOLL_CTL_DEL, self->_socket, nullptr);
    self->_nc = nc;
    self->_socket = socket;
    self->_reading = true;
    self->_writing = false;
    self->watch();
    *userData = self;
    return NATS_OK;
}

natsStatus SocketLoop::onRead(void* userData, bool add) { return static_cast<SocketLoop*>(userData)->want(&SocketLoop::_reading, add); }

// A write asked for by a send of the calling thread's own is written by that
// thread once the publish returns, unless the connection was busy just now.
natsStatus SocketLoop::onWrite(void* userData, bool add)
{
    auto* self = static_cast<SocketLoop*>(userData);
    auto* own = static_cast<Own*>(t_own);
    if (own && own->loop == self) {
        if (add && !own->wanted
            && nowNs() - self->_lastWrite.load(std::memory_order_relaxed) >= InlineGapNs) {
            own->wanted = true;
            return NATS_OK;
        }
        if (!add) own->written = true;
    }
    return self->want(&SocketLoop::_writing, add);
}

natsStatus SocketLoop::want(bool SocketLoop::*what, bool add)
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (this->*what == add) return NATS_OK;
    this->*what = add;
    watch();
    return NATS_OK;
}

natsStatus SocketLoop::onDetach(void* userData)
{
    auto* self = static_cast<SocketLoop*>(userData);
    std::lock_guard<std::mutex> lock(self->_mutex);
    if (self->_socket != NoSocket) ::epoll_ctl(self->_epoll, EPOLL_CTL_DEL, self->_socket, nullptr);
    self->_socket = NoSocket;
    self->_reading = self->_writing = false;
    return NATS_OK;
}

void SocketLoop::watch()
{
    if (_socket == NoSocket) return;
    epoll_event ev{};
    ev.events = (_reading ? EPOLLIN : 0u) | (_writing ? EPOLLOUT : 0u);
    ev.data.fd = _socket;
    if (::epoll_ctl(_epoll, EPOLL_CTL_MOD, _socket, &ev) != 0 && errno == ENOENT)
        ::epoll_ctl(_epoll, EPOLL_CTL_ADD, _socket, &ev);
}

// The library is called without the loop's lock: it calls back into it.
void SocketLoop::run()
{
    t_loop = this;
    epoll_event events[4];
    while (!_stopping.load()) {
        // A message the library took in on another thread's call (none
        // should) waits at most that long.
        const int n = ::epoll_wait(_epoll, events, 4, 100);
        for (int i = 0; i < n; ++i) {
            if (events[i].data.fd == _wake) {
                std::uint64_t count = 0;
                [[maybe_unused]] const ssize_t r = ::read(_wake, &count, sizeof count);
                continue;
            }
            natsConnection* nc = nullptr;
            {
                std::lock_guard<std::mutex> lock(_mutex);
                if (events[i].data.fd == _socket) nc = _nc;
            }
            if (!nc) continue;
            if (events[i].events & (EPOLLIN | EPOLLERR | EPOLLHUP)) natsConnection_ProcessReadEvent(nc);
            if (events[i].events & EPOLLOUT) {
                natsConnection_ProcessWriteEvent(nc);
                _lastWrite.store(nowNs(), std::memory_order_relaxed);
            }
        }
        deliver();
        if (n == 0 || _released.size() >= FreeEvery || _releasedBytes >= FreeEveryBytes) freeReleased();
    }
    freeReleased();
}

}
