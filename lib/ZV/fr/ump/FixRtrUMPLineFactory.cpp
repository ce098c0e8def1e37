#include <ZV/fr/ump/FixRtrUMPLineFactory.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <functional>
#include <limits>
#include <sstream>

#include <QVTools/QVMemoryStream.h>
#include <ZV/fr/ump/FixRtrUMPRcvLine.h>
#include <ZV/fr/ump/FixRtrUMPSrcLine.h>
#include <ZV/fr/ump/UMPConfigMgr.h>
#include <fix/ZVFixMessageFactory.h>

namespace kre::router::vumo {

using Args = QVAdminCommandArgList;

struct FixRtrUMPLineFactory::Command {
    const char* name;
    const char* usage;
    const char* details;
    std::size_t minArgs;
    std::size_t maxArgs;
    std::string (FixRtrUMPLineFactory::*handler)(const Args&) const;
};

// The line a command names: one of the two pointers is set, and `base`.
struct FixRtrUMPLineFactory::Target {
    FixRtrUMPSrcLine* src = nullptr;
    FixRtrUMPRcvLine* rcv = nullptr;
    FixRtrUMPLineBase* base = nullptr;
    std::string topic;
};

namespace {

constexpr std::size_t Unbounded = std::numeric_limits<std::size_t>::max();

// Digits only: no sign, no blanks, nothing after them.
template <class T>
bool parseUnsigned(const std::string& text, T& value)
{
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    const auto [last, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && last == end;
}

bool parseSwitch(const std::string& text, bool& on)
{
    if (text != "on" && text != "off") return false;
    on = text == "on";
    return true;
}

const char* onOff(bool on) { return on ? "on" : "off"; }

std::string ruleHead(const FixRtrUMPLineBase& line, const std::string& topic)
{
    return "Lua rule " + line.luaFixModifyName().std() + " of " + topic;
}

} // namespace

const std::vector<FixRtrUMPLineFactory::Command>& FixRtrUMPLineFactory::commands()
{
    using F = FixRtrUMPLineFactory;
    static const std::vector<Command> table = {
        {"ump_flight_threshold", "ump_flight_threshold [<count>]",
         "Shows or sets the in-flight count above which a publishing line refuses to send while over its flight size",
         0, 1, &F::setFlightBlockThresholdAdmin},
        {"ump_flight_hm", "ump_flight_hm <topic>", "Shows the high-water mark of a publishing line's in-flight count",
         1, 1, &F::getFlightHMOnTopicAdmin},
        {"ump_flight_above", "ump_flight_above <percent>",
         "Lists the publishing lines whose high-water mark is at least that percent of the flight block threshold", 1,
         1, &F::getTopicsInFlightHMAbovePerc},
        {"ump_stats", "ump_stats <src|rcv> <topic>", "Shows the transport statistics of a line", 2, 2, &F::stats},
        {"ump_dump", "ump_dump <src|rcv> <topic>", "Dumps the options of a line's bus object", 2, 2, &F::dump},
        {"ump_option", "ump_option <src|rcv> <topic> <name>", "Shows one option of a line's live bus object", 3, 3,
         &F::option},
        {"ump_live_only", "ump_live_only [on|off]",
         "Shows or sets whether the receiving lines join the live stream only", 0, 1, &F::liveOnly},
        {"ump_topics", "ump_topics <topic>", "Lists the topics a receiving line receives now", 1, 1, &F::topics},
        {"ump_rule_print", "ump_rule_print <src|rcv> <topic>", "Shows a line's modification rule and its switch", 2,
         2, &F::rulePrint},
        {"ump_rule_test", "ump_rule_test <src|rcv> <topic> <fields>",
         "Runs a line's modification rule on a message of tag=value fields separated by |", 3, 3, &F::ruleTest},
        {"ump_rule_switch", "ump_rule_switch <src|rcv> <topic> <on|off>", "Switches a line's modification rule", 3, 3,
         &F::ruleSwitch},
        {"ump_rule_replace", "ump_rule_replace <src|rcv> <topic> <operator> <rule>...",
         "Replaces a line's modification rule, on an operator's name, once the new rule compiles", 4, Unbounded,
         &F::ruleReplace},
        {"ump_rule_remove", "ump_rule_remove <src|rcv> <topic>",
         "Switches a line's modification rule off and frees its state", 2, 2, &F::ruleRemove},
    };
    return table;
}

FixRtrUMPLineFactory::FixRtrUMPLineFactory(UMPConfigMgr& registry) : _registry(registry) {}

void FixRtrUMPLineFactory::registerAdminCommands(const kre::app::core::AdminMgrPtr& adminMgr)
{
    if (!adminMgr) return;
    for (const Command& c : commands()) {
        adminMgr->addAdminCommand(
            c.name,
            [this, &c](const std::string&, const Args& args) -> std::string {
                if (args.size() < c.minArgs || args.size() > c.maxArgs) return std::string("usage: ") + c.usage;
                return (this->*c.handler)(args);
            },
            c.usage, c.details);
    }
}

bool FixRtrUMPLineFactory::find(const char* command, const Args& args, Target& target, std::string& answer) const
{
    const std::string& kind = args[0];
    target.topic = args[1];
    const RWCString topic(target.topic);
    if (kind == "src") {
        target.src = _registry.getSource(topic);
        target.base = target.src;
        if (target.base == nullptr) answer = std::string(command) + ": no publishing line for topic " + target.topic;
    } else if (kind == "rcv") {
        target.rcv = _registry.getReceiver(topic);
        target.base = target.rcv;
        if (target.base == nullptr) answer = std::string(command) + ": no receiving line for topic " + target.topic;
    } else {
        answer = std::string(command) + ": the line kind is src or rcv, not '" + kind + "'";
    }
    return target.base != nullptr;
}

std::string FixRtrUMPLineFactory::setFlightBlockThresholdAdmin(const Args& args) const
{
    if (args.empty()) return "flight_size_block_count: " + std::to_string(FixRtrUMPSrcLine::get_inflight_threshold());
    std::uint64_t count = 0;
    if (!parseUnsigned(args[0], count))
        return "ump_flight_threshold: the count is an unsigned decimal number, not '" + args[0] + "'";
    return FixRtrUMPSrcLine::set_inflight_threshold(count).std();
}

std::string FixRtrUMPLineFactory::getFlightHMOnTopicAdmin(const Args& args) const
{
    const FixRtrUMPSrcLine* line = _registry.getSource(RWCString(args[0]));
    if (line == nullptr) return "ump_flight_hm: no publishing line for topic " + args[0];
    return "high-water mark of " + args[0] + ": " + std::to_string(line->getFlightSizeHM()) +
           " messages in flight, at or above its flight size: " + (line->isInFlightHMAboveFlightSize() ? "yes" : "no");
}

std::string FixRtrUMPLineFactory::getTopicsInFlightHMAbovePerc(const Args& args) const
{
    std::uint32_t percent = 0;
    if (!parseUnsigned(args[0], percent))
        return "ump_flight_above: the percent is an unsigned decimal number of 32 bits, not '" + args[0] + "'";
    UMPConfigMgr::ContextSrcMapping byContext;
    _registry.getContextSrcMapping(byContext);
    std::vector<std::pair<std::string, std::uint64_t>> above;
    for (const auto& [context, topics] : byContext)
        for (const RWCString& topic : topics)
            if (const FixRtrUMPSrcLine* line = _registry.getSource(topic); line && line->isInFlightHMAboveThis(percent))
                above.emplace_back(topic.std(), line->getFlightSizeHM());
    std::sort(above.begin(), above.end());
    const std::string limit = std::to_string(percent) + "% of the flight block threshold " +
                              std::to_string(FixRtrUMPSrcLine::get_inflight_threshold());
    if (above.empty()) return "no topic is at or above " + limit;
    std::string answer = "topics at or above " + limit + ":";
    for (const auto& [topic, mark] : above) answer += "\n  " + topic + " " + std::to_string(mark);
    return answer;
}

std::string FixRtrUMPLineFactory::stats(const Args& args) const
{
    Target t;
    std::string answer;
    if (!find("ump_stats", args, t, answer)) return answer;
    return (t.src != nullptr ? t.src->getStats() : t.rcv->getStats()).std();
}

std::string FixRtrUMPLineFactory::dump(const Args& args) const
{
    Target t;
    std::string answer;
    if (!find("ump_dump", args, t, answer)) return answer;
    std::ostringstream os;
    if (t.src != nullptr)
        t.src->dump(os);
    else
        t.rcv->dump(os);
    return os.str();
}

std::string FixRtrUMPLineFactory::option(const Args& args) const
{
    Target t;
    std::string answer;
    if (!find("ump_option", args, t, answer)) return answer;
    RWCString value;
    if (!t.base->option(RWCString(args[2]), value)) return t.topic + " has no live option " + args[2];
    return args[2] + " of " + t.topic + ": " + value.std();
}

std::string FixRtrUMPLineFactory::liveOnly(const Args& args) const
{
    if (!args.empty()) {
        bool on = false;
        if (!parseSwitch(args[0], on)) return "ump_live_only: the switch is on or off, not '" + args[0] + "'";
        FixRtrUMPRcvLine::liveStreamOnly(on);
    }
    return std::string("join live stream only: ") + onOff(FixRtrUMPRcvLine::liveStreamOnly());
}

std::string FixRtrUMPLineFactory::topics(const Args& args) const
{
    const FixRtrUMPRcvLine* line = _registry.getReceiver(RWCString(args[0]));
    if (line == nullptr) return "ump_topics: no receiving line for topic " + args[0];
    std::vector<std::string> names;
    for (const RWCString& name : line->getTopicNames()) names.push_back(name.std());
    if (names.empty()) return "no topic is received on " + args[0];
    std::sort(names.begin(), names.end());
    std::string answer = "topics of " + args[0] + ":";
    for (const std::string& name : names) answer += "\n  " + name;
    return answer;
}

std::string FixRtrUMPLineFactory::rulePrint(const Args& args) const
{
    Target t;
    std::string answer;
    if (!find("ump_rule_print", args, t, answer)) return answer;
    QVFastStdOStream os;
    t.base->printLuaFixModify(os);
    return os.asString();
}

std::string FixRtrUMPLineFactory::ruleTest(const Args& args) const
{
    Target t;
    std::string answer;
    if (!find("ump_rule_test", args, t, answer)) return answer;
    std::string text = args[2];
    std::replace(text.begin(), text.end(), '|', '\x01');
    const ZVFixMessagePtr msg = ZVFixMessageFactory::allocate(text.data(), text.size());
    if (!msg) return "ump_rule_test: not a FIX text: '" + args[2] + "'";
    const bool passes = t.base->testLuaFixModifyApply(*msg);
    return (passes ? "passes: " : "stopped: ") + msg->asString(';');
}

std::string FixRtrUMPLineFactory::ruleSwitch(const Args& args) const
{
    Target t;
    std::string answer;
    if (!find("ump_rule_switch", args, t, answer)) return answer;
    bool on = false;
    if (!parseSwitch(args[2], on)) return "ump_rule_switch: the switch is on or off, not '" + args[2] + "'";
    t.base->enableLuaFixModify(on);
    return ruleHead(*t.base, t.topic) + ": " + (on ? "enabled" : "disabled");
}

std::string FixRtrUMPLineFactory::ruleReplace(const Args& args) const
{
    Target t;
    std::string answer;
    if (!find("ump_rule_replace", args, t, answer)) return answer;
    std::string rule = args[3];
    for (std::size_t i = 4; i < args.size(); ++i) rule += " " + args[i];
    // The operator is the user the command came from; the word must name them.
    const std::string& named = args[2];
    const std::string user = kre::app::core::AdminMgr::getAdminUserID();
    const auto refused = [&](const std::string& why) { return ruleHead(*t.base, t.topic) + " not replaced: " + why; };
    if (named.find_first_not_of(" \t") != std::string::npos) {
        if (user.empty()) return refused("no operator named: the command comes from no known user");
        if (named != user) return refused("operator " + named + " is not " + user + ", who sent the command");
    }
    RWCString reason;
    if (!t.base->replaceLuaFixModify(RWCString(rule), RWCString(named), reason)) return refused(reason.std());
    return ruleHead(*t.base, t.topic) + " replaced by " + user;
}

std::string FixRtrUMPLineFactory::ruleRemove(const Args& args) const
{
    Target t;
    std::string answer;
    if (!find("ump_rule_remove", args, t, answer)) return answer;
    return ruleHead(*t.base, t.topic) +
           (t.base->removeFixModify() ? " removed" : " switched off; the rule engine held no state of it");
}

} // namespace kre::router::vumo
