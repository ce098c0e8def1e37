#include <fixrtr/lua/CodeMgr.h>

namespace kre::lua::codeMgr {

CodeMgr& CodeMgr::instance()
{
    static CodeMgr mgr;
    return mgr;
}

State::Ptr CodeMgr::createState(const std::string& signature, const std::string& code, std::string& error)
{
    State::Ptr state(new State(signature, code), QVExplicitInit());
    if (!state->isValid()) {
        error = state->compileError();
        return State::Ptr();
    }
    std::lock_guard<std::mutex> guard(_lock);
    _states[signature] = state;
    return state;
}

ErrorCode CodeMgr::freeState(const std::string& signature)
{
    State::Ptr state;
    {
        std::lock_guard<std::mutex> guard(_lock);
        const auto it = _states.find(signature);
        if (it == _states.end()) return STATE_NOT_FOUND;
        state = it->second;
        _states.erase(it);
    }
    // Outside the table's lock: this waits for a run of the state to end.
    state->close();
    return NO_ERROR;
}

} // namespace kre::lua::codeMgr
