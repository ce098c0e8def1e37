#include <fixrtr/lua/CodeMgr.h>
#include <fixrtr/lua/FixModify.h>

#include <ZV/fixMessage/fixBinMessage/Message.h>
#include <fix/ZVFixMessage.h>
#include <toolkit/QVLog.h>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using kre::lua::codeMgr::CodeMgr;
using kre::lua::codeMgr::NO_ERROR;
using kre::lua::codeMgr::STATE_NOT_FOUND;
using kre::lua::fixModify::FixModify;

std::vector<std::string> errors(const QVScopedLogCapture& capture)
{
    std::vector<std::string> out;
    for (const QVLogRecord& r : capture.records())
        if (r.priority == QVLog::Error) out.push_back(r.text);
    return out;
}

ZVFixMessage textMessage(std::initializer_list<std::pair<int, std::string>> fields)
{
    ZVFixMessage msg;
    for (const auto& [tag, value] : fields) msg.setField(tag, value);
    return msg;
}

// A message of each kind with the same fields, read back alike.
struct Both {
    ZVFixMessage text;
    kre::fix::bin::Message binary;

    explicit Both(std::initializer_list<std::pair<int, std::string>> fields)
    {
        for (const auto& [tag, value] : fields) {
            text.setField(tag, value);
            binary.setPair(tag, value);
        }
    }
    static std::optional<std::string> read(const ZVFixMessage& m, int tag)
    {
        std::string v;
        return m.getField(tag, v) ? std::optional<std::string>(v) : std::nullopt;
    }
    static std::optional<std::string> read(const kre::fix::bin::Message& m, int tag)
    {
        std::string v;
        return m.getPair(tag, v) ? std::optional<std::string>(v) : std::nullopt;
    }
};

// Runs `bad` when tag 58 says "go", so that the same state then shows it
// still serves.
std::string whenGo(const std::string& bad)
{
    return "local block = string.rep(string.rep('x', 1024), 64)\nfunction modify(msg)\n if msg:get(58) == 'go' then\n" + bad + "\n end\n return true\nend\n";
}

// A script (a whole rule, or code run inside one) and the error it gives.
struct ScriptCase {
    const char* what;
    std::string script;
    const char* error;
};

// Exactly one Error record, of the rule's name and the Lua error.
void expectOneError(const QVScopedLogCapture& capture, const std::string& head, const char* error)
{
    const std::vector<std::string> logged = errors(capture);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].rfind(head, 0), 0u) << logged[0];
    EXPECT_NE(logged[0].find(error), std::string::npos) << logged[0];
}

TEST(FixModifySandbox, RefusesEscapesAndRunawaysCleanlyAndServesOnAfterwards)
{
    const std::vector<ScriptCase> cases = {
        {"os.execute", "os.execute('touch /tmp/fixmodify-escape')", "attempt to index global 'os' (a nil value)"},
        {"io.open", "io.open('/etc/passwd')", "attempt to index global 'io' (a nil value)"},
        {"require", "require('os')", "attempt to call global 'require' (a nil value)"},
        {"loadstring", "loadstring('return 1')()", "attempt to call global 'loadstring' (a nil value)"},
        {"endless loop", "while true do end", "instruction limit reached"},
        {"loop caught by pcall", "while true do pcall(function() while true do end end) end",
         "instruction limit reached"},
        {"loops in coroutines", "while true do pcall(coroutine.wrap(function() while true do end end)) end",
         "instruction limit reached"},
        {"endless recursion", "local function f() return 1 + f() end f()", "stack overflow"},
        {"endless allocation", "local t = {} while true do t[#t + 1] = #t .. block end",
         "not enough memory"},
        {"allocation caught by pcall",
         "local t = {} while true do pcall(function() t[#t + 1] = #t .. block end) end",
         ""},  // the limit reached outside the pcall, whichever
        {"error", "error('bad rule')", "bad rule"},
    };
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.what);
        FixModify rule("T.sandbox-src-mod");
        ASSERT_TRUE(rule.setRule(whenGo(c.script), false));
        QVScopedLogCapture capture;
        ZVFixMessage go = textMessage({{58, "go"}});
        EXPECT_FALSE(rule._apply(go));
        expectOneError(capture, "Lua rule [T.sandbox-src-mod] failed: ", c.error);

        ZVFixMessage other = textMessage({{58, "stay"}});
        EXPECT_TRUE(rule._apply(other));
        kre::fix::bin::Message binaryGo;
        binaryGo.setPair(58, "go");
        EXPECT_FALSE(rule._apply(binaryGo));
    }
}

TEST(FixModifySandbox, OffersOnlyTheBaseStringTableAndMathLibraries)
{
    FixModify rule("T.globals-src-mod");
    ASSERT_TRUE(rule.setRule(R"(
local gone = {'os', 'io', 'package', 'debug', 'dofile', 'loadfile', 'load', 'loadstring', 'require',
              'module', 'getfenv', 'setfenv', 'newproxy'}
local there = {'string', 'table', 'math', 'pcall', 'pairs', 'tostring', 'coroutine'}
function modify(msg)
  for _, n in ipairs(gone) do if rawget(_G, n) ~= nil then error(n .. ' is there') end end
  for _, n in ipairs(there) do if rawget(_G, n) == nil then error(n .. ' is missing') end end
  return getmetatable(msg) == 'locked'
end)",
                             false));
    QVScopedLogCapture capture;
    ZVFixMessage msg;
    EXPECT_TRUE(rule._apply(msg));
    EXPECT_TRUE(errors(capture).empty()) << errors(capture)[0];
}

TEST(FixModifySandbox, LetsARunHoldTwelveOfItsSixteenMebibytes)
{
    FixModify rule("T.memory-src-mod");
    ASSERT_TRUE(rule.setRule(R"(
local block = string.rep(string.rep('y', 1024), 64)
function modify(msg)
  local t = {}
  for i = 1, 192 do t[i] = i .. block end
  return true
end)",
                             false));
    QVScopedLogCapture capture;
    ZVFixMessage msg;
    EXPECT_TRUE(rule._apply(msg));
    EXPECT_TRUE(rule._apply(msg));
    EXPECT_TRUE(errors(capture).empty());
}

TEST(FixModify, ARuleThatDoesNotCompileIsRefusedWithItsReason)
{
    const std::vector<ScriptCase> cases = {
        {"syntax", "function modify(msg) return true", "T.bad-src-mod:1: 'end' expected"},
        {"no modify", "x = 1", "the rule defines no function modify"},
        {"modify not a function", "modify = 5", "the rule defines no function modify"},
        {"error in the chunk", "error('at load')", "at load"},
        {"loop in the chunk", "while true do end function modify() return true end", "instruction limit reached"},
        {"precompiled", std::string("\x1bLua\x51") + "junk", "precompiled chunks are not taken"},
    };
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.what);
        FixModify rule("T.bad-src-mod");
        QVScopedLogCapture capture;
        EXPECT_FALSE(rule.setRule(c.script, false));
        expectOneError(capture, "Lua rule [T.bad-src-mod] does not compile: ", c.error);
        EXPECT_FALSE(rule.modifyState());
        EXPECT_EQ(rule.rule(), "");
        ZVFixMessage msg;
        EXPECT_TRUE(rule._apply(msg));
        EXPECT_EQ(CodeMgr::instance().freeState("T.bad-src-mod"), STATE_NOT_FOUND);
    }
}

struct AccessCase {
    const char* what;
    const char* body;  // of modify(msg)
    bool enrich;
    bool passes;
    std::vector<std::pair<int, std::optional<std::string>>> after;
    const char* error;  // nullptr: nothing logged
};

TEST(FixModify, GetsSetsAndErasesTagsOfTextAndBinaryMessages)
{
    const std::optional<std::string> none;
    const std::vector<AccessCase> cases = {
        {"get", "return msg:get(55) == 'IBM' and msg:get(54) == '1'", false, true, {{55, "IBM"}}, nullptr},
        {"get absent", "return msg:get(58) == nil", false, true, {{58, none}}, nullptr},
        {"set", "return msg:set(55, 'MSFT')", false, true, {{55, "MSFT"}, {54, "1"}}, nullptr},
        {"set a number", "return msg:set(38, 100)", true, true, {{38, "100"}}, nullptr},
        {"set absent", "return msg:set(58, 'x') == false", false, true, {{58, none}}, nullptr},
        {"set absent, enriched", "return msg:set(58, 'x')", true, true, {{58, "x"}, {55, "IBM"}}, nullptr},
        {"set empty erases", "return msg:set(54, '')", false, true, {{54, none}}, nullptr},
        {"erase", "return msg:erase(54)", false, true, {{54, none}, {55, "IBM"}}, nullptr},
        {"erase absent", "return msg:erase(58) == false", false, true, {{58, none}}, nullptr},
        {"refuse", "msg:set(55, 'X') return false", false, false, {{55, "X"}}, nullptr},
        {"answer a number", "return 1", false, false, {}, "modify answered a number value, not a boolean"},
        {"answer nothing", "", false, false, {}, "modify answered a nil value, not a boolean"},
        {"tag 0", "return msg:get(0)", false, false, {}, "bad argument #1 to 'get' (not a FIX tag)"},
        {"tag not whole", "return msg:erase(1.5)", false, false, {}, "bad argument #1 to 'erase' (not a FIX tag)"},
        {"tag too large", "return msg:set(16777216, 'x')", true, false, {}, "(not a FIX tag)"},
        {"tag not a number", "return msg:get('abc')", false, false, {}, "number expected, got string"},
        {"value not a text", "return msg:set(55, true)", false, false, {{55, "IBM"}}, "string expected, got boolean"},
        {"method without its object", "return msg.get(55)", false, false, {}, "kre.fixModify.message expected"},
    };
    for (const AccessCase& c : cases) {
        SCOPED_TRACE(c.what);
        FixModify rule("T.access-src-mod");
        ASSERT_TRUE(rule.setRule(std::string("function modify(msg) ") + c.body + " end", c.enrich));
        Both msgs({{55, "IBM"}, {54, "1"}});
        QVScopedLogCapture capture;
        EXPECT_EQ(rule._apply(msgs.text), c.passes);
        EXPECT_EQ(rule._apply(msgs.binary), c.passes);
        for (const auto& [tag, value] : c.after) {
            EXPECT_EQ(Both::read(msgs.text, tag), value) << "text, tag " << tag;
            EXPECT_EQ(Both::read(msgs.binary, tag), value) << "binary, tag " << tag;
        }
        const std::vector<std::string> logged = errors(capture);
        if (c.error == nullptr) {
            EXPECT_TRUE(logged.empty()) << logged[0];
        } else {
            ASSERT_EQ(logged.size(), 2u);
            EXPECT_NE(logged[0].find(c.error), std::string::npos) << logged[0];
            EXPECT_EQ(logged[0], logged[1]);
        }
    }
}

TEST(FixModify, ReadsBinaryValuesAsTheirText)
{
    FixModify rule("T.int-src-mod");
    ASSERT_TRUE(rule.setRule("function modify(msg) return msg:get(12600) == '1234567890123' end", false));
    kre::fix::bin::Message msg;
    msg.setPair(12600, 1234567890123UL);
    EXPECT_TRUE(rule._apply(msg));
}

TEST(FixModify, KeepsEachRulesGlobalsApart)
{
    FixModify first("T.first-src-mod");
    FixModify second("T.second-src-mod");
    ASSERT_TRUE(first.setRule("n = 0 function modify(msg) n = n + 1 return msg:set(9000, n) end", true));
    ASSERT_TRUE(second.setRule("function modify(msg) return n == nil end", false));
    ZVFixMessage msg;
    EXPECT_TRUE(first._apply(msg));
    EXPECT_TRUE(first._apply(msg));
    EXPECT_EQ(Both::read(msg, 9000), "2");
    EXPECT_TRUE(second._apply(msg));
}

TEST(FixModify, AnEmptyRuleLetsEveryMessagePass)
{
    FixModify rule("T.empty-src-mod");
    EXPECT_TRUE(rule.setRule("", true));
    EXPECT_FALSE(rule.modifyState());
    EXPECT_TRUE(rule.enriched());
    ZVFixMessage msg;
    EXPECT_TRUE(rule._apply(msg));
    EXPECT_EQ(CodeMgr::instance().freeState("T.empty-src-mod"), STATE_NOT_FOUND);
}

TEST(CodeMgr, FreesAStateByNameAndItsHoldersThenLetMessagesPass)
{
    FixModify rule("T.free-src-mod");
    ASSERT_TRUE(rule.setRule("function modify(msg) return false end", false));
    EXPECT_EQ(rule.rule(), "function modify(msg) return false end");
    ZVFixMessage msg;
    EXPECT_FALSE(rule._apply(msg));
    ASSERT_TRUE(rule.modifyState());
    EXPECT_TRUE(rule.modifyState()->isValid());
    EXPECT_EQ(rule.modifyState()->name(), "T.free-src-mod");

    EXPECT_EQ(CodeMgr::instance().freeState("T.free-src-mod"), NO_ERROR);
    EXPECT_FALSE(rule.modifyState()->isValid());
    EXPECT_TRUE(rule._apply(msg));
    EXPECT_EQ(CodeMgr::instance().freeState("T.free-src-mod"), STATE_NOT_FOUND);
}

TEST(CodeMgr, KeepsTheLatestStateOfANameAndLeavesTheOlderToItsHolder)
{
    FixModify older("T.same-src-mod");
    FixModify newer("T.same-src-mod");
    ASSERT_TRUE(older.setRule("function modify(msg) return false end", false));
    ASSERT_TRUE(newer.setRule("function modify(msg) return false end", false));
    EXPECT_EQ(CodeMgr::instance().freeState("T.same-src-mod"), NO_ERROR);
    ZVFixMessage msg;
    EXPECT_TRUE(newer._apply(msg));
    EXPECT_FALSE(older._apply(msg));
    EXPECT_EQ(CodeMgr::instance().freeState("T.same-src-mod"), STATE_NOT_FOUND);
}

TEST(FixModifyConcurrency, RunsFromManyThreadsWhileTheStateIsFreed)
{
    FixModify rule("T.threads-src-mod");
    ASSERT_TRUE(rule.setRule("n = 0 function modify(msg) n = n + 1 return msg:set(55, 'X') end", false));
    std::atomic<int> refused{0};
    std::atomic<bool> freed{false};
    std::vector<std::thread> senders;
    for (int t = 0; t < 4; ++t)
        senders.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                ZVFixMessage msg = textMessage({{55, "IBM"}});
                const bool wasFreed = freed.load();
                EXPECT_TRUE(rule._apply(msg));
                if (wasFreed) EXPECT_EQ(Both::read(msg, 55), "IBM");  // no state: untouched
                else if (Both::read(msg, 55) != "X" && Both::read(msg, 55) != "IBM") ++refused;
            }
        });
    std::this_thread::yield();
    EXPECT_EQ(CodeMgr::instance().freeState("T.threads-src-mod"), NO_ERROR);
    freed = true;
    for (std::thread& t : senders) t.join();
    EXPECT_EQ(refused.load(), 0);
    EXPECT_FALSE(rule.modifyState()->isValid());
}

}
