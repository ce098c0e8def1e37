#pragma once
// A receiving line whose handlers a test calls as the receive callback
// would, with the bus's messages built as the bus builds them, and the
// application's events caught while a test runs.
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include <boost/optional.hpp>

#include <QVBase/QVManagedPointer.h>
#include <ZV/fr/ump/FixRtrUMPRcvLine.h>
#include <app/base/App.h>
#include <app/base/EventDispatcher.h>
#include <app/base/EventDispatcherMgr.h>
#include <fixrtr/Line.h>
#include <kre/kreApp/core/Event.h>
#include <lbm/lbm.h>
#include <toolkit/QVLog.h>

namespace kre::router::vumo::rcvtest {

class ProbeRcvLine : public FixRtrUMPRcvLine {
public:
    explicit ProbeRcvLine(const RWCString& topic, UMPContext* ctx = nullptr, bool wildcard = false,
                          const UMPLBMOptions& options = UMPLBMOptions())
        : FixRtrUMPRcvLine(topic, options,
                           wildcard ? boost::optional<UMPLBMOptions>(UMPLBMOptions()) : boost::none, ctx, nullptr,
                           RWCString(), false)
    {
        setStatusFunctor(StatusFunctor([this](const StatusChange& c) {
            std::lock_guard<std::mutex> g(_lock);
            _changes.push_back(c);
        }));
    }

    using FixRtrUMPRcvLine::processInternalMsg;
    using FixRtrUMPRcvLine::processReceiverEvent;
    using FixRtrUMPRcvLine::processStatusChange;

    // A publisher as the bus announces it to the line: its record.
    SourceInfo* publisher(const char* source)
    {
        return static_cast<SourceInfo*>(new_src_notification_callback(source, this));
    }

    // A message as the bus hands it over; `info` is its per-source state.
    lbm_msg_t message(int type, const char* source, SourceInfo* info, const char* topic = nullptr) const
    {
        lbm_msg_t m{};
        m.type = type;
        m.source = source;
        m.topic_name = topic != nullptr ? topic : getTopicPattern().data();
        m.source_clientd = info;
        return m;
    }

    void notice(int type, const char* source, SourceInfo* info, const void* data = nullptr, std::size_t len = 0,
                const char* topic = nullptr)
    {
        lbm_msg_t m = message(type, source, info, topic);
        m.data = static_cast<const char*>(data);
        m.len = len;
        processReceiverEvent(&m);
    }

    // The line's connect and disconnect notices so far.
    std::vector<StatusChange> changes() const
    {
        std::lock_guard<std::mutex> g(_lock);
        return _changes;
    }
    void clearChanges()
    {
        std::lock_guard<std::mutex> g(_lock);
        _changes.clear();
    }

private:
    mutable std::mutex _lock;
    std::vector<StatusChange> _changes;
};

// Every event handed to the application while it lives.
class AppEvents {
public:
    AppEvents() : _collect(new Collect), _ptr(_collect, QVExplicitInit())
    {
        kre::app::core::App::eventDispatcherMgrPtr()->registerDispatcher(_ptr);
    }
    ~AppEvents() { kre::app::core::App::eventDispatcherMgrPtr()->unregisterDispatcher(_ptr); }
    AppEvents(const AppEvents&) = delete;
    AppEvents& operator=(const AppEvents&) = delete;

    template <class T>
    std::vector<QVManagedPointer<kre::app::core::Event, QVBodyBaseTraits>> of() const
    {
        std::lock_guard<std::mutex> g(_collect->lock);
        std::vector<QVManagedPointer<kre::app::core::Event, QVBodyBaseTraits>> out;
        for (const auto& e : _collect->events)
            if (dynamic_cast<const T*>(e.get()) != nullptr) out.push_back(e);
        return out;
    }
    void clear()
    {
        std::lock_guard<std::mutex> g(_collect->lock);
        _collect->events.clear();
    }

private:
    struct Collect : kre::app::core::EventDispatcher {
        void dispatchEvent(QVManagedPointer<kre::app::core::Event, QVBodyBaseTraits>& e) override
        {
            std::lock_guard<std::mutex> g(lock);
            events.push_back(e);
        }
        const RWCString& name() const override { return _name; }
        bool initialize(const QVHDOMElementPtr&, const kre::app::core::AdminMgrPtr&) override { return true; }
        RWCString _name{"rcv-line-test-events"};
        std::mutex lock;
        std::vector<QVManagedPointer<kre::app::core::Event, QVBodyBaseTraits>> events;
    };
    Collect* _collect;
    kre::app::core::EventDispatcherPtr _ptr;
};

inline std::vector<std::string> textsAt(const QVScopedLogCapture& log, QVLog::Priority priority)
{
    std::vector<std::string> out;
    for (const QVLogRecord& r : log.records())
        if (r.priority == priority) out.push_back(r.text);
    return out;
}

inline bool hasText(const QVScopedLogCapture& log, const std::string& text)
{
    for (const QVLogRecord& r : log.records())
        if (r.text == text) return true;
    return false;
}

} // namespace kre::router::vumo::rcvtest
