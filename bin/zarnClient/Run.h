#pragma once
// The zarnClient program: its command line and its run.
//
//   zarnClient -f ORDERS -t REQUEST_TOPIC -r REPLY_TOPIC [--timeout SECONDS]
//              [--nats URL [--nats-prefix PREFIX]]
//
// Prints each report on standard output, one line each, and a summary on
// standard error. Exit codes: 0 every order has its last report, 1 the bus
// failed, 2 a wrong command line or an unusable orders file, 3 timed out.
#include "Client.h"

#include <string>

namespace zarnclient {

constexpr int ExitOk = 0;
constexpr int ExitBus = 1;
constexpr int ExitUsage = 2;
constexpr int ExitTimeout = 3;

struct ParseResult {
    Options options;
    bool help = false;
    std::string error; // not empty: a usage error (exit 2)
};

// argv[0] is the program.
ParseResult parseArgs(int argc, const char* const* argv);
std::string usage();

int main(int argc, const char* const* argv);

}
