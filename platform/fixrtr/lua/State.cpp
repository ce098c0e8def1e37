#include <fixrtr/lua/State.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <lua.hpp>

namespace kre::lua::codeMgr {

namespace {

constexpr const char* MessageMeta = "kre.fixModify.message";
constexpr int MaxHookStep = 1000;
constexpr lua_Number MaxTag = 0xFFFFFF;

// Globals taken out of the opened libraries.
constexpr const char* Removed[] = {"dofile", "loadfile", "load", "loadstring", "require", "module", "getfenv",
                                   "setfenv", "newproxy", "os", "io", "package", "debug"};

// The error object of a failed call, without running any of its metamethods.
std::string errorText(lua_State* L)
{
    if (lua_type(L, -1) == LUA_TSTRING) {
        size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        return std::string(text, length);
    }
    return std::string("(error object is a ") + lua_typename(L, lua_type(L, -1)) + " value)";
}

}

// The functions Lua calls. A Lua error unwinds them with longjmp: where one
// can be raised no object with a destructor may be alive, and no C++
// exception may leave them.
struct StateInternals {
    static State& of(lua_State* L)
    {
        void* ud = nullptr;
        lua_getallocf(L, &ud);
        return *static_cast<State*>(ud);
    }

    static void* allocate(void* ud, void* block, size_t oldSize, size_t newSize)
    {
        State& s = *static_cast<State*>(ud);
        if (newSize == 0) {
            std::free(block);
            s._used -= oldSize;
            return nullptr;
        }
        // A new block comes with oldSize 0.
        if (newSize > oldSize && s._used - oldSize + newSize > s._memoryLimit && !s._collecting) return nullptr;
        void* moved = std::realloc(block, newSize);
        if (moved == nullptr) {
            // Lua takes a shrink as done: the block stays, as small as it asked.
            if (newSize > oldSize) return nullptr;
            moved = block;
        }
        s._used = s._used - oldSize + newSize;
        return moved;
    }

    // Every step instructions of any coroutine of the state.
    static void countHook(lua_State* L, lua_Debug*)
    {
        State& s = of(L);
        s._executed += static_cast<unsigned long>(lua_gethookcount(L));
        if (s._executed < s._instructionLimit) {
            // A coroutine that ran out in an earlier run still counts one by one.
            if (lua_gethookcount(L) != s._hookStep) lua_sethook(L, countHook, LUA_MASKCOUNT, s._hookStep);
            return;
        }
        lua_sethook(L, countHook, LUA_MASKCOUNT, 1);
        luaL_error(L, "instruction limit reached");
    }

    static int checkTag(lua_State* L, int index)
    {
        const lua_Number tag = luaL_checknumber(L, index);
        if (!(tag >= 1 && tag <= MaxTag) || tag != std::floor(tag)) luaL_argerror(L, index, "not a FIX tag");
        return static_cast<int>(tag);
    }

    static MessageAccess& message(lua_State* L)
    {
        luaL_checkudata(L, 1, MessageMeta);
        MessageAccess* m = of(L)._message;
        if (m == nullptr) luaL_error(L, "no message outside a run");
        return *m;
    }

    static int get(lua_State* L)
    {
        MessageAccess& m = message(L);
        const int tag = checkTag(L, 2);
        State& s = of(L);
        int found = -1;
        try {
            found = m.get(tag, s._scratch) ? 1 : 0;
        } catch (...) {
        }
        if (found < 0) return luaL_error(L, "cannot read tag %d", tag);
        if (found == 0)
            lua_pushnil(L);
        else
            lua_pushlstring(L, s._scratch.data(), s._scratch.size());
        return 1;
    }

    static int set(lua_State* L)
    {
        MessageAccess& m = message(L);
        const int tag = checkTag(L, 2);
        size_t length = 0;
        const char* text = luaL_checklstring(L, 3, &length);
        const bool add = of(L)._enrich;
        int done = -1;
        try {
            done = m.set(tag, text, length, add) ? 1 : 0;
        } catch (...) {
        }
        if (done < 0) return luaL_error(L, "cannot write tag %d", tag);
        lua_pushboolean(L, done);
        return 1;
    }

    static int erase(lua_State* L)
    {
        MessageAccess& m = message(L);
        const int tag = checkTag(L, 2);
        int done = -1;
        try {
            done = m.erase(tag) ? 1 : 0;
        } catch (...) {
        }
        if (done < 0) return luaL_error(L, "cannot erase tag %d", tag);
        lua_pushboolean(L, done);
        return 1;
    }

    // Protected: the libraries, the message object kept in the registry.
    static int setup(lua_State* L)
    {
        const luaL_Reg libraries[] = {
            {"", luaopen_base}, {LUA_TABLIBNAME, luaopen_table}, {LUA_STRLIBNAME, luaopen_string}, {LUA_MATHLIBNAME, luaopen_math}};
        for (const luaL_Reg& library : libraries) {
            lua_pushcfunction(L, library.func);
            lua_pushstring(L, library.name);
            lua_call(L, 1, 0);
        }
        for (const char* name : Removed) {
            lua_pushnil(L);
            lua_setglobal(L, name);
        }
        luaL_newmetatable(L, MessageMeta);
        const luaL_Reg methods[] = {{"get", get}, {"set", set}, {"erase", erase}, {nullptr, nullptr}};
        lua_newtable(L);
        luaL_register(L, nullptr, methods);
        lua_setfield(L, -2, "__index");
        lua_pushliteral(L, "locked");
        lua_setfield(L, -2, "__metatable");
        lua_pop(L, 1);
        lua_newuserdata(L, 1);
        luaL_getmetatable(L, MessageMeta);
        lua_setmetatable(L, -2);
        of(L)._messageRef = luaL_ref(L, LUA_REGISTRYINDEX);
        return 0;
    }

    // Protected: the chunk's modify, read past any metatable of the globals.
    static int findModify(lua_State* L)
    {
        lua_pushliteral(L, "modify");
        lua_rawget(L, LUA_GLOBALSINDEX);
        if (!lua_isfunction(L, -1)) return luaL_error(L, "the rule defines no function modify");
        of(L)._modifyRef = luaL_ref(L, LUA_REGISTRYINDEX);
        return 0;
    }
};

State::State(const std::string& name, const std::string& code, unsigned long instructionLimit, std::size_t memoryLimit)
    : _name(name),
      _instructionLimit(std::max(instructionLimit, 1UL)),
      _memoryLimit(memoryLimit),
      _hookStep(static_cast<int>(std::min<unsigned long>(_instructionLimit, MaxHookStep)))
{
    _lua = lua_newstate(&StateInternals::allocate, this);
    if (_lua == nullptr) {
        _compileError = "cannot create a Lua state";
        return;
    }
    // A precompiled chunk would bypass the checks of the compiler.
    if (!code.empty() && code[0] == LUA_SIGNATURE[0]) {
        fail("precompiled chunks are not taken");
        return;
    }
    const std::string chunkName = "=" + name;
    bool compiled = lua_cpcall(_lua, &StateInternals::setup, nullptr) == 0;
    if (compiled) {
        arm();
        compiled = luaL_loadbuffer(_lua, code.data(), code.size(), chunkName.c_str()) == 0
                   && lua_pcall(_lua, 0, 0, 0) == 0
                   && lua_cpcall(_lua, &StateInternals::findModify, nullptr) == 0;
    }
    if (!compiled) {
        fail(errorText(_lua));
        return;
    }
    lua_settop(_lua, 0);
    _valid.store(true, std::memory_order_release);
}

State::~State() { closeLocked(); }

void State::fail(const std::string& reason)
{
    _compileError = reason;
    closeLocked();
}

void State::arm() noexcept
{
    _executed = 0;
    lua_sethook(_lua, &StateInternals::countHook, LUA_MASKCOUNT, _hookStep);
}

State::Result State::run(MessageAccess& message, bool enrich, std::string& error)
{
    std::lock_guard<std::mutex> guard(_lock);
    if (_lua == nullptr) return Unavailable;
    _message = &message;
    _enrich = enrich;
    arm();
    // Two pushes on an emptied stack need no room: nothing here can raise
    // a Lua error outside the protected call.
    lua_rawgeti(_lua, LUA_REGISTRYINDEX, _modifyRef);
    lua_rawgeti(_lua, LUA_REGISTRYINDEX, _messageRef);
    const int status = lua_pcall(_lua, 1, 1, 0);
    _message = nullptr;
    Result result = Failed;
    if (status == 0 && lua_isboolean(_lua, -1))
        result = lua_toboolean(_lua, -1) ? Passed : Refused;
    else if (status == 0)
        error = std::string("modify answered a ") + lua_typename(_lua, lua_type(_lua, -1)) + " value, not a boolean";
    else
        error = errorText(_lua);
    lua_settop(_lua, 0);
    if (result == Failed) {
        // What a run that ran out left behind would make the next one run
        // out too. The collection may allocate a little (smaller tables)
        // while memory is full: a refusal there could not be caught.
        _collecting = true;
        lua_gc(_lua, LUA_GCCOLLECT, 0);
        _collecting = false;
    }
    return result;
}

void State::close()
{
    std::lock_guard<std::mutex> guard(_lock);
    closeLocked();
}

void State::closeLocked() noexcept
{
    _valid.store(false, std::memory_order_release);
    if (_lua == nullptr) return;
    lua_close(_lua);
    _lua = nullptr;
}

} // namespace kre::lua::codeMgr
