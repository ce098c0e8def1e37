#include <ZV/utility/core/ConfigReader.h>

#include <string>
#include <utility>

#include <toolkit/QVLog.h>

#include <ZV/utility/core/Caster.h>

namespace kre::utility {

namespace {

template <class T>
bool readAt(T& value, const ConfigReader::ConfigPtr& config, const char* xpath)
{
    if (!config) {
        QV_LOG(QVLog::Info) << "the input config is null" << QVLog::send;
        return false;
    }
    if (!xpath) {
        QV_LOG(QVLog::Info) << "the input xpath is null" << QVLog::send;
        return false;
    }
    try {
        // A temporary, so that a failed cast leaves the target as it was.
        T read{};
        if (!config->getTypedData<Caster<T>>(read, xpath)) return false;
        value = std::move(read);
        return true;
    } catch (const CasterException& e) {
        QV_LOG(QVLog::Info) << "got an exception when casting the config string to its type value, "
                            << e.getDescription() << QVLog::send;
        return false;
    }
}

}

bool ConfigReader::read(unsigned int& value, const ConfigPtr& config, const char* xpath)
{
    return readAt(value, config, xpath);
}

bool ConfigReader::read(bool& value, const ConfigPtr& config, const char* xpath)
{
    return readAt(value, config, xpath);
}

bool ConfigReader::read(std::string& value, const ConfigPtr& config, const char* xpath)
{
    return readAt(value, config, xpath);
}

bool ConfigReader::get(unsigned int& value, const ConfigPtr& config, const char* xpath, const char* entityName)
{
    if (read(value, config, xpath)) return true;
    if (!entityName) {
        QV_LOG(QVLog::Info)
            << "entity is null, won't fail back to get value from the document's entity, the original requested xpath is "
            << (xpath ? xpath : "null") << QVLog::send;
        return false;
    }
    if (!config) {
        QV_LOG(QVLog::Info) << "the input element is null" << QVLog::send;
        return false;
    }
    const QVHDOMDocumentPtr document = config->getDocument();
    return entity(value, document.get(), entityName);
}

bool ConfigReader::entity(unsigned int& value, QVHDOMDocument* document, const char* entityName)
{
    if (!document) {
        QV_LOG(QVLog::Info) << "the input document is null" << QVLog::send;
        return false;
    }
    if (!entityName) {
        QV_LOG(QVLog::Info) << "entity is null, do nothing" << QVLog::send;
        return false;
    }
    if (!document->containsEntity(entityName)) {
        QV_LOG(QVLog::Info) << "the document does not have the entity " << entityName << QVLog::send;
        return false;
    }
    const std::string text = document->getEntityValue(entityName);
    if (text.empty()) {
        QV_LOG(QVLog::Info) << "the entity name " << entityName << " returns nothing" << QVLog::send;
        return false;
    }
    try {
        value = Caster<unsigned int>::cast(text);
        return true;
    } catch (const CasterException& e) {
        QV_LOG(QVLog::Info) << "got an exception when casting the config string to its type value, "
                            << e.getDescription() << QVLog::send;
        return false;
    }
}

}
