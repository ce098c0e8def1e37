#include <ZV/fr/ump/FixRtrUMPLineBase.h>

#include <ZV/fixMessage/fixBinMessage/Message.h>
#include <ZV/utility/core/BaseException.h>
#include <fix/ZVFixProtocol.h>
#include <fixrtr/lua/CodeMgr.h>
#include <toolkit/QVLog.h>

#include <utility>

namespace kre::router::vumo {

FixRtrUMPLineBase::BinLogText::BinLogText(const kre::fix::bin::Message& msg)
{
    msg.writeAscii(_out, ZVFixProtocol::_tagByte, ';', false, nullptr);
}

FixRtrUMPLineBase::FixRtrUMPLineBase(const RWCString& name, LogModeMgr* logModeMgr, const RWCString& ruleName,
                                     const RWCString& rule, bool enrich)
    : Line<FixRtrLineTraits>(name),
      _logModeMgr(logModeMgr),
      _modification(ruleName.std()),
      _modificationEnabled(!rule.isNull())
{
    if (!_modification.setRule(rule.std(), enrich)) throw kre::utility::BaseException("Failed to set modification rule!");
}

bool FixRtrUMPLineBase::Rule::compile(const std::string& rule, bool enrich, std::string& error)
{
    StatePtr state = kre::lua::codeMgr::CodeMgr::instance().createState(_signature, rule, error);
    if (!state) return false;
    _modifyState = state;
    _originalRule = rule;
    _enriched = enrich;
    return true;
}

void FixRtrUMPLineBase::Rule::swap(Rule& other) noexcept
{
    std::swap(_modifyState, other._modifyState);
    _originalRule.swap(other._originalRule);
    std::swap(_enriched, other._enriched);
}

void FixRtrUMPLineBase::printLuaFixModify(QVFastStdOStream& os) const
{
    std::shared_lock<std::shared_mutex> guard(_ruleLock);
    os << "topic: " << name() << "\n"
       << _modification.signature() << ": "
       << (_modificationEnabled.load(std::memory_order_relaxed) ? "enabled" : "disabled") << "\n"
       << _modification.rule() << "\n\n";
}

bool FixRtrUMPLineBase::removeFixModify()
{
    std::lock_guard<std::mutex> admin(_ruleAdminLock);
    _modificationEnabled.store(false, std::memory_order_relaxed);
    return kre::lua::codeMgr::CodeMgr::instance().freeState(_modification.signature()) == kre::lua::codeMgr::NO_ERROR;
}

bool FixRtrUMPLineBase::replaceLuaFixModify(const RWCString& rule, const RWCString& operatorName, RWCString& reason)
{
    const std::string& signature = _modification.signature();
    const auto refuse = [&](const std::string& why) {
        reason = RWCString(why);
        QV_LOG(QVLog::Error) << "Lua rule " << signature << " of topic " << name() << " not replaced: " << why
                             << QVLog::send;
        return false;
    };
    if (operatorName.std().find_first_not_of(" \t") == std::string::npos) return refuse("no operator named");
    if (rule.isNull()) return refuse("an empty rule replaces nothing; remove the rule instead");

    std::lock_guard<std::mutex> admin(_ruleAdminLock);
    // Compiled aside: the line runs its old rule meanwhile.
    Rule candidate(signature);
    std::string error;
    if (!candidate.compile(rule.std(), _modification.enriched(), error))
        return refuse("the new rule does not compile: " + error + "; the old rule stays");
    {
        std::unique_lock<std::shared_mutex> guard(_ruleLock);
        _modification.swap(candidate);
    }
    reason = RWCString();
    QV_LOG(QVLog::Info) << "Lua rule " << signature << " of topic " << name() << " replaced by " << operatorName
                        << "; old rule: " << candidate.rule() << "; new rule: " << _modification.rule() << QVLog::send;
    return true;
}

bool FixRtrUMPLineBase::testLuaFixModifyApply(ZVFixMessage& msg)
{
    std::shared_lock<std::shared_mutex> guard(_ruleLock);
    return _modification._apply(msg);
}

bool FixRtrUMPLineBase::ruleValid() const noexcept
{
    const auto& state = _modification.modifyState();
    return state && state->isValid();
}

bool FixRtrUMPLineBase::isLuaFixModifyValid() const noexcept
{
    std::shared_lock<std::shared_mutex> guard(_ruleLock);
    return ruleValid();
}

bool FixRtrUMPLineBase::applyLuaFixModify(ZVFixMessage& msg) const
{
    if (!_modificationEnabled.load(std::memory_order_relaxed)) return true;
    std::shared_lock<std::shared_mutex> guard(_ruleLock);
    return ruleValid() ? _modification._apply(msg) : true;
}

bool FixRtrUMPLineBase::applyLuaFixModify(kre::fix::bin::Message& msg) const
{
    if (!_modificationEnabled.load(std::memory_order_relaxed)) return true;
    std::shared_lock<std::shared_mutex> guard(_ruleLock);
    return ruleValid() ? _modification._apply(msg) : true;
}

} // namespace kre::router::vumo
