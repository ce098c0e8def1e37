#include "RecordingAdminMgr.h"

#include <kre/kreApp/core/LogModeMgr.h>

#include <algorithm>
#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <app/base/App.h>
#include <toolkit/QVLog.h>
#include <toolkit/QVXml.h>

#include <gtest/gtest.h>

using namespace kre::app::core;
using kre::utility::EnumBase;
using runtimetest::RecordingAdminMgr;

namespace {

const LogMode Debug(LogModeTraits::Debug);
const LogMode Incoming(LogModeTraits::LogIncoming);
const LogMode Outgoing(LogModeTraits::LogOutgoing);

// A component's own mode, appended to the enumeration once.
LogMode appendedMode(const std::string& name)
{
    return LogMode(EnumBase::extendEnumType(LogMode::enumType(), name));
}

// A mode whose identifier is beyond the bit table.
const LogMode& highMode()
{
    static const LogMode mode = [] {
        int n = 0;
        while (EnumBase::extendEnumType(LogMode::enumType(), "LogModeTestPad" + std::to_string(n++)) < 32) {
        }
        return appendedMode("HighTestMode");
    }();
    return mode;
}

std::string line(const std::string& name, const char* state)
{
    std::string s = "  " + name;
    s.resize(std::max<size_t>(s.size(), 32), ' ');
    return s + state + std::string(10 - std::string(state).size(), ' ') + "\n";
}

// The listing's lines in a fixed order (the manager lists in hash order).
std::vector<std::string> sortedLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l + "\n");
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::string listing(const LogModeMgr& mgr)
{
    std::ostringstream os;
    os << mgr;
    return os.str();
}

QVHDOMElementPtr parse(const std::string& xml)
{
    return QVHDOMDocument::parseString(xml)->getRootElement();
}

class LogModeCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        mgr->registerLogMode(Debug, false);
        mgr->registerLogMode(Incoming, true);
        mgr->registerLogMode(Outgoing, false);
        admin.reset(new RecordingAdminMgr);
        ASSERT_TRUE(mgr->initialize(QVHDOMElementPtr(), admin));
    }

    std::string run(const QVAdminCommandArgList& args)
    {
        return static_cast<const RecordingAdminMgr&>(*admin).run("log_mode", args);
    }
    std::vector<bool> states() const
    {
        return {mgr->getLogMode(Debug.value()), mgr->getLogMode(Incoming.value()), mgr->getLogMode(Outgoing.value())};
    }

    // Held by pointer: the manager's lock may throw from its destructor.
    LogModeMgr::Ptr mgr{new LogModeMgr, QVExplicitInit()};
    AdminMgrPtr admin;
};

} // namespace

TEST(LogModeMgrTest, EmptyManagerKnowsNothingAndRegistersNoCommand)
{
    LogModeMgr mgr;
    for (int id : {-1, 0, 1, 2, 31, 32, 1000}) EXPECT_FALSE(mgr.getLogMode(id)) << id;
    AdminMgrPtr admin(new RecordingAdminMgr, QVExplicitInit());
    EXPECT_TRUE(mgr.initialize(parse("<LogModes><Debug mode='on'/></LogModes>"), admin));
    EXPECT_FALSE(admin->hasAdminCommand("log_mode"));
    EXPECT_FALSE(mgr.getLogMode(Debug.value()));
    EXPECT_EQ(listing(mgr), "");
}

TEST(LogModeMgrTest, FirstRegistrationOfAnIdentifierOrANameWins)
{
    LogModeMgr mgr;
    mgr.registerLogMode(Debug, true);
    mgr.registerLogMode(Debug, false);
    EXPECT_TRUE(mgr.getLogMode(Debug.value()));

    // A second value under the name "Debug": nothing is registered for it.
    const LogMode twin = appendedMode("Debug");
    ASSERT_NE(twin.value(), Debug.value());
    mgr.registerLogMode(twin, true);
    EXPECT_FALSE(mgr.getLogMode(twin.value()));
    EXPECT_EQ(listing(mgr), line("Debug", "ON"));
}

TEST(LogModeMgrTest, ListingPadsNameAndStateAndKeepsLongNames)
{
    LogModeMgr mgr;
    mgr.registerLogMode(Debug, false);
    EXPECT_EQ(listing(mgr), "  Debug                         OFF       \n");

    const std::string longName = "AVeryLongComponentLogModeNameOf40Chars__";
    ASSERT_EQ(longName.size(), 40u);
    LogModeMgr other;
    other.registerLogMode(appendedMode(longName), true);
    EXPECT_EQ(listing(other), "  " + longName + "ON        \n");
}

TEST(LogModeMgrTest, ModesBeyondTheBitTableUseTheStateMap)
{
    const LogMode& high = highMode();
    ASSERT_GE(high.value(), 32);
    LogModeMgr mgr;
    mgr.registerLogMode(high, true);
    mgr.registerLogMode(Debug, false);
    EXPECT_TRUE(mgr.getLogMode(high.value()));
    EXPECT_FALSE(mgr.getLogMode(high.value() + 1));
    EXPECT_TRUE(mgr.setLogMode("HighTestMode", false));
    EXPECT_FALSE(mgr.getLogMode(high.value()));
    mgr.setAllLogModes(true);
    EXPECT_TRUE(mgr.getLogMode(high.value()));
    EXPECT_TRUE(mgr.getLogMode(Debug.value()));
    EXPECT_EQ(sortedLines(listing(mgr)), sortedLines(line("Debug", "ON") + line("HighTestMode", "ON")));
}

TEST(LogModeMgrTest, SetLogModeIsExactAndTellsWhetherTheModeExists)
{
    LogModeMgr mgr;
    mgr.registerLogMode(Debug, false);
    EXPECT_FALSE(mgr.setLogMode("debug", true));
    EXPECT_FALSE(mgr.getLogMode(Debug.value()));
    EXPECT_TRUE(mgr.setLogMode("Debug", true));
    EXPECT_TRUE(mgr.getLogMode(Debug.value()));
}

// The configuration's "mode" attribute: off in any letter case switches off;
// on, empty or missing switches on silently; anything else switches on with
// one Warning that names the value.
TEST(LogModeMgrTest, ConfigurationModeValues)
{
    struct Case {
        const char* attribute;  // null: no attribute
        bool on;
        bool warns;
    };
    const Case cases[] = {
        {"Off", false, false},  {"off", false, false}, {"OFF", false, false}, {"oFf", false, false},
        {"On", true, false},    {"on", true, false},   {"ON", true, false},   {"", true, false},
        {nullptr, true, false}, {"false", true, true}, {"maybe", true, true}, {"0", true, true},
    };
    for (const Case& c : cases) {
        const std::string label = c.attribute ? c.attribute : "(none)";
        LogModeMgr mgr;
        mgr.registerLogMode(Incoming, !c.on);
        const std::string attribute = c.attribute ? std::string(" mode='") + c.attribute + "'" : "";
        QVScopedLogCapture capture(QVLog::Warning);
        AdminMgrPtr admin(new RecordingAdminMgr, QVExplicitInit());
        EXPECT_TRUE(mgr.initialize(parse("<LogModes><LogIncoming" + attribute + "/></LogModes>"), admin));
        EXPECT_EQ(mgr.getLogMode(Incoming.value()), c.on) << label;
        std::vector<std::string> warnings;
        for (const QVLogRecord& r : capture.records())
            if (r.priority == QVLog::Warning) warnings.push_back(r.text);
        if (c.warns) {
            ASSERT_EQ(warnings.size(), 1u) << label;
            EXPECT_NE(warnings[0].find(std::string("{") + c.attribute + "}"), std::string::npos) << warnings[0];
            EXPECT_NE(warnings[0].find("{LogIncoming}"), std::string::npos) << warnings[0];
        } else {
            EXPECT_TRUE(warnings.empty()) << label;
        }
    }
}

TEST(LogModeMgrTest, ConfigurationReachesRegisteredModesInDocumentOrder)
{
    LogModeMgr mgr;
    mgr.registerLogMode(Debug, true);
    mgr.registerLogMode(Outgoing, false);
    AdminMgrPtr admin(new RecordingAdminMgr, QVExplicitInit());
    EXPECT_TRUE(mgr.initialize(parse("<LogModes><Debug mode='off'/><NotAMode mode='on'/>"
                                     "<LogOutgoing mode='off'/><LogOutgoing/></LogModes>"),
                               admin));
    EXPECT_FALSE(mgr.getLogMode(Debug.value()));
    EXPECT_TRUE(mgr.getLogMode(Outgoing.value())) << "the later element wins";
    EXPECT_EQ(sortedLines(listing(mgr)), sortedLines(line("Debug", "OFF") + line("LogOutgoing", "ON")));

    // Modes registered afterwards keep their defaults.
    mgr.registerLogMode(Incoming, false);
    EXPECT_FALSE(mgr.getLogMode(Incoming.value()));
}

TEST(LogModeMgrTest, WithoutAnAdministrationManagerOnlyTheConfigurationApplies)
{
    LogModeMgr mgr;
    mgr.registerLogMode(Debug, true);
    QVScopedLogCapture capture(QVLog::Warning);
    EXPECT_TRUE(mgr.initialize(parse("<LogModes><Debug mode='off'/></LogModes>"), AdminMgrPtr()));
    EXPECT_FALSE(mgr.getLogMode(Debug.value()));
    ASSERT_EQ(capture.size(), 1u);
    EXPECT_NE(capture.texts()[0].find("{log_mode} not registered"), std::string::npos);
}

TEST_F(LogModeCommand, RegisteredWithItsUsageAndDescription)
{
    const auto& commands = static_cast<const RecordingAdminMgr&>(*admin).commands;
    ASSERT_EQ(commands.size(), 1u);
    const RecordingAdminMgr::Command& c = commands.at("log_mode");
    EXPECT_EQ(c.usage, "Usage: log_mode [<log mode>|All <on|off>]");
    EXPECT_EQ(c.details, "Set or view log modes");
    EXPECT_EQ(c.registrations, 1);
}

TEST_F(LogModeCommand, AnswersAndSwitches)
{
    const std::string usage = "Usage: log_mode [<log mode>|All <on|off>]";
    struct Case {
        QVAdminCommandArgList args;
        std::vector<bool> after;  // Debug, LogIncoming, LogOutgoing
        std::string prefix;       // before the listing; "-" for an answer without listing
        std::string answer;       // the whole answer when prefix is "-"
    };
    const std::vector<bool> initial{false, true, false};
    const Case cases[] = {
        {{}, initial, "", ""},
        {{"All", "off"}, {false, false, false}, "", ""},
        {{"all", "ON"}, {true, true, true}, "", ""},
        {{"ALL", "On"}, {true, true, true}, "", ""},
        {{"Debug", "oN"}, {true, true, false}, "", ""},
        {{"LogIncoming", "OFF"}, {false, false, false}, "", ""},
        {{"debug", "on"}, initial, "Unknown log mode {debug}\n", ""},
        {{"NoSuchMode", "off"}, initial, "Unknown log mode {NoSuchMode}\n", ""},
        {{"Debug", "maybe"}, initial, "-", "Invalid arguments. Use 'on' or 'off'\n" + usage},
        {{"NoSuchMode", "1"}, initial, "-", "Invalid arguments. Use 'on' or 'off'\n" + usage},
        {{"Debug"}, initial, "-", usage + "\n"},
        {{"All"}, initial, "-", usage + "\n"},
        {{"Debug", "on", "now"}, initial, "-", usage + "\n"},
    };
    for (const Case& c : cases) {
        const std::string label = c.args.asString(" ");
        mgr->setLogMode("Debug", false);
        mgr->setLogMode("LogIncoming", true);
        mgr->setLogMode("LogOutgoing", false);
        const std::string answer = run(c.args);
        EXPECT_EQ(states(), c.after) << label;
        if (c.prefix == "-") {
            EXPECT_EQ(answer, c.answer) << label;
            continue;
        }
        ASSERT_EQ(answer.substr(0, c.prefix.size()), c.prefix) << label;
        ASSERT_GE(answer.size(), c.prefix.size() + 1) << label;
        ASSERT_EQ(answer.back(), '\n') << label;
        // The listing, then one empty line.
        const std::string list = answer.substr(c.prefix.size(), answer.size() - c.prefix.size() - 1);
        EXPECT_EQ(list, listing(*mgr)) << label;
        EXPECT_EQ(sortedLines(list), sortedLines(line("Debug", c.after[0] ? "ON" : "OFF") +
                                                 line("LogIncoming", c.after[1] ? "ON" : "OFF") +
                                                 line("LogOutgoing", c.after[2] ? "ON" : "OFF")))
            << label;
    }
}

TEST(LogModeMgrTest, RegistersThroughTheApplicationsAdministrationManager)
{
    AdminMgrPtr admin(new RecordingAdminMgr, QVExplicitInit());
    App::setAdminMgr(admin);
    LogModeMgr::Ptr mgr(new LogModeMgr, QVExplicitInit());
    mgr->registerLogMode(Outgoing, true);
    EXPECT_TRUE(mgr->initialize(QVHDOMElementPtr(), App::adminMgrPtr()));
    App::setAdminMgr(AdminMgrPtr());
    ASSERT_TRUE(admin->hasAdminCommand("log_mode"));
    const auto& recorder = static_cast<const RecordingAdminMgr&>(*admin);
    EXPECT_EQ(recorder.run("log_mode", {"LogOutgoing", "off"}), line("LogOutgoing", "OFF") + "\n");
    EXPECT_FALSE(mgr->getLogMode(Outgoing.value()));
}

TEST(LogModeMgrConcurrency, ReadersSeeOldOrNewStateWhileWritersSwitch)
{
    LogModeMgr mgr;
    mgr.registerLogMode(Debug, false);
    mgr.registerLogMode(Incoming, true);
    mgr.registerLogMode(highMode(), false);
    std::atomic<bool> stop{false};
    std::atomic<long> reads{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&] {
            long n = 0;
            while (!stop.load(std::memory_order_relaxed)) {
                // LogIncoming is never switched: its bit must not be disturbed.
                if (!mgr.getLogMode(Incoming.value())) ADD_FAILURE() << "a neighbouring bit changed";
                n += mgr.getLogMode(Debug.value()) + mgr.getLogMode(highMode().value());
                ++reads;
            }
            (void)n;
        });
    }
    for (int i = 0; i < 2000; ++i) {
        mgr.setLogMode("Debug", i % 2 == 0);
        mgr.setLogMode("HighTestMode", i % 2 == 0);
    }
    stop = true;
    for (std::thread& t : readers) t.join();
    EXPECT_FALSE(mgr.getLogMode(Debug.value()));
    EXPECT_FALSE(mgr.getLogMode(highMode().value()));
    EXPECT_TRUE(mgr.getLogMode(Incoming.value()));
}
