#pragma once
// Stand-in for the application framework's process alert service: alerts
// are recorded in memory, in the order they were published or cleared, so
// that a test can read them back. While an alert is built, its identifier
// may add user data to it (enrichAlertInfo); the record keeps that too.
#include <kre/procStatusMgr/SensorTypeTraits.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace kre::app::proc {

// One alert as the service builds it.
class Message {
public:
    enum Severity { Cleared = 0, Indeterminate = 1, Warning = 2, Minor = 3, Major = 4, Critical = 5, Shutdown = 6 };
    using UserData = std::map<std::string, std::string>;

    explicit Message(Severity severity = Cleared) : _severity(severity) {}

    Severity severity() const noexcept { return _severity; }
    // Sets one user-data entry; a name set again takes the newer value.
    void userData(const std::string& name, const std::string& value) { _userData[name] = value; }
    const UserData& userData() const noexcept { return _userData; }

private:
    Severity _severity;
    UserData _userData;
};

struct Constants {
    static const std::string NO_DOC_LINK;
    static const std::string KREPARTS_DOC_LINK;
};

namespace alert {

// Names one alert: who raises it, what it is about, and a secondary key
// that tells apart several alerts of the same issue.
class Identifier {
public:
    // Stands for a missing value, secondary key or user data.
    static const std::string NULL_DATA;

    Identifier(const std::string& componentName, const std::string& issueName, const std::string& description,
               const std::string& docLink, const std::string& secondaryKey);
    virtual ~Identifier();

    // Called by the service while it builds the alert; adds nothing here.
    virtual void enrichAlertInfo(Message& message) const;

    const std::string& componentName() const noexcept { return _componentName; }
    const std::string& issueName() const noexcept { return _issueName; }
    const std::string& monDesc() const noexcept { return _description; }
    const std::string& docLink() const noexcept { return _docLink; }
    const std::string& secondaryKey() const noexcept { return _secondaryKey; }

protected:
    // For kinds whose key is known only once the base is built.
    void setSecondaryKey(const std::string& key) { _secondaryKey = key; }

private:
    std::string _componentName;
    std::string _issueName;
    std::string _description;
    std::string _docLink;
    std::string _secondaryKey;
};

// An alert of one handler instance: the secondary key is the handler id.
class HandlerIdentifier : public Identifier {
public:
    HandlerIdentifier(const std::string& componentName, const std::string& issueName, int handlerID,
                      const std::string& description, const std::string& docLink);
    ~HandlerIdentifier() override;

    int handlerID() const noexcept { return _handlerID; }

private:
    int _handlerID;
};

// An alert of one symbol: the secondary key is the market-data symbol.
class SymbolIdentifier : public Identifier {
public:
    SymbolIdentifier(const std::string& componentName, const std::string& issueName, const std::string& mdSymbol,
                     const std::string& description, const std::string& docLink);
    ~SymbolIdentifier() override;

    const std::string& mdSymbol() const noexcept { return _mdSymbol; }

private:
    std::string _mdSymbol;
};

// Tags of a FIX message copied into an alert's user data, in ascending order.
using FixMessageTagSet = std::set<int>;
// ClOrdID 11, MsgType 35, OrderQty 38, Price 44, Side 54, Symbol 55,
// OrderUUId 10914, OrderVId 10916.
const FixMessageTagSet& defaultEnrichFixTags();

} // namespace alert

class Manager {
public:
    // One publish or clear as the service received it.
    struct Record {
        bool raised;  // false for a clear
        Message::Severity severity;  // Cleared for a clear
        std::string componentName;
        std::string issueName;
        std::string description;
        std::string docLink;
        std::string secondaryKey;
        int sensorType;
        Message::UserData userData;
    };

    static Manager& instance();

    void publish(Message::Severity severity, const alert::Identifier& id, const SensorType& sensorType);
    void clear(const alert::Identifier& id, const SensorType& sensorType);
    // Whether the process is up (marked up, the default) or marked down.
    bool isAvailable() const noexcept { return _available.load(std::memory_order_relaxed); }
    void setAvailable(bool available) noexcept { _available.store(available, std::memory_order_relaxed); }
    // Whether callers should hold their alerts back; the service records
    // what it is given either way.
    bool suppressAlert() const noexcept { return _suppress.load(std::memory_order_relaxed); }

    // Test hooks.
    std::vector<Record> records() const;
    // The records of one issue, in order.
    std::vector<Record> records(const std::string& issueName) const;
    void setSuppressAlert(bool suppress) noexcept { _suppress.store(suppress, std::memory_order_relaxed); }
    void reset();

private:
    Manager() = default;
    void add(bool raised, Message::Severity severity, const alert::Identifier& id, const SensorType& type);

    mutable std::mutex _mutex;
    std::vector<Record> _records;
    std::atomic<bool> _suppress{false};
    std::atomic<bool> _available{true};
};

} // namespace kre::app::proc
