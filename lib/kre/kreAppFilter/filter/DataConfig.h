#pragma once
// Configuration records of the framework's filter service: the filter data
// cache, the filter data publisher and the parameters of filter key
// generation. Their users live in the filter service and find the fields by
// class name; every unit that includes this header registers the fields, so
// that the registries are complete in every process that carries it.
//
// A field's namespace names the kind of cache, publisher or key generator it
// configures and is the first part of its class name ("FilterCache:cacheless").
#include <string>
#include <vector>

#include <kre/qorv/core/DynamicStruct.h>

namespace kre::app::filter {

class DataPublisherConfig : public qorv::DynamicStruct<DataPublisherConfig> {};

class DataCacheConfig : public qorv::DynamicStruct<DataCacheConfig> {};

class KeyGenerationParams : public qorv::DynamicStruct<KeyGenerationParams> {
public:
    // Defined by the filter service.
    static const KeyGenerationParams EMPTY_KEY_GEN_PARAMS;
};

namespace DataPublisherOption {

QORV_DYNAMIC_FIELD(DataPublisherConfig, __no_ns, type, std::string)

namespace FilterPublisher {

using AddressList = std::vector<std::string>;

QORV_DYNAMIC_FIELD(DataPublisherConfig, FilterPublisher, addresses, AddressList)
QORV_DYNAMIC_FIELD(DataPublisherConfig, FilterPublisher, maxNumOfQueuedMsgs, int)
QORV_DYNAMIC_FIELD(DataPublisherConfig, FilterPublisher, lowWaterMarkOfQueuedMsgs, int)
QORV_DYNAMIC_FIELD(DataPublisherConfig, FilterPublisher, highWaterMarkOfQueuedMsgs, int)
QORV_DYNAMIC_FIELD(DataPublisherConfig, FilterPublisher, globalPublication, bool)

}

}

namespace DataCacheOption {

QORV_DYNAMIC_FIELD(DataCacheConfig, __no_ns, type, std::string)

namespace FilterCache {

QORV_DYNAMIC_FIELD(DataCacheConfig, FilterCache, primaryAddress, std::string)
QORV_DYNAMIC_FIELD(DataCacheConfig, FilterCache, secondaryAddress, std::string)
QORV_DYNAMIC_FIELD(DataCacheConfig, FilterCache, subscribeDelay, int)
QORV_DYNAMIC_FIELD(DataCacheConfig, FilterCache, skipUnchangedAttrs, bool)
QORV_DYNAMIC_FIELD(DataCacheConfig, FilterCache, cacheless, bool)

}

namespace QVFStaticCache {

QORV_DYNAMIC_FIELD(DataCacheConfig, QVFStaticCache, filePath, std::string)

}

}

namespace KeyParameter {

namespace FullDepth {

QORV_DYNAMIC_FIELD(KeyGenerationParams, FullDepth, page, int)

}

namespace OMPK {

QORV_DYNAMIC_FIELD(KeyGenerationParams, OMPK, account, std::string)
QORV_DYNAMIC_FIELD(KeyGenerationParams, OMPK, exchange, std::string)

}

}

}
