#pragma once
// Stand-in for the application framework's process alert service: alerts
// are recorded in memory, in the order they were published or cleared, so
// that a test can read them back.
#include <kre/procStatusMgr/SensorTypeTraits.h>

#include <mutex>
#include <string>
#include <vector>

namespace kre::app::proc {

struct Message {
    enum Severity { Cleared = 0, Indeterminate = 1, Warning = 2, Minor = 3, Major = 4, Critical = 5, Shutdown = 6 };
};

struct Constants {
    static const std::string NO_DOC_LINK;
};

namespace alert {

// Names one alert: who raises it, what it is about, and a secondary key
// that tells apart several alerts of the same issue.
class Identifier {
public:
    static const std::string NULL_DATA;

    Identifier(const std::string& componentName, const std::string& issueName, const std::string& description,
               const std::string& docLink, const std::string& secondaryKey);
    virtual ~Identifier();

    const std::string& componentName() const noexcept { return _componentName; }
    const std::string& issueName() const noexcept { return _issueName; }
    const std::string& monDesc() const noexcept { return _description; }
    const std::string& docLink() const noexcept { return _docLink; }
    const std::string& secondaryKey() const noexcept { return _secondaryKey; }

private:
    std::string _componentName;
    std::string _issueName;
    std::string _description;
    std::string _docLink;
    std::string _secondaryKey;
};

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
    };

    static Manager& instance();

    void publish(Message::Severity severity, const alert::Identifier& id, const SensorType& sensorType);
    void clear(const alert::Identifier& id, const SensorType& sensorType);

    // Test hooks.
    std::vector<Record> records() const;
    void reset();

private:
    Manager() = default;

    mutable std::mutex _mutex;
    std::vector<Record> _records;
};

} // namespace kre::app::proc
