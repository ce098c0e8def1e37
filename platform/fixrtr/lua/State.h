#pragma once
// One compiled FIX modification rule: a Lua 5.1 state of its own, which
// holds the rule's chunk and its function modify, and runs it on one
// message at a time.
//
// The state is a sandbox. It opens the base, string, table and math
// libraries only: no os, io, package or debug, and the base library
// without dofile, loadfile, load, loadstring, require, module, getfenv,
// setfenv and newproxy (the only maker of objects with finalisers, which
// run with the count hook off). Precompiled chunks are refused. Every run
// (the chunk's own at compilation included) may execute a bounded number of
// instructions, counted in the coroutines it makes as well; once the count
// is spent every further instruction raises an error, so that pcall cannot
// carry the script on. The state's memory is capped; an allocation beyond
// the cap is a Lua memory error.
//
// Time spent inside one library call (a string pattern search, for
// instance) is not counted: the count advances between instructions.
#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>

#include <QVBase/QVManagedPointer.h>

struct lua_State;

namespace kre::lua::codeMgr {

// What a script's message object acts on. Implementations may throw; the
// script then gets a Lua error.
class MessageAccess {
public:
    virtual ~MessageAccess() = default;
    // False when the tag has no value.
    virtual bool get(int tag, std::string& value) = 0;
    // Stores the text as the tag's value (an empty text erases it). False,
    // nothing changed, for a tag without a value unless `add`, or a value
    // the message cannot hold.
    virtual bool set(int tag, const char* text, std::size_t length, bool add) = 0;
    // False when the tag had no value.
    virtual bool erase(int tag) = 0;
};

class State {
public:
    using Ptr = QVManagedPointer<State, QVDefaultRefCountingTraits>;

    static constexpr unsigned long DefaultInstructionLimit = 1000000;
    static constexpr std::size_t DefaultMemoryLimit = std::size_t(16) << 20;

    enum Result {
        Passed,      // modify answered true
        Refused,     // modify answered false
        Failed,      // an error, a limit reached or an answer that is not a boolean
        Unavailable  // the state is not valid: nothing ran
    };

    // Compiles and runs the chunk, which must define a global function
    // modify. When any step fails the state is not valid and
    // compileError() tells why.
    State(const std::string& name, const std::string& code, unsigned long instructionLimit = DefaultInstructionLimit,
          std::size_t memoryLimit = DefaultMemoryLimit);
    ~State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    const std::string& name() const noexcept { return _name; }
    bool isValid() const noexcept { return _valid.load(std::memory_order_acquire); }
    const std::string& compileError() const noexcept { return _compileError; }

    // modify(msg) on `message`; `enrich` lets msg:set add tags. Runs are
    // serialised: any thread may run the state. For Failed the Lua error
    // is in `error`.
    Result run(MessageAccess& message, bool enrich, std::string& error);

    // Frees the Lua state; the object stays, no longer valid.
    void close();

private:
    friend struct StateInternals;

    void fail(const std::string& reason);
    void closeLocked() noexcept;
    // Starts a run's instruction count.
    void arm() noexcept;

    const std::string _name;
    const unsigned long _instructionLimit;
    const std::size_t _memoryLimit;
    const int _hookStep;
    std::string _compileError;
    std::atomic<bool> _valid{false};

    // All below is used under _lock (or while the constructor compiles).
    std::mutex _lock;
    lua_State* _lua = nullptr;
    std::size_t _used = 0;
    unsigned long _executed = 0;
    int _modifyRef = -1;
    int _messageRef = -1;
    MessageAccess* _message = nullptr;
    bool _enrich = false;
    bool _collecting = false;
    // A value read for a script, kept here so that a Lua error raised while
    // it is handed over skips no destructor.
    std::string _scratch;
};

} // namespace kre::lua::codeMgr
