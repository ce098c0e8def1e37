#pragma once
// The base of both bus lines: a router line with the process's log-mode
// manager, the line's FIX modification rule (a Lua script run on each FIX
// message the line sends or turns into an event; false stops the message)
// with its switch, and the query of one option of the line's live bus
// object.
#include <atomic>
#include <cstddef>
#include <mutex>
#include <shared_mutex>
#include <string>

#include <QVTools/QVMemoryBuffer.h>
#include <QVTools/QVMemoryStream.h>
#include <fix/ZVFixMessage.h>
#include <fixrtr/Line.h>
#include <fixrtr/lua/FixModify.h>
#include <kre/kreApp/core/LogModeMgr.h>
#include <rw/RWCString.h>

namespace kre::fix::bin {
class Message;
}

namespace kre::router::vumo {

class FixRtrUMPLineBase : public Line<FixRtrLineTraits> {
public:
    using LogModeMgr = kre::app::core::LogModeMgr;

    ~FixRtrUMPLineBase() override = default;

    // The rule names of the lines of a topic.
    static RWCString srcRuleName(const RWCString& topic) { return RWCString(topic.std() + "-src-mod"); }
    static RWCString rcvRuleName(const RWCString& topic) { return RWCString(topic.std() + "-rcv-mod"); }

    // "topic: " name, then the rule name, ": enabled" or ": disabled", and
    // the rule text, each on a line, and an empty line.
    void printLuaFixModify(QVFastStdOStream& os) const;
    // Switches the rule off and frees its state in the rule engine; false
    // when the engine had none of the rule's name. The line keeps the rule.
    bool removeFixModify();
    // An operator's replacement of the rule. The new text is compiled into a
    // state of its own first and taken only when that succeeds; the switch
    // stays as it was. Refused, the old rule kept and `reason` telling why,
    // without an operator, for an empty text (removal is removeFixModify)
    // and for a text that does not compile (an Error). A replacement is
    // logged at Info with the operator, the topic and both texts.
    bool replaceLuaFixModify(const RWCString& rule, const RWCString& operatorName, RWCString& reason);
    // The rule's answer for `msg`, which it may change, switched on or not.
    bool testLuaFixModifyApply(ZVFixMessage& msg);
    void enableLuaFixModify(bool enable) noexcept { _modificationEnabled.store(enable, std::memory_order_relaxed); }
    // The rule has a state and the engine holds it valid.
    bool isLuaFixModifyValid() const noexcept;
    RWCString luaFixModifyName() const { return RWCString(_modification.signature()); }

    // One option of the line's live bus object; false when not found.
    virtual bool option(const RWCString& name, RWCString& value) const = 0;

protected:
    // Throws kre::utility::BaseException "Failed to set modification rule!"
    // when the rule engine refuses the rule. An empty rule is switched off.
    FixRtrUMPLineBase(const RWCString& name, LogModeMgr* logModeMgr, const RWCString& ruleName, const RWCString& rule,
                      bool enrich);

    // The log text of a binary message, what its asString gives, written
    // without a string of its own.
    class BinLogText {
    public:
        explicit BinLogText(const kre::fix::bin::Message& msg);
        const char* data() const noexcept { return _out.getBuffer(); }
        std::size_t size() const noexcept { return _out.pcount(); }

    private:
        QVMemoryOBuffer<8192> _out;
    };

    // The send and receive paths' hook: the rule's answer while it is
    // switched on and valid, else true.
    bool applyLuaFixModify(ZVFixMessage& msg) const;
    bool applyLuaFixModify(kre::fix::bin::Message& msg) const;
    bool luaFixModifyOn() const noexcept
    {
        return _modificationEnabled.load(std::memory_order_relaxed) && isLuaFixModifyValid();
    }

    // The line's rule. A replacement is compiled into a rule of its own and
    // then taken over whole.
    class Rule : public kre::lua::fixModify::FixModify {
    public:
        using FixModify::FixModify;
        // Compiles a non-empty rule into a state of its own (the engine then
        // keeps it under the signature); false with the engine's reason.
        bool compile(const std::string& rule, bool enrich, std::string& error);
        void swap(Rule& other) noexcept;
    };

    LogModeMgr* const _logModeMgr;  // not owned
    Rule _modification;
    // Switched by administrators while the lines' threads read it.
    std::atomic<bool> _modificationEnabled;

private:
    bool ruleValid() const noexcept;

    // Shared by whoever reads or runs the rule, exclusive while a
    // replacement is taken over; the lines' threads run the rule meanwhile.
    mutable std::shared_mutex _ruleLock;
    // One replacement or removal at a time.
    std::mutex _ruleAdminLock;
};

} // namespace kre::router::vumo
