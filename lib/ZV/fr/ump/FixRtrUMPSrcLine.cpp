#include <ZV/fr/ump/FixRtrUMPSrcLine.h>

#include <ZV/fr/ump/FixRtrUMPSrcLineStores.h>

namespace kre::router::vumo {

FixRtrUMPSrcLine::FixRtrUMPSrcLine(const RWCString& topic)
    : _topic(topic), _storeGroups(std::make_unique<StoreGroups>())
{
}

FixRtrUMPSrcLine::~FixRtrUMPSrcLine() = default;

}
