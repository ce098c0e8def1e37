#pragma once
// A FIX modification rule: a Lua script that sees each message and answers
// whether it may pass, possibly changing it on the way.
//
// What a script sees. The rule is a Lua 5.1 chunk that defines a global
// function modify(msg). It is run once per message and answers true to let
// the message pass or false to stop it; any other answer is an error.
//   msg:get(tag)         the tag's value as a string; nil when it has none
//   msg:set(tag, value)  sets the value (a number is set as its text, an
//                        empty text erases the tag) and answers whether it
//                        did: a tag the message lacks is added only when
//                        the rule was set with enrich, and answers false
//                        otherwise
//   msg:erase(tag)       erases the value; answers whether there was one
// Tags are whole numbers from 1 to 16777215. Binary values are read as
// their text; values set are texts. The chunk's globals live on from one
// message to the next. The limits of a run are those of State.h: a rule
// that raises an error or reaches a limit stops the message, and the error
// is logged with the rule's name.
#include <string>

#include <fixrtr/lua/State.h>

class ZVFixTagValueGroup;

namespace kre::fix::bin {
class TagValueGroup;
}

namespace kre::lua::fixModify {

class FixModify {
public:
    using StatePtr = kre::lua::codeMgr::State::Ptr;

    explicit FixModify(const std::string& signature);
    virtual ~FixModify() = default;
    FixModify(const FixModify&) = delete;
    FixModify& operator=(const FixModify&) = delete;

    // Compiles the rule into a state of its own, kept by the process's
    // CodeMgr under the signature. An empty rule drops this object's state:
    // every message passes. False, logged and nothing changed, when the
    // rule does not compile.
    bool setRule(const std::string& rule, bool enrich);
    const std::string& rule() const noexcept { return _originalRule; }

    // Whether the message may pass; true without a valid state.
    virtual bool _apply(ZVFixTagValueGroup& msg) const;
    virtual bool _apply(kre::fix::bin::TagValueGroup& msg) const;

    const StatePtr& modifyState() const noexcept { return _modifyState; }
    const std::string& signature() const noexcept { return _signature; }
    bool enriched() const noexcept { return _enriched; }

protected:
    StatePtr _modifyState;
    std::string _signature;
    std::string _originalRule;
    bool _enriched = false;

private:
    bool apply(kre::lua::codeMgr::MessageAccess& message) const;
};

} // namespace kre::lua::fixModify
