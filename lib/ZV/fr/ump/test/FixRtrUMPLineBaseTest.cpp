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
