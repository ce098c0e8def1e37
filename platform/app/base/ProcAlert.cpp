#include <app/base/ProcAlert.h>

namespace kre::app::proc {

const std::string Constants::NO_DOC_LINK = "NO_DOC_LINK";

namespace alert {

const std::string Identifier::NULL_DATA = "NULL_DATA";

Identifier::Identifier(const std::string& componentName, const std::string& issueName,
                       const std::string& description, const std::string& docLink, const std::string& secondaryKey)
    : _componentName(componentName),
      _issueName(issueName),
      _description(description),
      _docLink(docLink),
      _secondaryKey(secondaryKey)
{
}

Identifier::~Identifier() = default;

} // namespace alert

Manager& Manager::instance()
{
    static Manager manager;
    return manager;
}

namespace {

Manager::Record record(bool raised, Message::Severity severity, const alert::Identifier& id, const SensorType& type)
{
    return Manager::Record{raised,        severity,   id.componentName(), id.issueName(), id.monDesc(),
                           id.docLink(), id.secondaryKey(), type.value()};
}

} // namespace

void Manager::publish(Message::Severity severity, const alert::Identifier& id, const SensorType& sensorType)
{
    Record r = record(true, severity, id, sensorType);
    std::lock_guard<std::mutex> lock(_mutex);
    _records.push_back(std::move(r));
}

void Manager::clear(const alert::Identifier& id, const SensorType& sensorType)
{
    Record r = record(false, Message::Cleared, id, sensorType);
    std::lock_guard<std::mutex> lock(_mutex);
    _records.push_back(std::move(r));
}

std::vector<Manager::Record> Manager::records() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _records;
}

void Manager::reset()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _records.clear();
}

} // namespace kre::app::proc
