#include <fixrtr/FixRtrBuiltInLines.h>

namespace kre::router::vumo {

namespace {

bool boolAttribute(const QVHDOMElementPtr& config, const char* name, bool defaultValue)
{
    std::string text;
    if (!config->getAttribute(name, text)) return defaultValue;
    return text == "true";
}

bool nameOf(const QVHDOMElementPtr& config, std::string& name, std::string& error)
{
    if (config->getAttribute("name", name) && !name.empty()) return true;
    error = "connection {" + config->getName() + "} without a name";
    return false;
}

constexpr std::size_t MB = 1024 * 1024;

} // namespace

const RWCString FixSessionLine::Type("FixSession");
const RWCString FixRtrTestLine::Type("FixRtrTestLine");

FixSessionLine::FixSessionLine(const RWCString& name, bool upWhenStarted)
    : FixRtrConnection(name), _upWhenStarted(upWhenStarted)
{
}

void FixSessionLine::start()
{
    if (!_upWhenStarted || _up.exchange(true)) return;
    reportStatus(true, false, RWCString("session established"), RWCString(), address());
}

void FixSessionLine::stop()
{
    if (!_up.exchange(false)) return;
    reportStatus(false, false, RWCString("session stopped"), RWCString(), address());
}

bool FixSessionLine::send(const ZVFixMessagePtr& message)
{
    if (!message || !isUp()) return false;
    const std::string text = message->getFixString();
    std::uint32_t seqNo;
    {
        std::lock_guard<std::mutex> g(_lock);
        _sent.push_back(*message);
        _bytes += text.size();
        seqNo = ++_seqNo;
    }
    logMessage(LogCallbackData(LogCallbackData::Outgoing, name(), text.data(), text.size(), seqNo,
                               LogCallbackData::SFIX, LogCallbackData::SFIX));
    return true;
}

unsigned long FixSessionLine::numMsgsPersisted() const
{
    std::lock_guard<std::mutex> g(_lock);
    return _sent.size();
}

unsigned long FixSessionLine::numMsgsPersistedWithAdaptiveTape(bool adaptive) const
{
    std::lock_guard<std::mutex> g(_lock);
    return adaptive ? _sent.size() - _onTape : _sent.size();
}

unsigned int FixSessionLine::freePmapMemoryUsingTape(PmapLimitValue limit)
{
    std::lock_guard<std::mutex> g(_lock);
    // MaxLimit moves everything; the others half of what is left in memory.
    const std::size_t inMemory = _sent.size() - _onTape;
    const std::size_t moving = limit == MaxLimit ? inMemory : inMemory / 2;
    std::size_t bytes = 0;
    for (std::size_t i = _onTape; i < _onTape + moving; ++i) bytes += _sent[i].getFixString().size();
    _onTape += moving;
    return static_cast<unsigned int>((bytes + MB - 1) / MB);
}

bool FixSessionLine::setPmapLimitInMB(unsigned int mb, RWCString& reason)
{
    std::lock_guard<std::mutex> g(_lock);
    if (_bytes > static_cast<std::size_t>(mb) * MB) {
        reason = RWCString("connection " + name().std() + " holds more than " + std::to_string(mb) + " MB");
        return false;
    }
    _pmapLimitMB = mb;
    reason = RWCString();
    return true;
}

bool FixSessionLine::offline(RWCString& reason)
{
    {
        std::lock_guard<std::mutex> g(_lock);
        _onTape = _sent.size();
    }
    reason = RWCString("Connection " + name().std() + " is offline");
    stop();
    return true;
}

RWCString FixSessionLine::printStatus(bool details) const
{
    std::string out = FixRtrConnection::printStatus(details).std();
    if (details) {
        std::lock_guard<std::mutex> g(_lock);
        out += " seqNo=" + std::to_string(_seqNo) + " onTape=" + std::to_string(_onTape) +
               " pmapLimitMB=" + std::to_string(_pmapLimitMB);
    }
    return RWCString(out);
}

std::vector<ZVFixMessage> FixSessionLine::sent() const
{
    std::lock_guard<std::mutex> g(_lock);
    return _sent;
}

FixRtrTestLine::FixRtrTestLine(const RWCString& name, const RWCString& lineType, bool transient, bool up,
                               bool refuse)
    : FixRtrConnection(name), _lineType(lineType), _transient(transient), _up(up), _refuse(refuse)
{
}

bool FixRtrTestLine::record(const ZVFixMessagePtr& message, const ZVFixMessagePtr* unchanged)
{
    if (!message || _refuse.load(std::memory_order_relaxed)) return false;
    std::lock_guard<std::mutex> g(_lock);
    Sent s{*message, unchanged != nullptr && *unchanged, ZVFixMessage()};
    if (s.withUnchanged) s.unchanged = **unchanged;
    _sent.push_back(std::move(s));
    return true;
}

bool FixRtrTestLine::send(const ZVFixMessagePtr& message) { return record(message, nullptr); }

bool FixRtrTestLine::send(const ZVFixMessagePtr& changed, const ZVFixMessagePtr& unchanged, const RWCString&)
{
    return record(changed, &unchanged);
}

unsigned long FixRtrTestLine::numMsgsPersistedWithAdaptiveTape(bool) const
{
    return _queued.load(std::memory_order_relaxed);
}

unsigned int FixRtrTestLine::freePmapMemoryUsingTape(PmapLimitValue limit)
{
    std::lock_guard<std::mutex> g(_lock);
    _freeCalls.push_back(limit);
    return limit == MaxLimit ? 8 : 2;
}

bool FixRtrTestLine::setPmapLimitInMB(unsigned int mb, RWCString& reason)
{
    std::lock_guard<std::mutex> g(_lock);
    _pmapLimitMB = mb;
    reason = RWCString("limit of " + name().std() + " is " + std::to_string(mb) + " MB");
    return true;
}

void FixRtrTestLine::inject(const ZVFixMessagePtr& message, std::uint32_t seqNo, const AckFunctor& ack)
{
    if (message) {
        const std::string text = message->getFixString();
        logMessage(LogCallbackData(LogCallbackData::Incoming, name(), text.data(), text.size(), seqNo,
                                   LogCallbackData::SFIX, LogCallbackData::SFIX));
    }
    FixRtrReadCallbackData data;
    data._connName = name();
    data._fixMsg = message;
    data._seqNo = seqNo;
    data._ackFunctor = ack;
    deliverMessage(data);
}

void FixRtrTestLine::setUp(bool up, const RWCString& reason)
{
    _up.store(up, std::memory_order_relaxed);
    reportStatus(up, _transient, reason, RWCString(), address());
}

std::vector<FixRtrTestLine::Sent> FixRtrTestLine::sent() const
{
    std::lock_guard<std::mutex> g(_lock);
    return _sent;
}

std::vector<PmapLimitValue> FixRtrTestLine::freeCalls() const
{
    std::lock_guard<std::mutex> g(_lock);
    return _freeCalls;
}

unsigned int FixRtrTestLine::pmapLimitMB() const
{
    std::lock_guard<std::mutex> g(_lock);
    return _pmapLimitMB;
}

namespace detail {

void addBuiltInLines(std::map<std::string, FixRtrConnectionKinds::Factory>& factories)
{
    // Literals: this may run while the program loads, before the Type members.
    factories.emplace("FixSession", [](const QVHDOMElementPtr& config, std::string& error) {
        std::string name;
        if (!nameOf(config, name, error)) return FixRtrConnectionPtr();
        return FixRtrConnectionPtr(std::make_shared<FixSessionLine>(RWCString(name), boolAttribute(config, "up", false)));
    });
    factories.emplace("FixRtrTestLine", [](const QVHDOMElementPtr& config, std::string& error) {
        std::string name;
        if (!nameOf(config, name, error)) return FixRtrConnectionPtr();
        std::string type = "FixRtrTestLine";
        config->getAttribute("lineType", type);
        return FixRtrConnectionPtr(std::make_shared<FixRtrTestLine>(
            RWCString(name), RWCString(type), boolAttribute(config, "transient", false),
            boolAttribute(config, "up", false), boolAttribute(config, "refuse", false)));
    });
}

} // namespace detail

} // namespace kre::router::vumo
