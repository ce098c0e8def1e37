#pragma once
// The market-data manager: the process's resource through which the engine
// reaches the market-data interface. It exists from load time: every unit
// that includes this header holds a registrar that creates and registers it
// with the resource manager under the component type "MarketDataMgr".
#include <QVTools/QVAdminCommandArgList.h>
#include <kre/kreApp/core/Component.h>
#include <rw/RWCString.h>
#include <toolkit/QVXml.h>

namespace kre::md {

class Manager : public kre::app::core::Component {
public:
    Manager();
    ~Manager() noexcept override;

    // The process's manager, created on first use and initialised and
    // started through the resource manager; it has no zero-configuration
    // support, so its first use needs a "MarketDataMgr" block.
    static Manager& instance();
    static const RWCString& className();
    static const kre::app::core::ComponentType& type();

    // Reads "ConfigFile" and "ConfigKey"; false, logged, when one is empty.
    bool initialize(const QVHDOMElementPtr& config_) override;
    // Changes nothing.
    bool reload(const QVHDOMElementPtr& config_) override;
    RWCString statusAdmin(const RWCString& command_, const QVAdminCommandArgList& args_) override;

    const RWCString& configFile() const noexcept { return _configFile; }
    const RWCString& configKey() const noexcept { return _configKey; }

private:
    RWCString _configFile;
    RWCString _configKey;
};

[[maybe_unused]] static const Manager& registrar = Manager::instance();

} // namespace kre::md
