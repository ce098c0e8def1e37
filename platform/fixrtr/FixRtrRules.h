#pragma once
// The router library's rules, read from the router's "ZuvEvozor" element:
//
//   <ZuvEvozor>
//     <Subscriptions>
//       <Subscription connection="B" criteria="35=D;55=IBM|35=F"/>
//     </Subscriptions>
//     <Modifications>
//       <Modification connection="A" direction="in" set="58=x;100=y" erase="21;40"/>
//     </Modifications>
//   </ZuvEvozor>
//
// A subscription's criteria are tag-value criteria ("|" between
// alternatives, ";" between conditions, "=" for equality and the other
// comparisons of the utility library's matcher). A modification rule of a
// connection sets the "set" fields and erases the "erase" tags, "in" on
// receipt from the connection, "out" before sending to it, in rule order.
//
// Both managers are shared handles: a default handle has no rules, copies
// share one body, and a body is not changed after initialize, so any
// number of threads may use it at once.
#include <memory>
#include <string>
#include <vector>

#include <fix/ZVFixMessageFactory.h>
#include <fixrtr/FixRtrConnectionMgr.h>
#include <rw/RWCString.h>
#include <toolkit/QVXml.h>

namespace kre::router::vumo {

class FixRtrSubscriptionMgr {
public:
    FixRtrSubscriptionMgr();
    // False, with an Error naming the rule, for a subscription without a
    // connection or with criteria that do not parse.
    bool initialize(const QVHDOMElementPtr& element);
    void getMatches(const ZVFixMessage& message, ConnectionSet& names) const;
    // Which subscriptions (of the recipient only, unless it is empty) match.
    RWCString testSubscriptions(const RWCString& recipient, const ZVFixMessage& message) const;
    RWCString printStatus() const;
    RWCString printStatus(const RWCString& name) const;

private:
    struct Body;
    std::shared_ptr<Body> _body;
};

class FixRtrModifyMgr {
public:
    FixRtrModifyMgr();
    // False, with an Error naming the rule, for a rule without a connection,
    // a direction other than "in" or "out", or a field or tag that is not
    // a positive number.
    bool initialize(const QVHDOMElementPtr& element);
    // True when a rule changed the message, which is then a new message.
    bool modifyFrom(const RWCString& source, ZVFixMessagePtr& message) const;
    bool modifyTo(const RWCString& name, ZVFixMessagePtr& message) const;
    // The input stays as it is; true with the changed message in `changed`.
    bool modifyTo(const RWCString& name, const ZVFixMessagePtr& message, ZVFixMessagePtr& changed) const;
    RWCString testModifyFrom(const RWCString& name, const ZVFixMessage& message) const;
    RWCString testModifyTo(const RWCString& name, const ZVFixMessage& message) const;
    RWCString printStatus() const;
    RWCString printStatus(const RWCString& name) const;

private:
    struct Rule {
        std::string connection;
        bool inbound = true;
        std::vector<std::pair<int, std::string>> set;
        std::vector<int> erase;
        std::string text;
    };
    struct Body {
        std::vector<Rule> rules;
    };
    bool apply(const std::string& name, bool inbound, const ZVFixMessage& in, ZVFixMessage& out) const;
    RWCString test(const RWCString& name, bool inbound, const ZVFixMessage& message) const;

    std::shared_ptr<const Body> _body;
};

// Per-thread switches of the router library.
class FixRtrTSD {
public:
    // Whether received messages are logged after their modification on this
    // thread; false until set.
    static bool isLogIncomingAfterModify() noexcept;
    static void setLogIncomingAfterModify(bool on) noexcept;
};

} // namespace kre::router::vumo
