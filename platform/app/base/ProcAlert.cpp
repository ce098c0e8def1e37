#include <app/base/ProcAlert.h>

namespace kre::app::proc {

const std::string Constants::NO_DOC_LINK = "NO_DOC_LINK";
const std::string Constants::KREPARTS_DOC_LINK = "KREPARTS_DOC_LINK";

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

void Identifier::enrichAlertInfo(Message&) const {}

HandlerIdentifier::HandlerIdentifier(const std::string& componentName, const std::string& issueName, int handlerID,
                                     const std::string& description, const std::string& docLink)
    : Identifier(componentName, issueName, description, docLink, std::to_string(handlerID)), _handlerID(handlerID)
{
}

HandlerIdentifier::~HandlerIdentifier() = default;

SymbolIdentifier::SymbolIdentifier(const std::string& componentName, const std::string& issueName,
                                   const std::string& mdSymbol, const std::string& description,
                                   const std::string& docLink)
    : Identifier(componentName, issueName, description, docLink, mdSymbol), _mdSymbol(mdSymbol)
{
}

SymbolIdentifier::~SymbolIdentifier() = default;

const FixMessageTagSet& defaultEnrichFixTags()
{
    static const FixMessageTagSet tags{11, 35, 38, 44, 54, 55, 10914, 10916};
    return tags;
}

} // namespace alert

Manager& Manager::instance()
{
    static Manager manager;
    return manager;
}

void Manager::add(bool raised, Message::Severity severity, const alert::Identifier& id, const SensorType& type)
{
    Message message(severity);
    id.enrichAlertInfo(message);
    Record r{raised,       severity,          id.componentName(), id.issueName(),         id.monDesc(),
             id.docLink(), id.secondaryKey(), type.value(),       message.userData()};
    std::lock_guard<std::mutex> lock(_mutex);
    _records.push_back(std::move(r));
}

void Manager::publish(Message::Severity severity, const alert::Identifier& id, const SensorType& sensorType)
{
    add(true, severity, id, sensorType);
}

void Manager::clear(const alert::Identifier& id, const SensorType& sensorType)
{
    add(false, Message::Cleared, id, sensorType);
}

std::vector<Manager::Record> Manager::records() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _records;
}

std::vector<Manager::Record> Manager::records(const std::string& issueName) const
{
    std::vector<Record> out;
    std::lock_guard<std::mutex> lock(_mutex);
    for (const Record& r : _records)
        if (r.issueName == issueName) out.push_back(r);
    return out;
}

void Manager::reset()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _records.clear();
}

} // namespace kre::app::proc
