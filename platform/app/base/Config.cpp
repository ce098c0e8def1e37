#include <app/base/Config.h>

namespace kre::app::core {

ConfigParser::ConfigParser(const std::string& configFilePath) : _configFilePath(configFilePath)
{
    _configDocPtr = QVHDOMDocument::parseFile(configFilePath);
    if (!_configDocPtr) {
        _errors << "cannot read or parse '" << configFilePath << "'";
        return;
    }
    _rootElementPtr = _configDocPtr->getRootElement();
    if (!_rootElementPtr) _errors << "'" << configFilePath << "' has no root element";
}

bool ConfigMgr::reload(const QVHDOMElementPtr& config)
{
    if (!config) return false;
    std::lock_guard<std::mutex> lock(_mutex);
    _config = config;
    return true;
}

void ConfigMgr::clear()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _config.reset();
}

QVHDOMElementPtr ConfigMgr::config() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _config;
}

} // namespace kre::app::core
