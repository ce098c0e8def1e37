#pragma once
// The framework's configuration reading: a parser of one XML configuration
// file, and the configuration manager through which a component reads its
// block of the Resources element and takes a reloaded one.
#include <mutex>
#include <sstream>
#include <string>

#include <QVBase/QVManagedPointer.h>
#include <toolkit/QVXml.h>

namespace kre::app::core {

class ConfigParser {
public:
    // Reads and parses the file at once.
    explicit ConfigParser(const std::string& configFilePath);
    ConfigParser(const ConfigParser&) = delete;
    ConfigParser& operator=(const ConfigParser&) = delete;

    // The file was read and is well-formed XML.
    bool isValid() const noexcept { return _rootElementPtr != nullptr; }
    const QVHDOMElementPtr& rootElement() const noexcept { return _rootElementPtr; }
    const std::string& configFilePath() const noexcept { return _configFilePath; }
    // Why the file is not valid; empty when it is.
    std::string errors() const { return _errors.str(); }

private:
    std::string _configFilePath;
    std::stringstream _errors;
    QVHDOMDocumentPtr _configDocPtr;
    QVHDOMElementPtr _rootElementPtr;
};

class ConfigMgr {
public:
    explicit ConfigMgr(QVHDOMElementPtr config = nullptr) : _config(std::move(config)) {}
    virtual ~ConfigMgr() = default;
    ConfigMgr(const ConfigMgr&) = delete;
    ConfigMgr& operator=(const ConfigMgr&) = delete;

    // Takes a new block; false, keeping the block it had, for a null one.
    // A manager that checks more refuses what it cannot use the same way.
    virtual bool reload(const QVHDOMElementPtr& config);
    // Back to no block, as before a first reload; a manager that keeps more
    // drops that too.
    virtual void clear();

    QVHDOMElementPtr config() const;

private:
    mutable std::mutex _mutex;
    QVHDOMElementPtr _config;
};

using ConfigMgrPtr = QVManagedPointer<ConfigMgr, QVDefaultRefCountingTraits>;

} // namespace kre::app::core
