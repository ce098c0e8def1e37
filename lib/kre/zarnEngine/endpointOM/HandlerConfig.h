#pragma once
// The configuration record of one engine handler (its KernelHandlerConfig):
// a compile-time map from key types to values, read with get<Key>(), and the
// reader that fills one record per handler from the engine component's
// configuration block.
//
//     <Handlers>
//       <Handler id="1" application="zarnEngine" version="1.0">
//         <Dispatcher><Handlers threadEnvironment="engine"/></Dispatcher>
//         <Enricher execBroker="XB" agencyExecBroker="AXB"
//                   washAccount="WASH" agencyWashAccount="AWASH"/>
//       </Handler>
//       ...
//     </Handlers>
//
// Every Handler element needs an id, a whole number given once. A missing
// entry is the empty text; a missing thread environment gives the handler
// the default dispatcher.
#include <map>
#include <string>
#include <tuple>

#include <toolkit/QVXml.h>

namespace kre::pool::OM {

// Paths of the entries below a Handler element ("@" names an attribute; a
// leading "/" is the element itself).
extern const std::string AppVersionPath;         // "/@version"
extern const std::string AppNamePath;            // "/@application"
extern const std::string ThreadEnvironmentPath;  // "Dispatcher/Handlers/@threadEnvironment"

namespace cfg {

// A key: its value type and where the reader finds it.
template <const std::string& Path>
struct TextKey {
    using type = std::string;
    static const std::string& path() { return Path; }
};

extern const std::string ExecBrokerPath;         // "Enricher/@execBroker"
extern const std::string AgencyExecBrokerPath;   // "Enricher/@agencyExecBroker"
extern const std::string WashAccountPath;        // "Enricher/@washAccount"
extern const std::string AgencyWashAccountPath;  // "Enricher/@agencyWashAccount"

struct threadEnvironment : TextKey<ThreadEnvironmentPath> {};
namespace appData {
struct name : TextKey<AppNamePath> {};
struct version : TextKey<AppVersionPath> {};
} // namespace appData
namespace enricher {
struct execBroker : TextKey<ExecBrokerPath> {};
struct agencyExecBroker : TextKey<AgencyExecBrokerPath> {};
struct washAccount : TextKey<WashAccountPath> {};
struct agencyWashAccount : TextKey<AgencyWashAccountPath> {};
} // namespace enricher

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

    // Calls f.template operator()<Key>() for every key, in key order.
    template <class F>
    static void forEachKey(F&& f)
    {
        (f.template operator()<Keys>(), ...);
    }

private:
    template <class Key>
    struct Slot {
        typename Key::type value{};
    };
    std::tuple<Slot<Keys>...> _values;
};

using USConfigDataT = ConfigDataT<cfg::threadEnvironment, cfg::appData::name, cfg::appData::version,
                                  cfg::enricher::execBroker, cfg::enricher::agencyExecBroker,
                                  cfg::enricher::washAccount, cfg::enricher::agencyWashAccount>;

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

    // One record from a Handler element; every entry is read, missing ones
    // stay empty.
    static void parseHandler(const QVHDOMElementPtr& handler, USHandlerConfig& out);
    // Every Handler child of `handlers` by its id. False, with an Error
    // naming the fault and `out` untouched, for a null block, a Handler
    // without a whole-number id, or an id given twice.
    static bool parse(const QVHDOMElementPtr& handlers, Records& out);
};

} // namespace kre::pool::OM
