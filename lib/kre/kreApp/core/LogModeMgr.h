#pragma once
// Named on/off switches for optional logging. Components register the modes
// they know with a default state and test them before writing optional
// records; operators list and switch them with the "log_mode" command.
// Testing a mode is on the path of every message: the states of the first
// 32 identifiers sit in one word that is read without a lock.
#include <atomic>
#include <cstdint>
#include <ostream>

#include <boost/any.hpp>

#include <QVBase/QVHashMap.h>
#include <QVBase/QVLiteRWLock.h>
#include <QVBase/QVManagedPointer.h>
#include <QVTools/QVAdminCommandArgList.h>
#include <app/base/AdminMgr.h>
#include <kre/kreApp/core/LogModeTraits.h>
#include <rw/RWCString.h>
#include <toolkit/QVXml.h>

namespace kre::app::core {

extern const RWCString LogModeUsage;
extern const RWCString LogModeOn;
extern const RWCString LogModeOff;

class LogModeMgr {
public:
    using Ptr = QVManagedPointer<LogModeMgr, QVDefaultRefCountingTraits>;
    // Bit i is the state of the mode with identifier i.
    using FastLookupCache = std::atomic<std::uint32_t>;
    using LogModeToStateMap = QVHashMap<int, bool>;
    using NameToLogModeMap = QVHashMap<RWCString, LogMode, QVHash<RWCString>>;
    using Lock = QVLiteRWLock;

    static constexpr int FastLookupSize = 32;

    LogModeMgr();
    LogModeMgr(const LogModeMgr&) = delete;
    LogModeMgr& operator=(const LogModeMgr&) = delete;

    // The first registration of an identifier or a name wins; a later one
    // changes nothing, also not the state.
    void registerLogMode(const LogMode& mode, bool state);

    // False for a mode that is not registered.
    bool getLogMode(int mode) const
    {
        if (static_cast<unsigned>(mode) < FastLookupSize)
            return (_fastLookupCache.load(std::memory_order_relaxed) >> mode) & 1U;
        return _getMappedLogMode(mode);
    }

    // Exact name; false, and nothing switched, for a name not registered.
    bool setLogMode(const RWCString& name, bool state);
    void setAllLogModes(bool state);

    // Registers "log_mode" with the administration manager and applies the
    // configuration (one child element per mode, named after it, with the
    // attribute "mode": "off" in any letter case switches it off, "on" or
    // none switches it on). Does nothing before any mode is registered.
    // The command calls this manager, which must outlive the administration
    // manager's table. Always true.
    bool initialize(QVHDOMElementPtr config, AdminMgrPtr adminMgr);

    // The "log_mode" command: no argument lists the modes; a mode name (or
    // All) and on/off switches and lists them.
    RWCString logModeAdmin(const RWCString& command, const QVAdminCommandArgList& args);

    // One line per mode: its name and "ON" or "OFF".
    friend std::ostream& operator<<(std::ostream& os, const LogModeMgr& mgr);

private:
    bool _getMappedLogMode(int mode) const;
    // Callers hold the lock.
    bool _stateOf(int mode) const;
    void _setState(int mode, bool state);

    boost::any _anyValue;
    FastLookupCache _fastLookupCache{0};
    LogModeToStateMap _stateMap;
    NameToLogModeMap _nameMap;
    mutable Lock _lock;
};

} // namespace kre::app::core
