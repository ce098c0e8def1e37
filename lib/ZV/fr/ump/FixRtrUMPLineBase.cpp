#include <ZV/fr/ump/FixRtrUMPLineBase.h>

#include <ZV/fixMessage/fixBinMessage/Message.h>
#include <ZV/utility/core/BaseException.h>
#include <fixrtr/lua/CodeMgr.h>

namespace kre::router::vumo {

FixRtrUMPLineBase::FixRtrUMPLineBase(const RWCString& name, LogModeMgr* logModeMgr, const RWCString& ruleName,
                                     const RWCString& rule, bool enrich)
    : Line<FixRtrLineTraits>(name),
      _logModeMgr(logModeMgr),
      _modification(ruleName.std()),
      _modificationEnabled(!rule.isNull())
{
    if (!_modification.setRule(rule.std(), enrich)) throw kre::utility::BaseException("Failed to set modification rule!");
}

void FixRtrUMPLineBase::printLuaFixModify(QVFastStdOStream& os) const
{
    os << "topic: " << name() << "\n"
       << _modification.signature() << ": "
       << (_modificationEnabled.load(std::memory_order_relaxed) ? "enabled" : "disabled") << "\n"
       << _modification.rule() << "\n\n";
}

bool FixRtrUMPLineBase::removeFixModify()
{
    _modificationEnabled.store(false, std::memory_order_relaxed);
    return kre::lua::codeMgr::CodeMgr::instance().freeState(_modification.signature()) == kre::lua::codeMgr::NO_ERROR;
}

bool FixRtrUMPLineBase::testLuaFixModifyApply(ZVFixMessage& msg) { return _modification._apply(msg); }

bool FixRtrUMPLineBase::isLuaFixModifyValid() const noexcept
{
    const auto& state = _modification.modifyState();
    return state && state->isValid();
}

bool FixRtrUMPLineBase::applyLuaFixModify(ZVFixMessage& msg) const
{
    return luaFixModifyOn() ? _modification._apply(msg) : true;
}

bool FixRtrUMPLineBase::applyLuaFixModify(kre::fix::bin::Message& msg) const
{
    return luaFixModifyOn() ? _modification._apply(msg) : true;
}

} // namespace kre::router::vumo
