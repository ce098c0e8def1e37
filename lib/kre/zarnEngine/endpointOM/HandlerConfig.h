#pragma once
// The configuration record of one engine handler (its KernelHandlerConfig):
// a compile-time map from key types to values, read with get<Key>(), and the
// reader that fills one record per handler from the engine component's
// configuration block.
//
//     <Handlers>
//       <Handler id="1" application="zarnEngine" version="1.0">
//         <Dispatcher><Handlers threadEnvironment="engine"/></Dispatcher>
//         <Buckets><Bucket>B1</Bucket><Bucket>B2</Bucket></Buckets>
//         <Symbols><Symbol>IBM.N</Symbol><Symbol>MSFT.O</Symbol></Symbols>
//         <Capacity activeOrders="100000" memoryAlertThreshold="0.8" newRequests="1000000"
//                   poolMsgCount="4096" poolMsgSizeInBytes="2048" poolNonCommonTagCount="32"/>
//         <AppKernel filterCache="eqFilter" marketDataThreadContext="md"/>
//         <Topics requestPrefix="prod/us/req" recoverPrefix="prod/us/rec"/>
//         <Enricher execBroker="XB" agencyExecBroker="AXB"
//                   washAccount="WASH" agencyWashAccount="AWASH"/>
//         <Recovery disableRecovery="false"/>
//         <Matcher logMode="LogNoEvents"/>
//       </Handler>
//       ...
//     </Handlers>
//
// Every Handler element needs an id, a whole number given once. A missing
// entry keeps its default: the empty text or set, 0, false, and the log mode
// LogNoEvents; a missing thread environment gives the handler the default
// dispatcher. A value that does not convert (a number, "true"/"false", a log
// mode name), a negative count, a count of pooled tags above 65535, and an
// empty or repeated Bucket or Symbol fail the block. The values are checked
// no further here: each is checked by the step that uses it.
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>

#include <kre/zarnEngine/matcher/MatcherLogMode.h>
#include <toolkit/QVXml.h>

namespace kre::pool::OM {

// Paths of the entries below a Handler element ("@" names an attribute; a
// leading "/" is the element itself).
extern const std::string AppVersionPath;         // "/@version"
extern const std::string AppNamePath;            // "/@application"
extern const std::string ThreadEnvironmentPath;  // "Dispatcher/Handlers/@threadEnvironment"

namespace cfg {

using Buckets = std::set<std::string>;
using SymbolSet = std::set<std::string>;

// A key: its value type and where the reader finds it.
template <class T, const std::string& Path>
struct Key {
    using type = T;
    static const std::string& path() { return Path; }
};
template <const std::string& Path>
using TextKey = Key<std::string, Path>;
// A set: the texts of the Item children of the element at Path.
template <class Set, const std::string& Path, const std::string& Item>
struct SetKey : Key<Set, Path> {
    static const std::string& item() { return Item; }
};

extern const std::string BucketsPath, BucketItem;    // "Buckets", "Bucket"
extern const std::string SymbolsPath, SymbolItem;    // "Symbols", "Symbol"
extern const std::string ActiveOrdersPath;           // "Capacity/@activeOrders"
extern const std::string MemoryAlertThresholdPath;   // "Capacity/@memoryAlertThreshold"
extern const std::string NewRequestsPath;            // "Capacity/@newRequests"
extern const std::string PoolMsgCountPath;           // "Capacity/@poolMsgCount"
extern const std::string PoolMsgSizeInBytesPath;     // "Capacity/@poolMsgSizeInBytes"
extern const std::string PoolNonCommonTagCountPath;  // "Capacity/@poolNonCommonTagCount"
extern const std::string FilterCachePath;            // "AppKernel/@filterCache"
extern const std::string MarketDataThreadContextPath;// "AppKernel/@marketDataThreadContext"
extern const std::string RequestPrefixPath;          // "Topics/@requestPrefix"
extern const std::string RecoverPrefixPath;          // "Topics/@recoverPrefix"
extern const std::string ExecBrokerPath;             // "Enricher/@execBroker"
extern const std::string AgencyExecBrokerPath;       // "Enricher/@agencyExecBroker"
extern const std::string WashAccountPath;            // "Enricher/@washAccount"
extern const std::string AgencyWashAccountPath;      // "Enricher/@agencyWashAccount"
extern const std::string DisableRecoveryPath;        // "Recovery/@disableRecovery"
extern const std::string LogModePath;                // "Matcher/@logMode"

struct threadEnvironment : TextKey<ThreadEnvironmentPath> {};
namespace appData {
struct name : TextKey<AppNamePath> {};
struct version : TextKey<AppVersionPath> {};
} // namespace appData
struct buckets : SetKey<Buckets, BucketsPath, BucketItem> {};
struct symbols : SetKey<SymbolSet, SymbolsPath, SymbolItem> {};
namespace capacity {
struct activeOrders : Key<size_t, ActiveOrdersPath> {};
struct memoryAlertThreshold : Key<double, MemoryAlertThresholdPath> {};
struct newRequests : Key<size_t, NewRequestsPath> {};
struct poolMsgCount : Key<size_t, PoolMsgCountPath> {};
struct poolMsgSizeInBytes : Key<size_t, PoolMsgSizeInBytesPath> {};
struct poolNonCommonTagCount : Key<uint16_t, PoolNonCommonTagCountPath> {};
} // namespace capacity
namespace ak {
struct filterCache : TextKey<FilterCachePath> {};
struct marketDataThreadContext : TextKey<MarketDataThreadContextPath> {};
} // namespace ak
namespace ti {
struct requestPrefix : TextKey<RequestPrefixPath> {};
struct recoverPrefix : TextKey<RecoverPrefixPath> {};
} // namespace ti
namespace enricher {
struct execBroker : TextKey<ExecBrokerPath> {};
struct agencyExecBroker : TextKey<AgencyExecBrokerPath> {};
struct washAccount : TextKey<WashAccountPath> {};
struct agencyWashAccount : TextKey<AgencyWashAccountPath> {};
} // namespace enricher
namespace recovery {
struct disableRecovery : Key<bool, DisableRecoveryPath> {};
} // namespace recovery
namespace matcher {
struct logMode : Key<MatcherLogMode, LogModePath> {};
} // namespace matcher

} // namespace cfg

// One value per key, in key order.
template <class... Keys>
class ConfigDataT {
public:
    template <class Key>
    const typename Key::type& get() const
    {
        return std::get<Slot<Key>>(_values).value;
    }
    template <class Key>
    typename Key::type& get()
    {
        return std::get<Slot<Key>>(_values).value;
    }

    // Calls f.template operator()<Key>() for every key, in key order, while
    // it returns true; false when one returned false.
    template <class F>
    static bool forEachKey(F&& f)
    {
        return (f.template operator()<Keys>() && ...);
    }

private:
    template <class Key>
    struct Slot {
        typename Key::type value = defaultValue();
        static typename Key::type defaultValue()
        {
            if constexpr (std::is_same_v<typename Key::type, MatcherLogMode>)
                return MatcherLogMode(MatcherLogModeTrait::LogNoEvents);
            else
                return typename Key::type{};
        }
    };
    std::tuple<Slot<Keys>...> _values;
};

using USConfigDataT =
    ConfigDataT<cfg::threadEnvironment, cfg::appData::name, cfg::appData::version, cfg::buckets, cfg::symbols,
                cfg::capacity::activeOrders, cfg::capacity::memoryAlertThreshold, cfg::capacity::newRequests,
                cfg::capacity::poolMsgCount, cfg::capacity::poolMsgSizeInBytes, cfg::capacity::poolNonCommonTagCount,
                cfg::ak::filterCache, cfg::ak::marketDataThreadContext, cfg::ti::requestPrefix, cfg::ti::recoverPrefix,
                cfg::enricher::execBroker, cfg::enricher::agencyExecBroker, cfg::enricher::washAccount,
                cfg::enricher::agencyWashAccount, cfg::recovery::disableRecovery, cfg::matcher::logMode>;

template <class Data>
class HandlerConfig {
public:
    template <class Key>
    const typename Key::type& get() const
    {
        return _config.template get<Key>();
    }
    template <class Key>
    typename Key::type& get()
    {
        return _config.template get<Key>();
    }

private:
    Data _config;
};

using USHandlerConfig = HandlerConfig<USConfigDataT>;

// Reads the handler records of an engine component's block.
class HandlerConfigParser {
public:
    using Records = std::map<int, USHandlerConfig>;

    // One record from a Handler element; missing entries keep their
    // defaults. False, with an Error naming the entry and its text, at the
    // first value that is refused; `out` then holds the entries before it.
    static bool parseHandler(const QVHDOMElementPtr& handler, USHandlerConfig& out);
    // Every Handler child of `handlers` by its id. False, with an Error
    // naming the fault and `out` untouched, for a null block, a Handler
    // without a whole-number id, an id given twice or a refused value.
    static bool parse(const QVHDOMElementPtr& handlers, Records& out);
};

} // namespace kre::pool::OM
