#pragma once
// One messaging context of the bus, with the thread on which every callback
// of its sources and receivers runs. Work posted to the context runs on that
// thread too, one piece at a time, in the order posted: lines are built,
// started and stopped that way.
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include <boost/noncopyable.hpp>

#include <app/base/EventDispatcher.h>
#include <lbm/lbm.h>
#include <rw/RWCString.h>
#include <rw/RWFunctor.h>

namespace kre::router::vumo {

class UMPContext : private boost::noncopyable {
public:
    using DispatcherPtr = kre::app::core::EventDispatcherPtr;
    using Options = std::vector<std::pair<RWCString, RWCString>>;

    struct ConnectivityMessage {
        RWCString topic;
        RWCString source;
        std::string role;    // "pub" or "sub"
        std::string status;  // "up" or "down"
    };

    // Creates the bus context with the options in order and then
    // "bus_transport" set to `transport` ("inproc" when empty). Throws
    // kre::utility::BaseException with the bus's error when it refuses.
    UMPContext(const RWCString& id, const RWCString& domain, const RWCString& transport, const Options& options);
    // Deletes the bus context and with it what is left in it; work posted
    // and not yet run is dropped. Not on the context's own thread.
    ~UMPContext();

    lbm_context_t* getLbmCtx() const noexcept { return _lbmCtx; }
    // Where events go that no handler's dispatcher was registered for: to
    // the application (App::handleEvent), on the thread that posts them.
    const DispatcherPtr& getDispatcher() const noexcept { return _dispatcher; }
    const RWCString& domain() const noexcept { return _domain; }
    const RWCString& getId() const noexcept { return _id; }

    // Queues the work for the context thread; false, with an Error, when
    // the bus refuses. An exception that escapes the work is logged there.
    bool post(const RWFunctor0& work);
    // Runs the work on the context thread and waits for it, rethrowing what
    // it threw; on the context thread itself it runs at once. False when the
    // bus refuses to queue it.
    bool execute(const RWFunctor0& work);
    bool onContextThread() const noexcept { return std::this_thread::get_id() == _threadId; }

    // A line's notice that one of its sources came up or went down: logged
    // at Info and kept.
    void sendConnectivityMessage(const RWCString& topic, const RWCString& source, const std::string& role,
                                 const std::string& status);
    std::vector<ConnectivityMessage> connectivityMessages() const;

private:
    struct Posted {
        UMPContext* context;
        RWFunctor0 work;
    };
    static int runPosted(lbm_context_t*, const void* clientd);

    RWCString _id;
    RWCString _domain;
    lbm_context_t* _lbmCtx = nullptr;
    DispatcherPtr _dispatcher;
    std::thread::id _threadId;

    std::mutex _postedLock;
    std::unordered_set<Posted*> _posted;

    mutable std::mutex _connectivityLock;
    std::vector<ConnectivityMessage> _connectivity;
};

} // namespace kre::router::vumo
