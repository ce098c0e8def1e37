#include <fixrtr/FixRtrConnection.h>

#include <map>
#include <mutex>

#include <fixrtr/FixRtrBuiltInLines.h>

namespace kre::router::vumo {

RWCString FixRtrConnection::printStatus(bool details) const
{
    std::string out = _name.std() + " [" + lineType().std() + "] " + (isUp() ? "UP" : "DOWN");
    if (details) {
        out += " address=" + address().std() + " transient=" + (isTransient() ? "true" : "false") +
               " persisted=" + std::to_string(numMsgsPersisted());
    }
    return RWCString(out);
}

void FixRtrConnection::reportStatus(bool up, bool transient, const RWCString& reason, const RWCString& topic,
                                    const RWCString& location) const
{
    if (!_callbacks || !_callbacks->status.isValid()) return;
    StatusChange change;
    change._source = _name;
    change._isTransient = transient;
    change._isUp = up;
    change._reason = reason;
    change._topic = topic;
    change._location = location;
    _callbacks->status(change);
}

void FixRtrConnection::reportAlert(const RWCString& type, const RWCString& desc) const
{
    if (_callbacks && _callbacks->alert.isValid()) _callbacks->alert(Alert(_name, type, desc));
}

void FixRtrConnection::deliverMessage(const FixRtrReadCallbackData& data) const
{
    if (_callbacks && _callbacks->newMessage.isValid()) _callbacks->newMessage(data);
}

void FixRtrConnection::logMessage(const LogCallbackData& data) const
{
    const bool on = data.direction() == LogCallbackData::Incoming ? incomingLogging() : outgoingLogging();
    if (on && _callbacks && _callbacks->log.isValid()) _callbacks->log(data);
}

namespace {

struct Kinds {
    std::mutex lock;
    std::map<std::string, FixRtrConnectionKinds::Factory> factories;
};

Kinds& kinds()
{
    // Never destroyed: kinds may be looked up from static destructors.
    static Kinds* k = [] {
        auto* made = new Kinds;
        detail::addBuiltInLines(made->factories);
        return made;
    }();
    return *k;
}

} // namespace

bool FixRtrConnectionKinds::add(const std::string& protocol, const Factory& factory)
{
    Kinds& k = kinds();
    std::lock_guard<std::mutex> g(k.lock);
    return k.factories.emplace(protocol, factory).second;
}

bool FixRtrConnectionKinds::known(const std::string& protocol)
{
    Kinds& k = kinds();
    std::lock_guard<std::mutex> g(k.lock);
    return k.factories.count(protocol) != 0;
}

FixRtrConnectionPtr FixRtrConnectionKinds::create(const std::string& protocol, const QVHDOMElementPtr& config,
                                                  std::string& error)
{
    Factory factory;
    {
        Kinds& k = kinds();
        std::lock_guard<std::mutex> g(k.lock);
        auto it = k.factories.find(protocol);
        if (it == k.factories.end()) {
            error = "unknown connection protocol {" + protocol + "}";
            return FixRtrConnectionPtr();
        }
        factory = it->second;
    }
    return factory(config, error);
}

} // namespace kre::router::vumo
