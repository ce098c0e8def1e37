#pragma once
// The FIX router: the process's one resource that connects its FIX lines to
// the application. It exists from load time (its registrar), registered
// with the resource manager under the component type "ZuvEvozor".
#include <QVTools/QVAdminCommandArgList.h>
#include <kre/kreApp/core/Component.h>
#include <rw/RWCString.h>
#include <toolkit/QVXml.h>

namespace kre::router::vumo {

class UMPConfigMgr;

class ZuvEvozor : public kre::app::core::Component {
public:
    ZuvEvozor();
    ~ZuvEvozor() noexcept override;

    // The process's router, created on first use and initialised and started
    // through the resource manager.
    static ZuvEvozor& instance();
    static const RWCString& className();
    static const kre::app::core::ComponentType& type();

    // The router's own configuration and commands come with its connections;
    // until then its block is taken as it is.
    bool initialize(const QVHDOMElementPtr& config_) override;
    bool reload(const QVHDOMElementPtr& config_) override;
    // Starts the bus lines too when the registry's connect-on-start is set
    // (the engine clears it to start its lines itself). Always true.
    bool start() override;
    RWCString statusAdmin(const RWCString& command_, const QVAdminCommandArgList& args_) override;

    // The process's bus line registry, made on first use; logs at Debug
    // when the bus configuration has not been read yet, and gives it anyway.
    kre::router::vumo::UMPConfigMgr& UMPConfigMgr() const;
};

// Creates and registers the router while the program loads.
extern ZuvEvozor& registrar;

} // namespace kre::router::vumo
