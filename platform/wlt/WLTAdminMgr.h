#pragma once
// Stand-in for the administration core's action table of a component: the
// command words of the component's handlers, each with the action that fans
// the command out. It takes every administration event that reaches the
// component's dispatcher; a word it does not know is left to the other
// components, whose answer the operator then gets.
#include <QVBase/QVHash.h>
#include <QVBase/QVHashMap.h>
#include <kre/kreApp/core/AdminEvent.h>
#include <kre/kreApp/core/PlugInTraits.h>
#include <kre/wlt/core/WLTAdminMgrTraits.h>
#include <kre/wlt/core/WLTMgr.h>
#include <rw/RWCString.h>

class WLTAdminMgr;

namespace kre::app::core {
template <>
struct PlugInClassName<::WLTAdminMgr> {
    static constexpr const char* text = "WLTAdminMgr";
};
} // namespace kre::app::core

class WLTAdminMgr
    : public WLTMgr<WLTAdminMgr, kre::app::core::AdminEvent, WLTAdminMgrTraits::Tuple, RWCString, RWCString> {
public:
    using Map = QVHashMap<Key, Value, QVHash<RWCString>>;

    WLTAdminMgr();
    ~WLTAdminMgr() noexcept override;

    // Runs the action of the event's command word on this thread.
    void handleSpecificEvent(const kre::app::core::AdminEvent& event_) override;
    void unsafe_insert(const Key& command_, const Value& action_) override;
    bool unsafe_hasAction(const Key& command_) const override;
    bool unsafe_erase(const Key& command_) override;

private:
    Map _map;
};
