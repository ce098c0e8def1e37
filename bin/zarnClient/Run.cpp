#include "Run.h"

#include <signal.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>

namespace zarnclient {

namespace {

// Seconds, with a fraction if wanted; more than zero.
bool readSeconds(const std::string& text, std::chrono::milliseconds& out)
{
    double seconds = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(seconds) || seconds <= 0
        || seconds > 86400.0 * 365)
        return false;
    out = std::chrono::milliseconds(static_cast<long long>(std::ceil(seconds * 1000)));
    return true;
}

}

std::string usage()
{
    return "usage: zarnClient -f ORDERS -t REQUEST_TOPIC -r REPLY_TOPIC [--timeout SECONDS]\n"
           "                  [--nats URL [--nats-prefix PREFIX]]\n"
           "Sends each FIX request of ORDERS (one a line, \";\" for SOH, \"#\" for a comment) on\n"
           "REQUEST_TOPIC with REPLY_TOPIC as its return address, prints every report of\n"
           "REPLY_TOPIC, one a line, and ends once each order has its last report (exit 0)\n"
           "or after SECONDS (default 10; exit 3). Without --nats the bus is the in-process one.\n";
}

ParseResult parseArgs(int argc, const char* const* argv)
{
    ParseResult r;
    auto fail = [&r](std::string text) {
        r.error = std::move(text);
        return r;
    };
    Options& o = r.options;
    std::map<std::string, std::string> given;
    for (int i = 1; i < argc; ++i) {
        const std::string opt = argv[i];
        if (opt == "-h" || opt == "--help") {
            r.help = true;
            return r;
        }
        if (opt != "-f" && opt != "-t" && opt != "-r" && opt != "--timeout" && opt != "--nats" && opt != "--nats-prefix")
            return fail((!opt.empty() && opt[0] == '-' ? "unknown option: " : "unexpected argument: ") + opt);
        if (given.count(opt)) return fail("option " + opt + " given twice");
        if (i + 1 >= argc || argv[i + 1][0] == '\0') return fail("option " + opt + " needs a value");
        given[opt] = argv[++i];
    }
    for (const char* needed : {"-f", "-t", "-r"})
        if (!given.count(needed)) return fail(std::string("option ") + needed + " is missing");
    o.ordersFile = given["-f"];
    o.requestTopic = given["-t"];
    o.replyTopic = given["-r"];
    if (given.count("--timeout") && !readSeconds(given["--timeout"], o.timeout))
        return fail("--timeout: not a number of seconds above zero: " + given["--timeout"]);
    if (given.count("--nats-prefix") && !given.count("--nats")) return fail("--nats-prefix needs --nats");
    if (given.count("--nats")) o.natsUrl = given["--nats"];
    if (given.count("--nats-prefix")) o.natsPrefix = given["--nats-prefix"];
    return r;
}

int main(int argc, const char* const* argv)
{
    const ParseResult parsed = parseArgs(argc, argv);
    if (parsed.help) {
        std::cout << usage();
        return ExitOk;
    }
    if (!parsed.error.empty()) {
        std::cerr << "zarnClient: " << parsed.error << '\n' << usage();
        return ExitUsage;
    }
    const Options& options = parsed.options;
    // A closed output shows as a failed write, not as a signal.
    signal(SIGPIPE, SIG_IGN);
    Client client(options, [](const std::string& line) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
    });
    std::string error;
    if (!client.start(error)) {
        std::cerr << "zarnClient: " << error << '\n';
        return client.failure() == Client::Failure::Orders ? ExitUsage : ExitBus;
    }
    const bool done = client.wait();
    client.stop();
    std::cerr << "zarnClient: " << client.requestsSent() << " requests sent on " << options.requestTopic << ", "
              << client.reportsSeen() << " reports on " << options.replyTopic << '\n';
    if (done) return ExitOk;
    std::cerr << "zarnClient: timed out after " << options.timeout.count() << " ms, still waiting for:\n";
    for (const std::string& line : client.waiting()) std::cerr << "zarnClient:   " << line << '\n';
    return ExitTimeout;
}

}
