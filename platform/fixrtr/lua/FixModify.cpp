#include <fixrtr/lua/FixModify.h>

#include <ZV/fixMessage/fixBinMessage/TagValueGroup.h>
#include <fix/ZVFixMessage.h>
#include <fixrtr/lua/CodeMgr.h>
#include <toolkit/QVLog.h>

namespace kre::lua::fixModify {

using kre::lua::codeMgr::CodeMgr;
using kre::lua::codeMgr::MessageAccess;
using kre::lua::codeMgr::State;

namespace {

class TextAccess : public MessageAccess {
public:
    explicit TextAccess(ZVFixTagValueGroup& msg) : _msg(msg) {}

    bool get(int tag, std::string& value) override { return _msg.getField(tag, value); }
    bool set(int tag, const char* text, std::size_t length, bool add) override
    {
        if (length == 0) return erase(tag);
        if (!add && !has(tag)) return false;
        _msg.setField(tag, std::string(text, length));
        return true;
    }
    bool erase(int tag) override
    {
        if (!has(tag)) return false;
        _msg.setField(tag, std::string());
        return true;
    }

private:
    bool has(int tag) const
    {
        for (const auto& field : _msg.fields())
            if (field.first == tag) return true;
        return false;
    }

    ZVFixTagValueGroup& _msg;
};

class BinaryAccess : public MessageAccess {
public:
    explicit BinaryAccess(kre::fix::bin::TagValueGroup& msg) : _msg(msg) {}

    bool get(int tag, std::string& value) override { return _msg.getPair(tag, value); }
    bool set(int tag, const char* text, std::size_t length, bool add) override
    {
        if (!add) {
            std::string present;
            if (!_msg.getPair(tag, present)) return false;
        }
        // An empty text erases, which answers false for a tag without a value.
        return _msg.setPair(tag, text, length);
    }
    bool erase(int tag) override { return _msg.eraseTag(tag); }

private:
    kre::fix::bin::TagValueGroup& _msg;
};

}

FixModify::FixModify(const std::string& signature) : _signature(signature) {}

bool FixModify::setRule(const std::string& rule, bool enrich)
{
    StatePtr state;
    if (!rule.empty()) {
        std::string error;
        state = CodeMgr::instance().createState(_signature, rule, error);
        if (!state) {
            QV_LOG(QVLog::Error) << "Lua rule [" << _signature << "] does not compile: " << error << QVLog::send;
            return false;
        }
    }
    _modifyState = state;
    _originalRule = rule;
    _enriched = enrich;
    return true;
}

bool FixModify::_apply(ZVFixTagValueGroup& msg) const
{
    TextAccess access(msg);
    return apply(access);
}

bool FixModify::_apply(kre::fix::bin::TagValueGroup& msg) const
{
    BinaryAccess access(msg);
    return apply(access);
}

bool FixModify::apply(MessageAccess& message) const
{
    if (!_modifyState) return true;
    std::string error;
    switch (_modifyState->run(message, _enriched, error)) {
    case State::Passed:
    case State::Unavailable:
        return true;
    case State::Refused:
        return false;
    case State::Failed:
        break;
    }
    QV_LOG(QVLog::Error) << "Lua rule [" << _signature << "] failed: " << error << QVLog::send;
    return false;
}

} // namespace kre::lua::fixModify
