#pragma once
// Alert state of one topic of a line, kept with the other topics of its
// prefix (the topic up to its last '/') in a status map that the lines of
// one kind share.
//
// Up and down: while any topic of a prefix is down, one Major alert of issue
// "UMP" + kind + "~" + prefix + "~Status" names the topics that are down;
// when the last of them comes up again, the alert is cleared.
// In flight: each topic has its own alert, issue "UMP" + kind + "~" + topic +
// "~InFlight", published when the topic's level changes: FlightNone clears
// it, FlightNotify is a Warning, Flight50ToBlock Minor, Flight75ToBlock
// Major, FlightBlocked Critical.
// Every alert has component "ZuvEvozor" and sensor type Generic.
#include <vector>

#include <boost/noncopyable.hpp>
#include <boost/thread/mutex.hpp>

#include <app/base/ProcAlert.h>
#include <QVBase/QVHash.h>
#include <QVBase/QVHashMap.h>
#include <rw/RWCString.h>

namespace kre::router::vumo {

class TopicAlertInfo : private boost::noncopyable {
public:
    enum InFlightTopicEnum { FlightNone = 0, FlightNotify = 1, Flight50ToBlock = 2, Flight75ToBlock = 3, FlightBlocked = 4 };

    // The topics of one prefix.
    struct Context : private boost::noncopyable {
        explicit Context(const RWCString& prefix_) : prefix(prefix_) {}

        RWCString prefix;
        boost::mutex _lock;
        // In the order they went down.
        std::vector<TopicAlertInfo*> down_buckets;
        // Every record built on this context, down or not.
        std::vector<TopicAlertInfo*> members;
    };

    class StatusMap : private boost::noncopyable {
    public:
        // A mutex that cannot be created raises boost::thread_resource_error.
        StatusMap() = default;
        // Destroys every context. Records that outlive the map (lines still
        // alive at exit) are cut loose first and then touch nothing.
        ~StatusMap();

        size_t size() const;
        // The topics of a prefix that are down, in the order they went down.
        std::vector<RWCString> downTopics(const RWCString& prefix) const;

    private:
        friend class TopicAlertInfo;
        Context* context(const RWCString& prefix);

        mutable boost::mutex _lock;
        QVHashMap<RWCString, Context*, QVHash<RWCString>> _map;
    };

    // `kind` names the lines in the issue names: "Src" or "Rcv".
    TopicAlertInfo(const RWCString& topic, StatusMap& map, const RWCString& kind);
    ~TopicAlertInfo();

    void raiseAlert(bool up);
    // Publishes only when the level changes.
    void raiseFlightAlert(InFlightTopicEnum level);

    const RWCString& topic() const noexcept { return _topic; }
    bool isDown() const;
    InFlightTopicEnum flightLevel() const;

    static const char* levelName(InFlightTopicEnum level) noexcept;

    // An alert of the bus lines and the registry: component "ZuvEvozor",
    // sensor type Generic, the documentation link and no data.
    static void publish(kre::app::proc::Message::Severity severity, const std::string& issue, const std::string& text);

private:
    RWCString _topic;
    RWCString _kind;
    // Written under the context's lock; cut by the map's destructor.
    Context* _context;
    bool _down = false;
    InFlightTopicEnum _flightLevel = FlightNone;
};

} // namespace kre::router::vumo
