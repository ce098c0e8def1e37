#include <fixrtr/TopicAlertInfo.h>

#include <string>
#include <vector>

#include <app/base/ProcAlert.h>

namespace kre::router::vumo {

namespace {

using kre::app::proc::Message;

RWCString prefixOf(const RWCString& topic)
{
    const size_t slash = topic.std().rfind('/');
    return slash == std::string::npos ? topic : RWCString(topic.std().substr(0, slash));
}

Message::Severity severityOf(TopicAlertInfo::InFlightTopicEnum level)
{
    switch (level) {
    case TopicAlertInfo::FlightNone: return Message::Cleared;
    case TopicAlertInfo::FlightNotify: return Message::Warning;
    case TopicAlertInfo::Flight50ToBlock: return Message::Minor;
    case TopicAlertInfo::Flight75ToBlock: return Message::Major;
    case TopicAlertInfo::FlightBlocked: return Message::Critical;
    }
    return Message::Indeterminate;
}

}

TopicAlertInfo::StatusMap::~StatusMap()
{
    boost::mutex::scoped_lock g(_lock);
    for (auto& entry : _map) {
        Context* ctx = entry.second;
        {
            boost::mutex::scoped_lock c(ctx->_lock);
            for (TopicAlertInfo* member : ctx->members) member->_context = nullptr;
        }
        delete ctx;
    }
    _map.clear();
}

size_t TopicAlertInfo::StatusMap::size() const
{
    boost::mutex::scoped_lock g(_lock);
    return _map.size();
}

std::vector<RWCString> TopicAlertInfo::StatusMap::downTopics(const RWCString& prefix) const
{
    std::vector<RWCString> topics;
    boost::mutex::scoped_lock g(_lock);
    auto it = _map.find(prefix);
    if (it == _map.end()) return topics;
    boost::mutex::scoped_lock c(it->second->_lock);
    for (const TopicAlertInfo* info : it->second->down_buckets) topics.push_back(info->_topic);
    return topics;
}

TopicAlertInfo::Context* TopicAlertInfo::StatusMap::context(const RWCString& prefix)
{
    boost::mutex::scoped_lock g(_lock);
    auto it = _map.find(prefix);
    if (it != _map.end()) return it->second;
    Context* ctx = new Context(prefix);
    _map.insert({prefix, ctx});
    return ctx;
}

TopicAlertInfo::TopicAlertInfo(const RWCString& topic, StatusMap& map, const RWCString& kind)
    : _topic(topic), _kind(kind), _context(map.context(prefixOf(topic)))
{
    boost::mutex::scoped_lock c(_context->_lock);
    _context->members.push_back(this);
}

TopicAlertInfo::~TopicAlertInfo()
{
    if (_context == nullptr) return;
    boost::mutex::scoped_lock c(_context->_lock);
    std::erase(_context->members, this);
    std::erase(_context->down_buckets, this);
}

void TopicAlertInfo::raiseAlert(bool up)
{
    if (_context == nullptr) return;
    Context& ctx = *_context;
    boost::mutex::scoped_lock c(ctx._lock);
    if (up != _down) return;  // no change
    _down = !up;
    if (_down)
        ctx.down_buckets.push_back(this);
    else
        std::erase(ctx.down_buckets, this);

    const std::string issue = "UMP" + _kind.std() + "~" + ctx.prefix.std() + "~Status";
    if (ctx.down_buckets.empty()) {
        publish(Message::Cleared, issue, "All topics of " + ctx.prefix.std() + " are up");
        return;
    }
    std::string text = "Topics of " + ctx.prefix.std() + " down:";
    for (const TopicAlertInfo* info : ctx.down_buckets) text += " " + info->_topic.std();
    publish(Message::Major, issue, text);
}

void TopicAlertInfo::raiseFlightAlert(InFlightTopicEnum level)
{
    if (_context == nullptr) return;
    boost::mutex::scoped_lock c(_context->_lock);
    if (level == _flightLevel) return;
    _flightLevel = level;
    publish(severityOf(level), "UMP" + _kind.std() + "~" + _topic.std() + "~InFlight",
            "In-flight level of topic " + _topic.std() + ": " + levelName(level));
}

bool TopicAlertInfo::isDown() const
{
    if (_context == nullptr) return _down;
    boost::mutex::scoped_lock c(_context->_lock);
    return _down;
}

TopicAlertInfo::InFlightTopicEnum TopicAlertInfo::flightLevel() const
{
    if (_context == nullptr) return _flightLevel;
    boost::mutex::scoped_lock c(_context->_lock);
    return _flightLevel;
}

void TopicAlertInfo::publish(Message::Severity severity, const std::string& issue, const std::string& text)
{
    using namespace kre::app::proc;
    const alert::Identifier id("ZuvEvozor", issue, text, Constants::KREPARTS_DOC_LINK, alert::Identifier::NULL_DATA);
    Manager::instance().publish(severity, id, SensorType(SensorTypeTraits::Generic));
}

const char* TopicAlertInfo::levelName(InFlightTopicEnum level) noexcept
{
    switch (level) {
    case FlightNone: return "FlightNone";
    case FlightNotify: return "FlightNotify";
    case Flight50ToBlock: return "Flight50ToBlock";
    case Flight75ToBlock: return "Flight75ToBlock";
    case FlightBlocked: return "FlightBlocked";
    }
    return "Unknown";
}

} // namespace kre::router::vumo
