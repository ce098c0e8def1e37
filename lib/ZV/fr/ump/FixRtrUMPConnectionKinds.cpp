#include <ZV/fr/ump/FixRtrUMPConnectionKinds.h>

#include <QVBase/QVSingleton.h>
#include <ZV/fr/ump/FixRtrUMPSrcLine.h>
#include <ZV/fr/ump/UMPConfigMgr.h>

namespace kre::router::vumo {

const RWCString UMPSrcLineConnection::Type("FixRtrUMPSrcLine");
const RWCString UMPRcvLineConnection::Type("FixRtrUMPRcvLine");

namespace {

bool topicOf(const QVHDOMElementPtr& config, std::string& topic, std::string& error)
{
    if (config->getAttribute("topic", topic) && !topic.empty()) return true;
    error = "bus line {" + config->getName() + "} without a topic";
    return false;
}

} // namespace

UMPSrcLineConnection::UMPSrcLineConnection(FixRtrUMPSrcLine& line)
    : FixRtrConnection(line.getTopicName()), _line(line)
{
}

RWCString UMPSrcLineConnection::address() const { return _line.address(); }
bool UMPSrcLineConnection::isUp() const { return _line.isConnected(); }
bool UMPSrcLineConnection::send(const ZVFixMessagePtr& message) { return message && _line.send(message); }
unsigned long UMPSrcLineConnection::numMsgsPersisted() const { return _line.numMsgsPersisted(); }
void UMPSrcLineConnection::setAdminManager(const kre::app::core::AdminMgrPtr& adminMgr)
{
    _line.setAdminManager(adminMgr);
}

RWCString UMPSrcLineConnection::printStatus(bool details) const
{
    if (!details) return FixRtrConnection::printStatus(false);
    return RWCString(FixRtrConnection::printStatus(true).std() + "\n" + _line.printStatus(RWCString("    ")).std());
}

void UMPSrcLineConnection::forwardStatus(const StatusChange& c) const
{
    reportStatus(c._isUp, c._isTransient, c._reason, c._topic, c._location);
}

// The line outlives the connection: its callbacks hold the connection weakly.
void UMPSrcLineConnection::wire(const std::shared_ptr<UMPSrcLineConnection>& connection)
{
    std::weak_ptr<UMPSrcLineConnection> weak = connection;
    connection->_line.setStatusFunctor(RWTFunctor1<const StatusChange&>([weak](const StatusChange& c) {
        if (auto self = weak.lock()) self->forwardStatus(c);
    }));
    connection->_line.setLogCallbackFunctor(RWTFunctor1<const LogCallbackData&>([weak](const LogCallbackData& d) {
        if (auto self = weak.lock()) self->forwardLog(d);
    }));
}

bool registerUMPConnectionKinds()
{
    // Literals: this may run while the program loads, before the Type members.
    static const bool registered = [] {
        FixRtrConnectionKinds::add("FixRtrUMPSrcLine",
                                   [](const QVHDOMElementPtr& config, std::string& error) {
                                       std::string topic;
                                       if (!topicOf(config, topic, error)) return FixRtrConnectionPtr();
                                       FixRtrUMPSrcLine* line =
                                           QVSingleton<UMPConfigMgr>::instance().getSource(RWCString(topic));
                                       if (!line) {
                                           error = "no publishing line of topic {" + topic + "}";
                                           return FixRtrConnectionPtr();
                                       }
                                       auto connection = std::make_shared<UMPSrcLineConnection>(*line);
                                       UMPSrcLineConnection::wire(connection);
                                       return FixRtrConnectionPtr(connection);
                                   });
        FixRtrConnectionKinds::add("FixRtrUMPRcvLine",
                                   [](const QVHDOMElementPtr& config, std::string& error) {
                                       std::string topic;
                                       if (!topicOf(config, topic, error)) return FixRtrConnectionPtr();
                                       return FixRtrConnectionPtr(
                                           std::make_shared<UMPRcvLineConnection>(RWCString(topic)));
                                   });
        return FixRtrConnectionKinds::known("FixRtrUMPSrcLine") && FixRtrConnectionKinds::known("FixRtrUMPRcvLine");
    }();
    return registered;
}

const bool umpConnectionKindsRegistered = registerUMPConnectionKinds();

} // namespace kre::router::vumo
