#pragma once
// The zarnClient program: its command line and its run.
//
//   zarnClient -f ORDERS -t REQUEST_TOPIC -r REPLY_TOPIC [--timeout SECONDS]
//              [--rate PER_SECOND] [--repeat N] [--stores STORE[,STORE...]] [--quiet]
//              [--nats URL [--nats-prefix PREFIX]]
//
// Prints each report on standard output, one line each (none with
// --quiet), and a summary on standard error. Exit codes: 0 every order has
// its last report, 1 the bus failed, 2 a wrong command line or an unusable
// orders file, 3 timed out (no receiver of the request topic included),
// 4 a report came twice (an ExecID seen before).
#include "Client.h"

#include <ostream>
#include <string>

namespace zarnclient {

constexpr int ExitOk = 0;
constexpr int ExitBus = 1;
constexpr int ExitUsage = 2;
constexpr int ExitTimeout = 3;
constexpr int ExitRepeated = 4;

struct ParseResult {
    Options options;
    bool help = false;
    std::string error; // not empty: a usage error (exit 2)
};

// argv[0] is the program.
ParseResult parseArgs(int argc, const char* const* argv);
std::string usage();

// The run's summary, the lines of standard error after the reports:
//   "zarnClient: N requests sent on TOPIC, M reports on TOPIC"
//   "zarnClient: round trip p50 X us, p99 Y us, N requests in S s (R requests/s)"   (something answered)
//   "zarnClient: K reports repeated an earlier ExecID"                            (K > 0)
//   "zarnClient: timed out after T ms, still waiting for:" and one line each  (not done)
// and the exit code it makes (ExitOk, ExitTimeout or ExitRepeated).
int summarize(const Client& client, bool done, std::ostream& out);

int main(int argc, const char* const* argv);

}
