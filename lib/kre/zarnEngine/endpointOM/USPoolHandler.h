#pragma once
// The engine's handler class as the framework creates it, by its class name:
// the pool handler over the matcher of the US configuration.
#include <string>

#include <QVBase/QVHash.h>
#include <ZV/utility/core/Factory.h>
#include <kre/zarnEngine/endpointOM/EngineTypes.h>
#include <kre/zarnEngine/endpointOM/PoolHandler.h>
#include <rw/RWCString.h>
#include <wlt/WLTHandler.h>

namespace kre::pool::OM {

using HandlerFactory = kre::utility::Factory<RWCString, WLTHandler, QVHash<std::string>>;

class USPoolHandler : public PoolHandler<MatcherUS> {
public:
    USPoolHandler();
    ~USPoolHandler() override;

    USPoolHandler(const USPoolHandler&) = delete;
    USPoolHandler& operator=(const USPoolHandler&) = delete;

    // "USPoolHandler": the key of this class in the handler factory.
    static const RWCString& className();
};

// Result of registering the class in the handler factory at load time.
// Referring to it keeps the registration in a link.
extern const bool registrar;

}
