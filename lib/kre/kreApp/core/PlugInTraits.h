#pragma once
// Plug-in types: one name per plug-in class, appended at load.
#include <rw/RWCString.h>
#include <ZV/utility/core/Enum.h>

class WLTAdminFunctionMgr;

namespace kre::app::core {

struct PlugInEnumTraits {
    enum Enum { Invalid = -1 };
    // No names of its own: every plug-in class appends its name.
    static void getMapping(kre::utility::EnumBase::EnumValueToStringMap& map);
};

using PlugInType = kre::utility::EnumT<PlugInEnumTraits>;

// Registered name of a plug-in class T; the plug-in template's className()
// answers plugInClassName<T>(). A plug-in class names itself by specialising
// PlugInClassName with a static `text`.
template <class T>
struct PlugInClassName;

template <class T>
const RWCString& plugInClassName()
{
    static const RWCString name(PlugInClassName<T>::text);
    return name;
}

template <>
struct PlugInClassName<::WLTAdminFunctionMgr> {
    static constexpr const char* text = "WLTAdminFunctionMgr";
};

} // namespace kre::app::core
