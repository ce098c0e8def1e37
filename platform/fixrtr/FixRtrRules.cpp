#include <fixrtr/FixRtrRules.h>

#include <sstream>

#include <ZV/utility/core/StringConverter.h>
#include <ZV/utility/core/TagValueMatcher.h>
#include <toolkit/QVLog.h>

namespace kre::router::vumo {

namespace {

struct FixTextDataMatcher {
    using Message = ZVFixMessage;
    static bool getValue(const std::string& tag, std::string& value, const Message* message)
    {
        int t = 0;
        return kre::utility::convertFromString(tag.c_str(), t) && message->getField(t, value);
    }
};

using Matcher = kre::utility::TagValueMatcher<FixTextDataMatcher>;

std::string attribute(const QVHDOMElementPtr& e, const char* name)
{
    std::string v;
    e->getAttribute(name, v);
    return v;
}

bool positiveTag(const std::string& text, int& tag) { return kre::utility::convertFromString(text.c_str(), tag) && tag > 0; }

std::vector<std::string> split(const std::string& text, char delimiter)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, delimiter))
        if (!part.empty()) parts.push_back(part);
    return parts;
}

thread_local bool t_logIncomingAfterModify = false;

} // namespace

struct FixRtrSubscriptionMgr::Body {
    Matcher matcher{"|", ";", "="};
};

FixRtrSubscriptionMgr::FixRtrSubscriptionMgr() : _body(std::make_shared<Body>()) {}

bool FixRtrSubscriptionMgr::initialize(const QVHDOMElementPtr& element)
{
    if (!element) return false;
    QVHDOMElementPtr list = element->getChildElement("Subscriptions");
    if (!list) return true;
    for (const QVHDOMElementPtr& s : list->getChildElements("Subscription")) {
        const std::string connection = attribute(s, "connection");
        const std::string criteria = attribute(s, "criteria");
        if (connection.empty() || !_body->matcher.registerSubscription(connection, criteria)) {
            QV_LOG(QVLog::Error) << "Invalid subscription {" << connection << "}: criteria {" << criteria << "}"
                                 << QVLog::send;
            return false;
        }
    }
    return true;
}

void FixRtrSubscriptionMgr::getMatches(const ZVFixMessage& message, ConnectionSet& names) const
{
    Matcher::SubscriberIDSet matched;
    _body->matcher.getMatchedSubscribers(message, matched);
    for (const std::string& n : matched) names.insert(RWCString(n));
}

RWCString FixRtrSubscriptionMgr::testSubscriptions(const RWCString& recipient, const ZVFixMessage& message) const
{
    Matcher::SubscriberIDSet matched;
    _body->matcher.getMatchedSubscribers(message, matched);
    std::ostringstream out;
    if (!recipient.isNull()) {
        out << "Subscription of {" << recipient << "} "
            << (matched.count(recipient.std()) ? "matches" : "does not match") << '\n';
        return RWCString(out.str());
    }
    out << "Matching subscriptions: " << matched.size() << '\n';
    for (const std::string& n : matched) out << "  " << n << '\n';
    return RWCString(out.str());
}

RWCString FixRtrSubscriptionMgr::printStatus() const
{
    std::ostringstream out;
    out << "Subscriptions:\n";
    _body->matcher.printAllSubscriptions(out);
    return RWCString(out.str());
}

RWCString FixRtrSubscriptionMgr::printStatus(const RWCString& name) const
{
    std::ostringstream out;
    out << "Subscriptions of {" << name << "}:\n";
    _body->matcher.printSubscription(name.std(), out);
    return RWCString(out.str());
}

FixRtrModifyMgr::FixRtrModifyMgr() : _body(std::make_shared<Body>()) {}

bool FixRtrModifyMgr::initialize(const QVHDOMElementPtr& element)
{
    if (!element) return false;
    auto body = std::make_shared<Body>();
    QVHDOMElementPtr list = element->getChildElement("Modifications");
    if (list) {
        for (const QVHDOMElementPtr& m : list->getChildElements("Modification")) {
            Rule rule;
            rule.connection = attribute(m, "connection");
            const std::string direction = attribute(m, "direction");
            const std::string set = attribute(m, "set");
            const std::string erase = attribute(m, "erase");
            rule.text = direction + " set {" + set + "} erase {" + erase + "}";
            bool ok = !rule.connection.empty() && (direction == "in" || direction == "out");
            rule.inbound = direction == "in";
            for (const std::string& field : split(set, ';')) {
                const auto eq = field.find('=');
                int tag = 0;
                ok = ok && eq != std::string::npos && positiveTag(field.substr(0, eq), tag);
                if (ok) rule.set.emplace_back(tag, field.substr(eq + 1));
            }
            for (const std::string& t : split(erase, ';')) {
                int tag = 0;
                ok = ok && positiveTag(t, tag);
                if (ok) rule.erase.push_back(tag);
            }
            if (!ok) {
                QV_LOG(QVLog::Error) << "Invalid modification rule {" << rule.connection << "}: " << rule.text
                                     << QVLog::send;
                return false;
            }
            body->rules.push_back(std::move(rule));
        }
    }
    _body = body;
    return true;
}

bool FixRtrModifyMgr::apply(const std::string& name, bool inbound, const ZVFixMessage& in, ZVFixMessage& out) const
{
    bool any = false;
    out = in;
    for (const Rule& r : _body->rules) {
        if (r.inbound != inbound || r.connection != name) continue;
        any = true;
        for (const auto& [tag, value] : r.set) out.putField(tag, value);
        for (int tag : r.erase) out.setField(tag, std::string());
    }
    return any;
}

bool FixRtrModifyMgr::modifyFrom(const RWCString& source, ZVFixMessagePtr& message) const
{
    if (!message) return false;
    ZVFixMessagePtr changed(new ZVFixMessage, QVExplicitInit());
    if (!apply(source.std(), true, *message, *changed)) return false;
    message = changed;
    return true;
}

bool FixRtrModifyMgr::modifyTo(const RWCString& name, ZVFixMessagePtr& message) const
{
    ZVFixMessagePtr changed;
    if (!modifyTo(name, message, changed)) return false;
    message = changed;
    return true;
}

bool FixRtrModifyMgr::modifyTo(const RWCString& name, const ZVFixMessagePtr& message, ZVFixMessagePtr& changed) const
{
    if (!message) return false;
    ZVFixMessagePtr out(new ZVFixMessage, QVExplicitInit());
    if (!apply(name.std(), false, *message, *out)) return false;
    changed = out;
    return true;
}

RWCString FixRtrModifyMgr::test(const RWCString& name, bool inbound, const ZVFixMessage& message) const
{
    ZVFixMessage out;
    const char* way = inbound ? "Inbound" : "Outbound";
    if (!apply(name.std(), inbound, message, out))
        return RWCString(std::string(way) + " rules of {" + name.std() + "}: none\n");
    return RWCString(std::string(way) + " rules of {" + name.std() + "}: " + message.asString(';') + " -> " +
                     out.asString(';') + "\n");
}

RWCString FixRtrModifyMgr::testModifyFrom(const RWCString& name, const ZVFixMessage& message) const
{
    return test(name, true, message);
}

RWCString FixRtrModifyMgr::testModifyTo(const RWCString& name, const ZVFixMessage& message) const
{
    return test(name, false, message);
}

RWCString FixRtrModifyMgr::printStatus() const
{
    std::ostringstream out;
    out << "Modification rules:\n";
    for (const Rule& r : _body->rules) out << "  " << r.connection << ' ' << r.text << '\n';
    return RWCString(out.str());
}

RWCString FixRtrModifyMgr::printStatus(const RWCString& name) const
{
    std::ostringstream out;
    out << "Modification rules of {" << name << "}:\n";
    for (const Rule& r : _body->rules)
        if (r.connection == name.std()) out << "  " << r.text << '\n';
    return RWCString(out.str());
}

bool FixRtrTSD::isLogIncomingAfterModify() noexcept { return t_logIncomingAfterModify; }
void FixRtrTSD::setLogIncomingAfterModify(bool on) noexcept { t_logIncomingAfterModify = on; }

} // namespace kre::router::vumo
