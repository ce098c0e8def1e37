#pragma once
// The process's compiled rules, each state kept under the rule's name
// (its signature).
#include <map>
#include <mutex>
#include <string>

#include <fixrtr/lua/State.h>

namespace kre::lua::codeMgr {

enum ErrorCode {
    NO_ERROR = 0,
    STATE_NOT_FOUND = 1  // no state is kept under that name
};

class CodeMgr {
public:
    static CodeMgr& instance();

    // Compiles `code` into a state of its own and keeps it under
    // `signature`, in place of one kept there before (which lives on for
    // whoever still holds it). Null, with the reason in `error`, when the
    // code does not compile; what was kept under the name stays.
    State::Ptr createState(const std::string& signature, const std::string& code, std::string& error);

    // Frees the Lua state kept under `signature` (its holders find it no
    // longer valid) and forgets the name.
    ErrorCode freeState(const std::string& signature);

    CodeMgr() = default;
    CodeMgr(const CodeMgr&) = delete;
    CodeMgr& operator=(const CodeMgr&) = delete;

private:
    std::mutex _lock;
    std::map<std::string, State::Ptr> _states;
};

} // namespace kre::lua::codeMgr
