// The line factory's commands, typed on the administration server's socket,
// on real publishing and receiving lines of in-process bus contexts. The
// lines live in a registry of the test's own (the process's registry stays
// as the other tests expect it).
#include <ZV/fr/ump/FixRtrUMPLineFactory.h>

#include <QVBase/QVManagedPointer.h>
#include <ZV/fr/ump/FixRtrUMPRcvLine.h>
#include <ZV/fr/ump/FixRtrUMPSrcLine.h>
#include <ZV/fr/ump/UMPConfigMgr.h>
#include <app/AdminClient.h>
#include <app/AdminMgrImpl.h>
#include <app/AdminServer.h>
#include <app/base/ProcAlert.h>
#include <fixrtr/UMPContext.h>
#include <lbm/lbm_test.h>
#include <toolkit/QVLog.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace kre::router::vumo;
using kre::app::core::AdminClient;
using kre::app::core::AdminMgrImpl;
using kre::app::core::AdminServer;

const char* const SrcRule = "function modify(msg) return false end";
const char* const RcvRule =
    "function modify(msg) if msg:get(55) == 'BAD' then return false end msg:set(55, msg:get(55) .. '.N') return true end";

class LineFactoryAdmin : public ::testing::Test {
protected:
    LineFactoryAdmin()
    {
        _ctx.execute([&] {
            _a = source("T.fac.a", "");
            _b = source("T.fac.b", SrcRule);
            _c = source("T.fac.c", "");
            _idle = source("T.fac.idle", "");
            _plain = std::make_unique<FixRtrUMPRcvLine>("T.fac.r", UMPLBMOptions(), boost::none, &_ctx, nullptr,
                                                        RcvRule, false);
            _wildcard = std::make_unique<FixRtrUMPRcvLine>("R.fac.*", UMPLBMOptions(), UMPLBMOptions(), &_ctx,
                                                           nullptr, "", false);
            _unresolved = std::make_unique<FixRtrUMPRcvLine>("Q.fac.*", UMPLBMOptions(), UMPLBMOptions(), &_ctx,
                                                             nullptr, "", false);
            for (FixRtrUMPSrcLine* line : {_a.get(), _b.get(), _c.get()}) EXPECT_TRUE(line->startSource());
            for (FixRtrUMPRcvLine* line : {_plain.get(), _wildcard.get(), _unresolved.get()})
                EXPECT_TRUE(line->startReceiver());
            _resolved = source("R.fac.x", "");
            EXPECT_TRUE(_resolved->startSource());
        });
        for (FixRtrUMPSrcLine* line : {_a.get(), _b.get(), _c.get(), _idle.get()}) EXPECT_TRUE(_registry.addSource(line));
        for (FixRtrUMPRcvLine* line : {_plain.get(), _wildcard.get(), _unresolved.get()})
            EXPECT_TRUE(_registry.addReceiver(line));
        // Marks of 1000 and 4000 in flight.
        inFlight(*_a, 1000);
        inFlight(*_b, 4000);
        _factory.registerAdminCommands(_mgr);
        EXPECT_TRUE(_server.start());
        EXPECT_TRUE(_client.connect("127.0.0.1", _server.port()));
    }
    ~LineFactoryAdmin() override
    {
        _client.close();
        _server.stop();
        _ctx.execute([&] {
            for (auto* line : {_a.get(), _b.get(), _c.get(), _resolved.get()}) line->stopSource(false);
            for (auto* line : {_plain.get(), _wildcard.get(), _unresolved.get()}) line->stopReceiver(false);
            _a.reset();
            _b.reset();
            _c.reset();
            _idle.reset();
            _resolved.reset();
            _plain.reset();
            _wildcard.reset();
            _unresolved.reset();
        });
        FixRtrUMPSrcLine::set_inflight_threshold(5000);
        FixRtrUMPRcvLine::liveStreamOnly(false);
        kre::app::proc::Manager::instance().reset();
    }

    // No flight size: a started one would stay the floor of the threshold
    // for the rest of the process.
    std::unique_ptr<FixRtrUMPSrcLine> source(const char* topic, const char* rule)
    {
        return std::make_unique<FixRtrUMPSrcLine>(topic, UMPLBMOptions(), "", &_ctx, nullptr, rule, false);
    }
    // Over the flight size, one send with `count` in flight.
    static void inFlight(FixRtrUMPSrcLine& line, int count)
    {
        lbm_src_event_flight_size_notification_t notice{};
        notice.type = LBM_SRC_EVENT_FLIGHT_SIZE_NOTIFICATION_TYPE_UME;
        notice.state = LBM_SRC_EVENT_FLIGHT_SIZE_NOTIFICATION_STATE_OVER;
        ASSERT_EQ(lbm_test_src_event(line.getLbmSrc(), LBM_SRC_EVENT_FLIGHT_SIZE_NOTIFICATION, &notice), 0);
        ASSERT_EQ(lbm_test_set_inflight(line.getLbmSrc(), count), 0);
        EXPECT_TRUE(line.send("x", 1));
    }
    std::string ask(const std::string& line)
    {
        std::string reply;
        if (!_client.command(line, reply)) return "<no reply: " + _client.error() + ">";
        return reply;
    }

    QVScopedLogCapture _log;
    std::unique_ptr<UMPConfigMgr> _registryHolder = std::make_unique<UMPConfigMgr>();
    UMPConfigMgr& _registry = *_registryHolder;
    UMPContext _ctx{"fac", "east", "", {}};
    std::unique_ptr<FixRtrUMPSrcLine> _a, _b, _c, _idle, _resolved;
    std::unique_ptr<FixRtrUMPRcvLine> _plain, _wildcard, _unresolved;
    QVManagedPointer<AdminMgrImpl, QVDefaultRefCountingTraits> _mgr{new AdminMgrImpl, QVExplicitInit()};
    AdminServer _server{_mgr};
    FixRtrUMPLineFactory _factory{_registry};
    AdminClient _client;
};

TEST_F(LineFactoryAdmin, AnswersEveryCommandOnTheLinesOfItsTopics)
{
    struct Case {
        std::string line;
        std::string answer;
        bool prefix = false;  // the answer begins with `answer`
    };
    const std::string srcRulePrint = "topic: T.fac.b\nT.fac.b-src-mod: enabled\n" + std::string(SrcRule) + "\n";
    const std::string passes = "function modify(msg) msg:set(35, 'G') return true end";
    const std::string me = kre::app::core::AdminMgr::processUser();
    // In order: each command sees what the ones before it did.
    const Case cases[] = {
        // Flight size.
        {"ump_flight_threshold", "flight_size_block_count: 5000"},
        {"ump_flight_threshold 6000", "flight_size_block_count set to: 6000"},
        {"ump_flight_threshold", "flight_size_block_count: 6000"},
        {"ump_flight_threshold -5", "ump_flight_threshold: the count is an unsigned decimal number, not '-5'"},
        {"ump_flight_threshold 5000 1", "usage: ump_flight_threshold [<count>]"},
        {"ump_flight_threshold 5000", "flight_size_block_count set to: 5000"},
        {"ump_flight_hm T.fac.a", "high-water mark of T.fac.a: 1000 messages in flight, at or above its flight size: yes"},
        {"ump_flight_hm T.fac.c", "high-water mark of T.fac.c: 0 messages in flight, at or above its flight size: yes"},
        {"ump_flight_hm T.none", "ump_flight_hm: no publishing line for topic T.none"},
        {"ump_flight_hm", "usage: ump_flight_hm <topic>"},
        {"ump_flight_above 50", "topics at or above 50% of the flight block threshold 5000:\n  T.fac.b 4000"},
        {"ump_flight_above 20", "topics at or above 20% of the flight block threshold 5000:\n  T.fac.a 1000\n"
                                "  T.fac.b 4000"},
        {"ump_flight_above 81", "no topic is at or above 81% of the flight block threshold 5000"},
        {"ump_flight_above 4294967296",
         "ump_flight_above: the percent is an unsigned decimal number of 32 bits, not '4294967296'"},
        {"ump_flight_above x", "ump_flight_above: the percent is an unsigned decimal number of 32 bits, not 'x'"},
        // Reports.
        {"ump_stats src T.fac.a", "Source  ", true},
        {"ump_stats src T.fac.idle", "Source for T.fac.idle not initialized"},
        {"ump_stats rcv T.none", "ump_stats: no receiving line for topic T.none"},
        {"ump_stats any T.fac.a", "ump_stats: the line kind is src or rcv, not 'any'"},
        {"ump_stats src", "usage: ump_stats <src|rcv> <topic>"},
        {"ump_dump src T.fac.a", "Source for topic T.fac.a options dump:\n", true},
        {"ump_dump rcv T.none", "ump_dump: no receiving line for topic T.none"},
        {"ump_option src T.fac.a ume_flight_size", "ume_flight_size of T.fac.a: 1000,"},
        {"ump_option src T.fac.a no_such_option", "T.fac.a has no live option no_such_option"},
        {"ump_option src T.fac.idle ume_flight_size", "T.fac.idle has no live option ume_flight_size"},
        {"ump_option rcv T.none ume_flight_size", "ump_option: no receiving line for topic T.none"},
        // The receiving lines' switch and topics.
        {"ump_live_only", "join live stream only: off"},
        {"ump_live_only on", "join live stream only: on"},
        {"ump_live_only", "join live stream only: on"},
        {"ump_live_only off", "join live stream only: off"},
        {"ump_live_only yes", "ump_live_only: the switch is on or off, not 'yes'"},
        {"ump_topics T.fac.r", "topics of T.fac.r:\n  T.fac.r"},
        {"ump_topics R.fac.*", "topics of R.fac.*:\n  R.fac.x"},
        {"ump_topics Q.fac.*", "no topic is received on Q.fac.*"},
        {"ump_topics T.fac.a", "ump_topics: no receiving line for topic T.fac.a"},
        // Rules of both kinds of line.
        {"ump_rule_print src T.fac.b", srcRulePrint},
        {"ump_rule_print rcv T.fac.r",
         "topic: T.fac.r\nT.fac.r-rcv-mod: enabled\n" + std::string(RcvRule) + "\n"},
        {"ump_rule_print rcv T.fac.b", "ump_rule_print: no receiving line for topic T.fac.b"},
        {"ump_rule_test rcv T.fac.r 35=D|55=IBM", "passes: 35=D;55=IBM.N;"},
        {"ump_rule_test rcv T.fac.r 35=D|55=BAD", "stopped: 35=D;55=BAD;"},
        {"ump_rule_test src T.fac.b 35=D", "stopped: 35=D;"},
        {"ump_rule_test src T.fac.a 35=D", "passes: 35=D;"},
        {"ump_rule_test rcv T.fac.r IBM", "ump_rule_test: not a FIX text: 'IBM'"},
        {"ump_rule_switch rcv T.fac.r off", "Lua rule T.fac.r-rcv-mod of T.fac.r: disabled"},
        {"ump_rule_print rcv T.fac.r",
         "topic: T.fac.r\nT.fac.r-rcv-mod: disabled\n" + std::string(RcvRule) + "\n"},
        // A test runs the rule switched off too.
        {"ump_rule_test rcv T.fac.r 55=IBM", "passes: 55=IBM.N;"},
        {"ump_rule_switch rcv T.fac.r on", "Lua rule T.fac.r-rcv-mod of T.fac.r: enabled"},
        {"ump_rule_switch rcv T.fac.r maybe", "ump_rule_switch: the switch is on or off, not 'maybe'"},
        // The operator is the user behind the loopback connection.
        {"ump_rule_replace src T.fac.b " + me + "x \"" + passes + "\"",
         "Lua rule T.fac.b-src-mod of T.fac.b not replaced: operator " + me + "x is not " + me +
             ", who sent the command"},
        {"ump_rule_replace src T.fac.b " + me + " \"" + passes + "\"",
         "Lua rule T.fac.b-src-mod of T.fac.b replaced by " + me},
        {"ump_rule_print src T.fac.b", "topic: T.fac.b\nT.fac.b-src-mod: enabled\n" + passes + "\n"},
        {"ump_rule_test src T.fac.b 35=D", "passes: 35=G;"},
        {"ump_rule_replace src T.fac.b \"\" " + std::string(SrcRule),
         "Lua rule T.fac.b-src-mod of T.fac.b not replaced: no operator named"},
        // Unquoted words make one rule; this one does not compile.
        {"ump_rule_replace src T.fac.b " + me + " function modify(msg)",
         "Lua rule T.fac.b-src-mod of T.fac.b not replaced: the new rule does not compile: ", true},
        {"ump_rule_test src T.fac.b 35=D", "passes: 35=G;"},
        {"ump_rule_replace src T.fac.b bob", "usage: ump_rule_replace <src|rcv> <topic> <operator> <rule>..."},
        {"ump_rule_replace rcv T.none bob x", "ump_rule_replace: no receiving line for topic T.none"},
        {"ump_rule_remove rcv T.fac.r", "Lua rule T.fac.r-rcv-mod of T.fac.r removed"},
        {"ump_rule_remove rcv T.fac.r",
         "Lua rule T.fac.r-rcv-mod of T.fac.r switched off; the rule engine held no state of it"},
        {"ump_rule_print rcv T.fac.r",
         "topic: T.fac.r\nT.fac.r-rcv-mod: disabled\n" + std::string(RcvRule) + "\n"},
        {"ump_rule_remove src T.fac.b", "Lua rule T.fac.b-src-mod of T.fac.b removed"},
        {"ump_rule_remove src T.none", "ump_rule_remove: no publishing line for topic T.none"},
        {"help ump_rule_test", "ump_rule_test <src|rcv> <topic> <fields>\n"
                               "Runs a line's modification rule on a message of tag=value fields separated by |"},
    };
    for (const Case& c : cases) {
        const std::string reply = ask(c.line);
        if (c.prefix)
            EXPECT_EQ(reply.substr(0, c.answer.size()), c.answer) << c.line << "\n" << reply;
        else
            EXPECT_EQ(reply, c.answer) << c.line;
    }
}

}
