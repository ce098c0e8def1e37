#include <ZV/fr/ump/FixRtrUMPLineBase.h>

#include <ZV/fixMessage/fixBinMessage/Message.h>
#include <ZV/utility/core/BaseException.h>
#include <fixrtr/lua/CodeMgr.h>
#include <fixrtr/test-support/StubLine.h>
#include <toolkit/QVLog.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace kre::router::vumo;

class TestLine : public test::StubLine<FixRtrUMPLineBase> {
public:
    TestLine(const RWCString& topic, const RWCString& rule, bool enrich = false, LogModeMgr* logModeMgr = nullptr)
        : StubLine(topic, logModeMgr, srcRuleName(topic), rule, enrich)
    {
    }
    bool option(const RWCString&, RWCString&) const override { return false; }

    using FixRtrUMPLineBase::applyLuaFixModify;
    LogModeMgr* logModeMgr() const { return _logModeMgr; }
};

std::string printed(const FixRtrUMPLineBase& line)
{
    QVFastStdOStream os;
    line.printLuaFixModify(os);
    return os.asString();
}

const char* const Refuse = "function modify(msg) msg:set(55, 'seen') return false end";

TEST(FixRtrUMPLineBase, NamesTheRulesOfATopicsLines)
{
    EXPECT_EQ(FixRtrUMPLineBase::srcRuleName("US.EQ.OM.1"), "US.EQ.OM.1-src-mod");
    EXPECT_EQ(FixRtrUMPLineBase::rcvRuleName("US.EQ.OM.1"), "US.EQ.OM.1-rcv-mod");
}

TEST(FixRtrUMPLineBase, WithoutARuleIsSwitchedOffAndLetsEveryMessagePass)
{
    kre::app::core::LogModeMgr logModes;
    TestLine line("T.empty", "", false, &logModes);
    EXPECT_EQ(line.logModeMgr(), &logModes);
    EXPECT_EQ(line.name(), "T.empty");
    EXPECT_EQ(line.luaFixModifyName(), "T.empty-src-mod");
    EXPECT_FALSE(line.isLuaFixModifyValid());
    EXPECT_EQ(printed(line), "topic: T.empty\nT.empty-src-mod: disabled\n\n\n");
    EXPECT_TRUE(line.enabled());

    // Switched on without a state: still nothing to run.
    line.enableLuaFixModify(true);
    EXPECT_EQ(printed(line), "topic: T.empty\nT.empty-src-mod: enabled\n\n\n");
    ZVFixMessage text;
    kre::fix::bin::Message binary;
    EXPECT_TRUE(line.applyLuaFixModify(text));
    EXPECT_TRUE(line.applyLuaFixModify(binary));
    EXPECT_TRUE(line.testLuaFixModifyApply(text));
}

TEST(FixRtrUMPLineBase, ARefusedRuleBuildsNoLine)
{
    QVScopedLogCapture capture;
    try {
        TestLine line("T.bad", "function modify(msg)");
        FAIL() << "built";
    } catch (const kre::utility::BaseException& e) {
        EXPECT_STREQ(e.what(), "Failed to set modification rule!");
    }
    EXPECT_EQ(kre::lua::codeMgr::CodeMgr::instance().freeState("T.bad-src-mod"), kre::lua::codeMgr::STATE_NOT_FOUND);
}

TEST(FixRtrUMPLineBase, AppliesItsRuleToTextAndBinaryMessagesWhileSwitchedOn)
{
    TestLine line("T.rule", Refuse);
    EXPECT_TRUE(line.isLuaFixModifyValid());
    EXPECT_EQ(printed(line), std::string("topic: T.rule\nT.rule-src-mod: enabled\n") + Refuse + "\n\n");

    ZVFixMessage text;
    text.setField(55, "IBM");
    kre::fix::bin::Message binary;
    binary.setPair(55, "IBM");
    EXPECT_FALSE(line.applyLuaFixModify(text));
    EXPECT_FALSE(line.applyLuaFixModify(binary));
    std::string value;
    EXPECT_TRUE(text.getField(55, value));
    EXPECT_EQ(value, "seen");
    EXPECT_TRUE(binary.getPair(55, value));
    EXPECT_EQ(value, "seen");

    line.enableLuaFixModify(false);
    ZVFixMessage untouched;
    untouched.setField(55, "IBM");
    EXPECT_TRUE(line.applyLuaFixModify(untouched));
    EXPECT_TRUE(untouched.getField(55, value));
    EXPECT_EQ(value, "IBM");

    // An administrator's test runs the rule all the same.
    EXPECT_FALSE(line.testLuaFixModifyApply(untouched));
    EXPECT_TRUE(untouched.getField(55, value));
    EXPECT_EQ(value, "seen");
    EXPECT_TRUE(line.removeFixModify());
}

TEST(FixRtrUMPLineBase, RemovingTheRuleSwitchesItOffAndFreesItsState)
{
    TestLine line("T.remove", Refuse);
    EXPECT_TRUE(line.removeFixModify());
    EXPECT_FALSE(line.isLuaFixModifyValid());
    EXPECT_EQ(printed(line), std::string("topic: T.remove\nT.remove-src-mod: disabled\n") + Refuse + "\n\n");

    // Back on, the freed state runs nothing.
    line.enableLuaFixModify(true);
    ZVFixMessage msg;
    EXPECT_TRUE(line.applyLuaFixModify(msg));
    EXPECT_TRUE(line.testLuaFixModifyApply(msg));

    // The engine no longer knows the name: switched off all the same, and false.
    EXPECT_FALSE(line.removeFixModify());
    EXPECT_EQ(printed(line), std::string("topic: T.remove\nT.remove-src-mod: disabled\n") + Refuse + "\n\n");

    TestLine empty("T.remove.empty", "");
    empty.enableLuaFixModify(true);
    EXPECT_FALSE(empty.removeFixModify());
    EXPECT_EQ(printed(empty), "topic: T.remove.empty\nT.remove.empty-src-mod: disabled\n\n\n");
}

// An operator's replacement: compiled first, taken only whole, logged.
TEST(FixRtrUMPLineBase, ReplacesTheRuleOnlyWithAnOperatorAndARuleThatCompiles)
{
    const std::string passes = "function modify(msg) msg:set(55, 'new') return true end";
    const std::string head = "Lua rule T.replace-src-mod of topic T.replace ";
    struct Case {
        const char* what;
        bool enabled;         // the switch before and after
        std::string rule;
        const char* operatorName;
        const char* reason;   // empty: replaced
    };
    const Case cases[] = {
        {"replaced", true, passes, "alice", ""},
        {"replaced while switched off", false, passes, "alice", ""},
        {"no operator", true, passes, "", "no operator named"},
        {"a blank operator", true, passes, "  ", "no operator named"},
        {"an empty rule", true, "", "alice", "an empty rule replaces nothing; remove the rule instead"},
        {"does not compile", true, "function modify(msg)", "alice", "the new rule does not compile: "},
        {"defines no modify", true, "x = 1", "alice", "the new rule does not compile: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestLine line("T.replace", Refuse);
        line.enableLuaFixModify(c.enabled);
        QVScopedLogCapture capture;
        RWCString reason;
        const bool replaced = *c.reason == '\0';
        EXPECT_EQ(line.replaceLuaFixModify(c.rule, c.operatorName, reason), replaced);

        std::vector<std::string> errors, infos;
        for (const QVLogRecord& r : capture.records()) {
            if (r.priority == QVLog::Error) errors.push_back(r.text);
            if (r.priority == QVLog::Info) infos.push_back(r.text);
        }
        const std::string kept = replaced ? c.rule : Refuse;
        EXPECT_EQ(printed(line), "topic: T.replace\nT.replace-src-mod: " + std::string(c.enabled ? "enabled" : "disabled") +
                                     "\n" + kept + "\n\n");
        ZVFixMessage msg;
        msg.setField(55, "IBM");
        EXPECT_EQ(line.testLuaFixModifyApply(msg), replaced);
        std::string value;
        EXPECT_TRUE(msg.getField(55, value));
        EXPECT_EQ(value, replaced ? "new" : "seen");
        if (replaced) {
            EXPECT_TRUE(errors.empty());
            EXPECT_EQ(infos, std::vector<std::string>{head + "replaced by alice; old rule: " + Refuse +
                                                      "; new rule: " + passes});
            EXPECT_TRUE(reason.isNull());
        } else {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].rfind(head + "not replaced: " + c.reason, 0), 0u) << errors[0];
            EXPECT_EQ(reason.std().rfind(c.reason, 0), 0u) << reason;
            EXPECT_TRUE(infos.empty());
        }
        // The engine keeps the state the line runs, and nothing else.
        EXPECT_TRUE(line.removeFixModify());
        EXPECT_FALSE(line.removeFixModify());
    }
}

// A replacement comes from an administration thread while the line's thread
// runs the rule: each message meets one whole rule, the old or the new.
TEST(FixRtrUMPLineBaseConcurrency, ReplacesTheRuleWhileMessagesPass)
{
    const std::string first = "function modify(msg) msg:set(55, 'first') return true end";
    const std::string second = "function modify(msg) msg:set(55, 'second') return false end";
    TestLine line("T.replace.live", first);
    QVScopedLogCapture quiet;
    std::atomic<bool> done{false};
    std::thread admin([&] {
        RWCString reason;
        for (int i = 0; i < 200; ++i) line.replaceLuaFixModify(i % 2 == 0 ? second : first, "alice", reason);
        done = true;
    });
    int torn = 0;
    while (!done) {
        ZVFixMessage msg;
        msg.setField(55, "IBM");
        const bool passed = line.applyLuaFixModify(msg);
        std::string value;
        msg.getField(55, value);
        if (value != (passed ? "first" : "second")) ++torn;
        QVFastStdOStream os;
        line.printLuaFixModify(os);
    }
    admin.join();
    EXPECT_EQ(torn, 0);
    EXPECT_TRUE(line.removeFixModify());
}

TEST(FixRtrUMPLineBaseConcurrency, SwitchesTheRuleWhileMessagesPass)
{
    TestLine line("T.switch", "function modify(msg) return msg:get(55) ~= 'stop' end");
    std::atomic<bool> done{false};
    std::thread admin([&] {
        for (int i = 0; i < 1000; ++i) line.enableLuaFixModify(i % 2 == 0);
        done = true;
    });
    int refused = 0;
    while (!done) {
        ZVFixMessage msg;
        msg.setField(55, "stop");
        if (!line.applyLuaFixModify(msg)) ++refused;
    }
    admin.join();
    EXPECT_GE(refused, 0);
    EXPECT_TRUE(line.removeFixModify());
}

}
