#pragma once
// lbmcat: publishes lines of FIX text on a bus topic, and watches a topic or
// a topic pattern, printing one line per message.
//
//   lbmcat pub -t TOPIC [--stores STORE[,STORE...]] [--nats URL]
//   lbmcat sub (-t TOPIC | -w PATTERN) [--nats URL]
//
// Without --nats the bus is the in-process one, which reaches no other
// process. Exit codes: 0 done, 1 the bus failed (not reachable, refused a
// call, stores that did not register or keep every message), 2 a wrong
// command line.
#include <lbm/lbm.h>

#include <string>
#include <string_view>
#include <vector>

namespace lbmcat {

constexpr int ExitOk = 0;
constexpr int ExitBus = 1;
constexpr int ExitUsage = 2;

enum class Mode { Pub, Sub };

struct Options {
    Mode mode = Mode::Pub;
    std::string topic;               // -t
    std::string pattern;             // -w (sub only)
    std::vector<std::string> stores; // --stores, one ume_store_name value each (pub only)
    std::string natsUrl;             // --nats; empty: the in-process bus
};

struct ParseResult {
    Options options;
    bool help = false;
    std::string error; // not empty: a usage error (exit 2)
};

// argv[0] is the program; the command follows it.
ParseResult parseArgs(int argc, const char* const* argv);
std::string usage();

// The message a line of input stands for: ";" and "|" become SOH and a
// trailing CR goes. Empty for a blank line, which is not sent.
std::string fixTextOfLine(std::string_view line);

// The text form of a payload: binary FIX through the FIX model's log form,
// text with SOH shown as ";"; other control bytes are shown as \xNN so that
// a message keeps to one line.
std::string payloadText(const char* data, size_t len);

// One message as a line without its newline:
//   TYPE seq=N source=S topic=T flags=0xF[ text]
std::string renderMessage(const lbm_msg_t& msg);

}
