#pragma once
// The market-data tests' handler: it owns rows with a buffer each, takes
// update events as the engine handler does (clear the queued mark, then
// snap) and error events; its dispatcher queues onto an environment that
// the test runs by hand.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include <app/DirectedDispatcher.h>
#include <app/base/App.h>
#include <kre/kreApp/core/EventHandler.h>
#include <kre/kreApp/core/test/ResourceTestSupport.h>
#include <kre/kreAppMD/md/ConnStatusEvent.h>
#include <kre/kreAppMD/md/Manager.h>

namespace mdtest {

using kre::app::core::App;
using kre::md::Manager;

// Queues from any thread; the test runs the queue.
class HeldEnv : public kre::app::core::ThreadEnvironment {
public:
    bool isTrivial() const override { return false; }
    bool enqueue(const RWFunctor0& f, const kre::app::core::EventPriority&, int) override
    {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _queued.push_back(f);
        }
        _ready.notify_all();
        return true;
    }
    size_t size() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _queued.size();
    }
    void runAll()
    {
        for (;;) {
            RWFunctor0 f;
            {
                std::lock_guard<std::mutex> lock(_mutex);
                if (_queued.empty()) return;
                f = _queued.front();
                _queued.pop_front();
            }
            f();
        }
    }
    // Runs what comes until done() holds; false when nothing more comes
    // for 30 seconds.
    template <class Done>
    bool runUntil(Done done)
    {
        for (;;) {
            runAll();
            if (done()) return true;
            std::unique_lock<std::mutex> lock(_mutex);
            if (!_ready.wait_for(lock, std::chrono::seconds(30), [this] { return !_queued.empty(); })) return false;
        }
    }
    // Forgets what is queued, unrun.
    void drop()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _queued.clear();
    }

private:
    std::condition_variable _ready;
    mutable std::mutex _mutex;
    std::deque<RWFunctor0> _queued;
};

struct Row {
    std::string name;
    kre::md::Buffer<kre::md::MDFields> md;
};

struct Snapped {
    Row* row;
    bool ok;
    std::int32_t ask;
    std::int32_t bid;
    std::uint64_t rcvt;
};

class Handler : public kre::app::core::SpecificEventHandler<kre::md::UpdateEvent>,
                public kre::app::core::SpecificEventHandler<kre::md::ErrorEvent>,
                public kre::app::core::SpecificEventHandler<kre::md::ConnStatusEvent> {
public:
    explicit Handler(const std::string& name)
        : env(new HeldEnv, QVExplicitInit()),
          dispatcher(new kre::app::core::DirectedDispatcher(RWCString(name), env), QVExplicitInit())
    {
        setName(RWCString(name));
        setSpecificEventHandling(true);
        static_cast<kre::app::core::DirectedDispatcher&>(*dispatcher).addHandler(*this, 1);
        setDispatcher(dispatcher, true);
    }

    // Its dispatcher names it: the process's list of dispatchers must not
    // outlive it (tests hold their handlers together).
    ~Handler() override { App::eventDispatcherMgrPtr()->clear(); }

    void handleSpecificEvent(const kre::md::UpdateEvent& ev) override
    {
        Row* row = static_cast<Row*>(ev.context());
        ev.setOnQueue(false);
        const bool ok = ev.snap(row->md);
        snapped.push_back(Snapped{row, ok, row->md.get<rtmd::fields::AskPrice>().rawPrice(),
                                  row->md.get<rtmd::fields::BidPrice>().rawPrice(),
                                  row->md.get<rtmd::fields::ReceiveTime>().asUInt()});
    }
    void handleSpecificEvent(const kre::md::ErrorEvent& ev) override { errors.push_back(ev.errorCode()); }
    void handleSpecificEvent(const kre::md::ConnStatusEvent& ev) override
    {
        connStatus.push_back(ev.connName().std() + (ev.isUp() ? " up" : " down"));
    }

    HeldEnv& queue() { return static_cast<HeldEnv&>(*env); }

    kre::app::core::ThreadEnvironmentPtr env;
    kre::app::core::EventDispatcherPtr dispatcher;
    std::vector<Snapped> snapped;
    std::vector<std::uint32_t> errors;
    std::vector<std::string> connStatus;
};

// A subscription without the interface's notices, for tests that snap.
struct QuietSubscription {
    void handleMarketDataEvent(const rtmd::MDIEvent*) {}
    void handleMarketDataError(const rtmd::MDIEvent*, std::uint32_t) {}
    std::uint64_t handle() const noexcept { return _handle; }
    void setHandle(std::uint64_t handle) noexcept { _handle = handle; }
    void open() {}
    void close() noexcept {}
    std::uint64_t _handle = 0;
};

inline std::string quotesFile() { return std::string(ZV_TEST_DATA_DIR) + "/quotes.txt"; }

// The process's manager, configured from the tests' quote file.
inline Manager& manager()
{
    App::leaveStaticInit();
    if (!kre::app::core::ResourceMgrTestAccess::isInitialized(typeid(Manager))) {
        kre::app::core::ResourceMgrTestAccess::initializeMgr(
            QVHDOMDocument::parseString("<Resources><MarketDataMgr><ConfigFile>" + quotesFile() +
                                        "</ConfigFile><ConfigKey>US</ConfigKey></MarketDataMgr></Resources>")
                ->getRootElement());
    }
    return Manager::instance();
}

} // namespace mdtest
