#pragma once
// The administration of the bus lines: commands of the process's
// administration server that find a line of the registry by its topic and
// call its operations. Every answer is one text; a command with the wrong
// number of arguments answers "usage: " and its usage line.
//
// A line is named by its kind and its topic: "src" for the publishing line
// of the topic, "rcv" for the receiving line of the topic (or of the
// pattern, for a wildcard line). An unknown kind answers
// "<command>: the line kind is src or rcv, not '<kind>'", a topic without
// such a line "<command>: no publishing line for topic <topic>" or
// "<command>: no receiving line for topic <topic>".
//
// Flight size of the publishing lines:
//   ump_flight_threshold [<count>]
//       without a count: "flight_size_block_count: " and the block threshold;
//       with one: the publishing line's answer to the new threshold (refused
//       below the largest flight size of any source started). A count that
//       is not an unsigned decimal number answers
//       "ump_flight_threshold: the count is an unsigned decimal number, not '<count>'".
//   ump_flight_hm <topic>
//       "high-water mark of <topic>: <n> messages in flight, at or above its
//       flight size: yes" (or "no").
//   ump_flight_above <percent>
//       the publishing lines whose high-water mark is at least that percent
//       of the block threshold: "topics at or above <p>% of the flight block
//       threshold <t>:" and one line "  <topic> <mark>" each, by topic; or
//       "no topic is at or above <p>% of the flight block threshold <t>".
//       A percent that is not an unsigned decimal number of 32 bits answers
//       "ump_flight_above: the percent is an unsigned decimal number of 32 bits,
//       not '<percent>'".
// Reports of a line:
//   ump_stats <src|rcv> <topic>            the line's transport statistics text
//   ump_dump <src|rcv> <topic>             the line's dump of its bus options
//   ump_option <src|rcv> <topic> <name>    "<name> of <topic>: " and the values
//       of the live bus object's option, each followed by ","; or
//       "<topic> has no live option <name>".
// Receiving lines:
//   ump_live_only [on|off]
//       the switch by which every receiving line joins the live stream only:
//       "join live stream only: on" (or "off"), after setting it when given.
//       Another word answers "ump_live_only: the switch is on or off, not '<word>'".
//   ump_topics <topic>
//       the topics the receiving line receives now: "topics of <topic>:" and
//       one line "  <name>" each, sorted; or "no topic is received on <topic>".
// The modification rules of both kinds of line:
//   ump_rule_print <src|rcv> <topic>
//       "topic: " and the topic, the rule's name with "enabled" or "disabled",
//       and the rule's text, each on a line.
//   ump_rule_test <src|rcv> <topic> <fields>
//       runs the rule, switched on or not, on a text message made of the
//       fields ("tag=value", separated by "|" or SOH): "passes: " or
//       "stopped: " and the message as the rule left it, each field followed
//       by ";". Fields that make no message answer
//       "ump_rule_test: not a FIX text: '<fields>'".
//   ump_rule_switch <src|rcv> <topic> <on|off>
//       "Lua rule <name> of <topic>: enabled" (or "disabled").
//   ump_rule_replace <src|rcv> <topic> <operator> <rule>...
//       <operator> must name the user the command came from (the
//       administration server's peer user, AdminMgr::getAdminUserID); a
//       command without a user replaces nothing. The words after the
//       operator, joined by blanks, are the new rule
//       (quote it to keep its own blanks): "Lua rule <name> of <topic>
//       replaced by <operator>", or "Lua rule <name> of <topic> not replaced:
//       " and the reason; the old rule then stays.
//   ump_rule_remove <src|rcv> <topic>
//       switches the rule off and frees its state: "Lua rule <name> of
//       <topic> removed", or "Lua rule <name> of <topic> switched off; the
//       rule engine held no state of it".
#include <string>
#include <vector>

#include <QVTools/QVAdminCommandArgList.h>
#include <app/base/AdminMgr.h>

namespace kre::router::vumo {

class UMPConfigMgr;

class FixRtrUMPLineFactory {
public:
    // Lines are found in `registry`, which outlives the factory.
    explicit FixRtrUMPLineFactory(UMPConfigMgr& registry);
    FixRtrUMPLineFactory(const FixRtrUMPLineFactory&) = delete;
    FixRtrUMPLineFactory& operator=(const FixRtrUMPLineFactory&) = delete;

    // Registers the commands above; the factory must outlive the manager's
    // table.
    void registerAdminCommands(const kre::app::core::AdminMgrPtr& adminMgr);

    // The flight-size commands.
    std::string setFlightBlockThresholdAdmin(const QVAdminCommandArgList& args) const;
    std::string getFlightHMOnTopicAdmin(const QVAdminCommandArgList& args) const;
    std::string getTopicsInFlightHMAbovePerc(const QVAdminCommandArgList& args) const;

private:
    struct Command;
    struct Target;
    static const std::vector<Command>& commands();

    // The line of args[0] (kind) and args[1] (topic); false with the answer.
    bool find(const char* command, const QVAdminCommandArgList& args, Target& target, std::string& answer) const;

    std::string stats(const QVAdminCommandArgList& args) const;
    std::string dump(const QVAdminCommandArgList& args) const;
    std::string option(const QVAdminCommandArgList& args) const;
    std::string liveOnly(const QVAdminCommandArgList& args) const;
    std::string topics(const QVAdminCommandArgList& args) const;
    std::string rulePrint(const QVAdminCommandArgList& args) const;
    std::string ruleTest(const QVAdminCommandArgList& args) const;
    std::string ruleSwitch(const QVAdminCommandArgList& args) const;
    std::string ruleReplace(const QVAdminCommandArgList& args) const;
    std::string ruleRemove(const QVAdminCommandArgList& args) const;

    UMPConfigMgr& _registry;
};

} // namespace kre::router::vumo
