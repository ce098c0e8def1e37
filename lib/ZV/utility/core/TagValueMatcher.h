#pragma once
// Named subscriptions, each a tag-value criteria expression, and the test
// whether a message satisfies any of them.
//
// DataMatcher supplies the message type and the value of a tag in it:
//   using Message = ...;
//   static bool getValue(const std::string& tag, std::string& value, const Message* message);
//
// Registration and removal take the lock for writing, every read for
// reading: any number of threads may match while none registers. The lock
// must be free when the matcher is destroyed.
#include <ZV/utility/core/TagValueCriteriaExpr.h>

#include <QVBase/QVLiteRWLock.h>

#include <cstddef>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <utility>

namespace kre::utility {

namespace detail {
// One Warning line for a subscription whose criteria were refused.
void logRefusedCriteria(const std::string& name, const std::string& subscriptionId, const std::string& error);
}

template <class DataMatcher>
class TagValueMatcher {
public:
    using SubscriberID = std::string;
    using SubscriberIDSet = std::set<std::string>;
    using Message = typename DataMatcher::Message;
    using ReadersWriterLock = QVLiteRWLock;
    // getter(tag, value): whether the message has a value for the tag.
    using ValueFunctor = std::function<bool(const std::string&, std::string&)>;

    struct Subscription {
        std::string subscriptionId;
        TagValueCriteriaExpr criteriaExpr;
    };

    // Equal names keep their registration order.
    using SubscriberMap = std::multimap<SubscriberID, Subscription>;
    using IteratorPair = std::pair<typename SubscriberMap::iterator, typename SubscriberMap::iterator>;
    using ConstIteratorPair =
        std::pair<typename SubscriberMap::const_iterator, typename SubscriberMap::const_iterator>;

    TagValueMatcher(const std::string& orDelimiter, const std::string& andDelimiter, const std::string& tagDelimiter)
        : _criteriaORDelimitor(orDelimiter), _criteriaANDDelimitor(andDelimiter), _criteriaTAGDelimitor(tagDelimiter)
    {
    }
    TagValueMatcher(const TagValueMatcher&) = delete;
    TagValueMatcher& operator=(const TagValueMatcher&) = delete;

    const std::string& getCriteriaORDelimitor() const noexcept { return _criteriaORDelimitor; }
    const std::string& getCriteriaANDDelimitor() const noexcept { return _criteriaANDDelimitor; }
    const std::string& getCriteriaTAGDelimitor() const noexcept { return _criteriaTAGDelimitor; }

    // Adds a subscription under `name`, after those already there; a name
    // and a non-empty identifier already registered get the new criteria
    // instead. Criteria that do not parse are kept (they match nothing) and
    // logged; the result says whether they parsed.
    bool registerSubscription(const std::string& name, const std::string& subscriptionId, const std::string& criteria)
    {
        // Parsed outside the lock (the delimiters never change) and before
        // the map changes: a throw leaves the map as it was.
        TagValueCriteriaExpr expr;
        std::string refusal;
        if (!expr.set(criteria, _criteriaORDelimitor, _criteriaANDDelimitor, _criteriaTAGDelimitor))
            refusal = expr.error();
        {
            typename ReadersWriterLock::WriteLockGuard guard(_lock);
            Subscription* target = nullptr;
            if (!subscriptionId.empty()) {
                IteratorPair range = _map.equal_range(name);
                for (auto it = range.first; it != range.second; ++it) {
                    if (it->second.subscriptionId == subscriptionId) {
                        target = &it->second;
                        break;
                    }
                }
            }
            if (target)
                target->criteriaExpr = std::move(expr);
            else
                _map.emplace(name, Subscription{subscriptionId, std::move(expr)});
        }
        if (refusal.empty()) return true;
        detail::logRefusedCriteria(name, subscriptionId, refusal);
        return false;
    }

    // Registers with an empty identifier; a data matcher may specialise it.
    bool registerSubscription(const std::string& name, const std::string& criteria)
    {
        return registerSubscription(name, std::string(), criteria);
    }

    // Removes every subscription of the name; returns how many.
    size_t removeSubscription(const std::string& name)
    {
        typename ReadersWriterLock::WriteLockGuard guard(_lock);
        return _map.erase(name);
    }

    // Removes the subscriptions of the name with this identifier.
    size_t removeSubscription(const std::string& name, const std::string& subscriptionId)
    {
        typename ReadersWriterLock::WriteLockGuard guard(_lock);
        size_t removed = 0;
        IteratorPair range = _map.equal_range(name);
        for (auto it = range.first; it != range.second;) {
            if (it->second.subscriptionId == subscriptionId) {
                it = _map.erase(it);
                ++removed;
            } else {
                ++it;
            }
        }
        return removed;
    }

    // True when some subscription's expression is valid and matches.
    bool matchedSubscriberExists(const Message& message) const
    {
        typename ReadersWriterLock::ReadLockGuard guard(_lock);
        if (_map.empty()) return false;
        const auto getter = valueGetter(message);
        for (const auto& entry : _map) {
            const TagValueCriteriaExpr& expr = entry.second.criteriaExpr;
            if (expr.isValid() && expr.match(getter)) return true;
        }
        return false;
    }

    // Adds the name of every matching subscription; returns how many names
    // were added.
    size_t getMatchedSubscribers(const Message& message, SubscriberIDSet& names) const
    {
        typename ReadersWriterLock::ReadLockGuard guard(_lock);
        const auto getter = valueGetter(message);
        size_t added = 0;
        for (const auto& entry : _map) {
            const TagValueCriteriaExpr& expr = entry.second.criteriaExpr;
            if (expr.isValid() && expr.match(getter) && names.insert(entry.first).second) ++added;
        }
        return added;
    }

    // The value getter bound to the message; valid while the message lives.
    static ValueFunctor getValueFunctor(const Message& message) { return valueGetter(message); }

    bool hasSubscription(const std::string& name) const
    {
        typename ReadersWriterLock::ReadLockGuard guard(_lock);
        return _map.find(name) != _map.end();
    }

    bool isSubscribed(const std::string& name, const std::string& subscriptionId) const
    {
        typename ReadersWriterLock::ReadLockGuard guard(_lock);
        ConstIteratorPair range = _map.equal_range(name);
        for (auto it = range.first; it != range.second; ++it)
            if (it->second.subscriptionId == subscriptionId) return true;
        return false;
    }

    // Subscriptions, valid or not.
    size_t numberSubscribers() const
    {
        typename ReadersWriterLock::ReadLockGuard guard(_lock);
        return _map.size();
    }

    // One line per subscription: name, identifier, criteria text, and the
    // reason of a refusal.
    void printAllSubscriptions(std::ostream& out) const
    {
        typename ReadersWriterLock::ReadLockGuard guard(_lock);
        for (const auto& entry : _map) print(out, entry);
    }

    void printSubscription(const std::string& name, std::ostream& out) const
    {
        typename ReadersWriterLock::ReadLockGuard guard(_lock);
        ConstIteratorPair range = _map.equal_range(name);
        for (auto it = range.first; it != range.second; ++it) print(out, *it);
    }

    ReadersWriterLock& lock() const noexcept { return _lock; }

private:
    static auto valueGetter(const Message& message)
    {
        const Message* m = &message;
        return [m](const std::string& tag, std::string& value) { return DataMatcher::getValue(tag, value, m); };
    }

    static void print(std::ostream& out, const typename SubscriberMap::value_type& entry)
    {
        const TagValueCriteriaExpr& expr = entry.second.criteriaExpr;
        out << entry.first << " [" << entry.second.subscriptionId << "] " << expr.text();
        if (!expr.isValid()) out << " (refused: " << expr.error() << ")";
        out << '\n';
    }

    SubscriberMap _map;
    std::string _criteriaORDelimitor;
    std::string _criteriaANDDelimitor;
    std::string _criteriaTAGDelimitor;
    mutable ReadersWriterLock _lock;
};

}
