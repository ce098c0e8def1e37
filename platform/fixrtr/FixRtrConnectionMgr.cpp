#include <fixrtr/FixRtrConnectionMgr.h>

#include <sstream>

#include <toolkit/QVLog.h>

namespace kre::router::vumo {

namespace {

bool attributeIsFalse(const QVHDOMElementPtr& element, const char* name)
{
    std::string text;
    return element->getAttribute(name, text) && text == "false";
}

RWCString unknown(const RWCString& name) { return RWCString("Unknown connection " + name.std()); }

} // namespace

FixRtrConnectionMgr::FixRtrConnectionMgr() : _body(std::make_shared<Body>()) {}

bool FixRtrConnectionMgr::initialize(kre::app::core::QVNetLoop&, const QVHDOMElementPtr& element)
{
    if (!element) return false;
    for (const QVHDOMElementPtr& child : element->getChildElements())
        if (add(child->getName(), child).isNull()) return false;
    return true;
}

RWCString FixRtrConnectionMgr::add(const std::string& protocol, const QVHDOMElementPtr& element)
{
    std::string error;
    FixRtrConnectionPtr connection;
    if (element) connection = FixRtrConnectionKinds::create(protocol, element, error);
    else error = "no configuration";
    if (connection && _body->connections.count(connection->name().std()) != 0) {
        error = "connection {" + connection->name().std() + "} exists already";
        connection.reset();
    }
    if (!connection) {
        QV_LOG(QVLog::Error) << "Failed to add " << protocol << " connection: " << error << QVLog::send;
        return RWCString();
    }
    Entry entry;
    entry.connection = connection;
    entry.startupStatusAlert = !attributeIsFalse(element, "startupStatusAlert");
    entry.enabled = !attributeIsFalse(element, "enabled");
    connection->setCallbacks(_body->callbacks);
    if (_body->adminMgr) connection->setAdminManager(_body->adminMgr);
    _body->connections.emplace(connection->name().std(), entry);
    if (_body->started && entry.enabled) connection->start();
    return connection->name();
}

void FixRtrConnectionMgr::start()
{
    _body->started = true;
    for (auto& [name, entry] : _body->connections)
        if (entry.enabled) entry.connection->start();
}

void FixRtrConnectionMgr::stop()
{
    _body->started = false;
    for (auto& [name, entry] : _body->connections) entry.connection->stop();
}

void FixRtrConnectionMgr::setStatusFunctor(const RWTFunctor1<const StatusChange&>& f) { _body->callbacks->status = f; }
void FixRtrConnectionMgr::setAlertFunctor(const RWTFunctor1<const Alert&>& f) { _body->callbacks->alert = f; }
void FixRtrConnectionMgr::setNewMessageFunctor(const RWTFunctor1<const FixRtrReadCallbackData&>& f)
{
    _body->callbacks->newMessage = f;
}
void FixRtrConnectionMgr::setLogCallbackFunctor(const RWTFunctor1<const LogCallbackData&>& f)
{
    _body->callbacks->log = f;
}

void FixRtrConnectionMgr::setAdminManager(const kre::app::core::AdminMgrPtr& adminMgr)
{
    _body->adminMgr = adminMgr;
    for (auto& [name, entry] : _body->connections) entry.connection->setAdminManager(adminMgr);
}

void FixRtrConnectionMgr::getConnections(ConnectionSet& set) const
{
    for (const auto& [name, entry] : _body->connections) set.insert(RWCString(name));
}

RWCString FixRtrConnectionMgr::addConnection(const RWCString& protocol, const QVHDOMElementPtr& element)
{
    return add(protocol.std(), element);
}

const FixRtrConnectionMgr::Entry* FixRtrConnectionMgr::find(const RWCString& name) const
{
    auto it = _body->connections.find(name.std());
    return it == _body->connections.end() ? nullptr : &it->second;
}

FixRtrConnectionMgr::Entry* FixRtrConnectionMgr::find(const RWCString& name)
{
    auto it = _body->connections.find(name.std());
    return it == _body->connections.end() ? nullptr : &it->second;
}

FixRtrConnectionPtr FixRtrConnectionMgr::connection(const RWCString& name) const
{
    const Entry* e = find(name);
    return e ? e->connection : FixRtrConnectionPtr();
}

bool FixRtrConnectionMgr::connectionExists(const RWCString& name) const { return find(name) != nullptr; }

bool FixRtrConnectionMgr::connectionIsUp(const RWCString& name) const
{
    const Entry* e = find(name);
    return e && e->connection->isUp();
}

bool FixRtrConnectionMgr::connectionIsTransient(const RWCString& name) const
{
    const Entry* e = find(name);
    return e && e->connection->isTransient();
}

bool FixRtrConnectionMgr::startupConnectionStatusAlertEnabled(const RWCString& name) const
{
    const Entry* e = find(name);
    return e && e->startupStatusAlert;
}

RWCString FixRtrConnectionMgr::connectionAddress(const RWCString& name) const
{
    const Entry* e = find(name);
    return e ? e->connection->address() : RWCString();
}

RWCString FixRtrConnectionMgr::connectionLineType(const RWCString& name) const
{
    const Entry* e = find(name);
    return e ? e->connection->lineType() : RWCString();
}

unsigned long FixRtrConnectionMgr::connectionNumMsgsPersisted(const RWCString& name) const
{
    const Entry* e = find(name);
    return e ? e->connection->numMsgsPersisted() : 0;
}

unsigned long FixRtrConnectionMgr::numMsgsPersistedWithAdaptiveTape(const RWCString& name, bool adaptive) const
{
    const Entry* e = find(name);
    return e ? e->connection->numMsgsPersistedWithAdaptiveTape(adaptive) : 0;
}

unsigned int FixRtrConnectionMgr::freePmapMemoryUsingTape(PmapLimitValue limit)
{
    unsigned int mb = 0;
    for (auto& [name, entry] : _body->connections) mb += entry.connection->freePmapMemoryUsingTape(limit);
    return mb;
}

bool FixRtrConnectionMgr::send(const ZVFixMessagePtr& message, const RWCString& name) const
{
    const Entry* e = find(name);
    return e && e->connection->send(message);
}

bool FixRtrConnectionMgr::send(const ZVFixMessagePtr& changed, const ZVFixMessagePtr& unchanged,
                               const RWCString& name, const RWCString& source) const
{
    const Entry* e = find(name);
    return e && e->connection->send(changed, unchanged, source);
}

void FixRtrConnectionMgr::setConnectionStatus(const RWCString& name, bool enable, RWCString& reply)
{
    Entry* e = find(name);
    if (!e) {
        reply = unknown(name);
        return;
    }
    e->enabled = enable;
    reply = RWCString("Connection " + name.std() + (enable ? " will" : " will not") +
                      " be established at startup");
}

void FixRtrConnectionMgr::offlineConnection(const RWCString& name, RWCString& reply)
{
    Entry* e = find(name);
    if (!e) {
        reply = unknown(name);
        return;
    }
    e->connection->offline(reply);
}

void FixRtrConnectionMgr::setFixMessageLoggingOnConn(const RWCString& action, const RWCString& name,
                                                     RWCString& reply)
{
    Entry* e = find(name);
    if (!e) {
        reply = unknown(name);
        return;
    }
    FixRtrConnection& c = *e->connection;
    const std::string& a = action.std();
    if (a == "DisableOutgoing") {
        c.setOutgoingLogging(false);
    } else if (a == "DisableIncoming") {
        c.setIncomingLogging(false);
    } else if (a == "DisableLogging") {
        c.setIncomingLogging(false);
        c.setOutgoingLogging(false);
    } else if (a == "EnableLogging") {
        c.setIncomingLogging(true);
        c.setOutgoingLogging(true);
    } else {
        reply = RWCString("Unknown logging action " + a);
        return;
    }
    reply = RWCString("Logging on " + name.std() + ": incoming " + (c.incomingLogging() ? "on" : "off") +
                      ", outgoing " + (c.outgoingLogging() ? "on" : "off"));
}

bool FixRtrConnectionMgr::setPmapLimitOnConnInMB(const RWCString& name, unsigned int mb, RWCString& reply)
{
    Entry* e = find(name);
    if (!e) {
        reply = unknown(name);
        return false;
    }
    return e->connection->setPmapLimitInMB(mb, reply);
}

bool FixRtrConnectionMgr::setPmapLimitOnAllConnInMB(unsigned int mb, RWCString& reply)
{
    bool ok = true;
    std::string reasons;
    for (auto& [name, entry] : _body->connections) {
        RWCString reason;
        if (entry.connection->setPmapLimitInMB(mb, reason)) continue;
        ok = false;
        reasons += " " + reason.std() + ";";
    }
    reply = RWCString(reasons);
    return ok;
}

RWCString FixRtrConnectionMgr::printStatus(bool details) const
{
    std::ostringstream out;
    out << "Connections: " << _body->connections.size() << '\n';
    for (const auto& [name, entry] : _body->connections) {
        out << "  " << entry.connection->printStatus(details) << (entry.enabled ? "" : " (disabled)") << '\n';
    }
    return RWCString(out.str());
}

RWCString FixRtrConnectionMgr::printStatus(bool details, const RWCString& name) const
{
    const Entry* e = find(name);
    if (!e) return unknown(name);
    return RWCString(e->connection->printStatus(details).std() + (e->enabled ? "" : " (disabled)"));
}

} // namespace kre::router::vumo
