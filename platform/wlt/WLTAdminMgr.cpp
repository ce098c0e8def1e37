#include <wlt/WLTAdminMgr.h>

WLTAdminMgr::WLTAdminMgr() { setName("WLTAdminMgr"); }

WLTAdminMgr::~WLTAdminMgr() noexcept = default;

void WLTAdminMgr::handleSpecificEvent(const kre::app::core::AdminEvent& event_)
{
    Value action;
    {
        // Handlers may register while commands arrive.
        QVReadLockGuard<ReadersWriterLock> read(_containerLock);
        const Map::const_iterator it = _map.find(event_.name());
        if (it == _map.end()) return;
        action = it->second;
    }
    action(Tuple(event_.name(), event_.args()), event_);
}

void WLTAdminMgr::unsafe_insert(const Key& command_, const Value& action_)
{
    _map.insert(Map::value_type(command_, action_));
}

bool WLTAdminMgr::unsafe_hasAction(const Key& command_) const { return _map.find(command_) != _map.end(); }

bool WLTAdminMgr::unsafe_erase(const Key& command_) { return _map.erase(command_) != 0; }
