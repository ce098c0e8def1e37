#include "Run.h"

#include <signal.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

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
           "                  [--rate PER_SECOND] [--repeat N] [--stores STORE[,STORE...]] [--receivers N] [--quiet]\n"
           "                  [--nats URL [--nats-prefix PREFIX]]\n"
           "Once N receivers (default 1) hear REQUEST_TOPIC, sends each FIX request of ORDERS (one a line,\n"
           "\";\" for SOH, \"#\" for a comment) on it with REPLY_TOPIC as its return address,\n"
           "N times over (default 1, fresh order ids each time), PER_SECOND a second (default:\n"
           "as fast as it can), from a source with those stores; prints every report of\n"
           "REPLY_TOPIC, one a line (none with --quiet), and ends once each order has its last\n"
           "report (exit 0) or after SECONDS (default 10; exit 3); a report that comes twice\n"
           "gives exit 4. Without --nats the bus is the in-process one.\n";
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
        static const std::set<std::string> known{"-f",     "-t",       "-r",     "--timeout", "--nats", "--nats-prefix",
                                                 "--rate", "--repeat", "--stores", "--receivers"};
        if (opt == "--quiet") {
            if (o.quiet) return fail("option " + opt + " given twice");
            o.quiet = true;
            continue;
        }
        if (!known.count(opt))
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
    if (given.count("--rate")) {
        const std::string& t = given["--rate"];
        const auto r2 = std::from_chars(t.data(), t.data() + t.size(), o.rate);
        if (r2.ec != std::errc() || r2.ptr != t.data() + t.size() || !std::isfinite(o.rate) || o.rate <= 0)
            return fail("--rate: not a number of requests per second above zero: " + t);
    }
    if (given.count("--repeat")) {
        const std::string& t = given["--repeat"];
        const auto r2 = std::from_chars(t.data(), t.data() + t.size(), o.repeat);
        if (r2.ec != std::errc() || r2.ptr != t.data() + t.size() || o.repeat == 0)
            return fail("--repeat: not a whole number above zero: " + t);
    }
    if (given.count("--receivers")) {
        const std::string& t = given["--receivers"];
        const auto r2 = std::from_chars(t.data(), t.data() + t.size(), o.receivers);
        if (r2.ec != std::errc() || r2.ptr != t.data() + t.size() || o.receivers == 0)
            return fail("--receivers: not a whole number above zero: " + t);
    }
    if (given.count("--stores")) {
        std::istringstream list(given["--stores"]);
        for (std::string store; std::getline(list, store, ',');) {
            if (store.empty()) return fail("--stores: an empty store name");
            o.stores.push_back(store);
        }
    }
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
        switch (client.failure()) {
        case Client::Failure::Orders: return ExitUsage;
        case Client::Failure::NoReceiver: return ExitTimeout;
        default: return ExitBus;
        }
    }
    const bool done = client.wait();
    client.stop();
    return summarize(client, done, std::cerr);
}

int summarize(const Client& client, bool done, std::ostream& out)
{
    const Options& options = client.options();
    out << "zarnClient: " << client.requestsSent() << " requests sent on " << options.requestTopic << ", "
        << client.reportsSeen() << " reports on " << options.replyTopic << '\n';
    const std::vector<std::chrono::nanoseconds> trips = client.roundTrips();
    if (!trips.empty()) {
        auto us = [&trips](double q) {
            const size_t i = std::min(trips.size() - 1, static_cast<size_t>(q * double(trips.size())));
            return double(trips[i].count()) / 1000.0;
        };
        const double seconds = double(client.sendingToLastReport().count()) / 1e9;
        char line[200];
        std::snprintf(line, sizeof line,
                      "zarnClient: round trip p50 %.1f us, p99 %.1f us, %zu requests in %.3f s (%.0f requests/s)\n",
                      us(0.50), us(0.99), client.requestsSent(), seconds,
                      seconds > 0 ? double(client.requestsSent()) / seconds : 0.0);
        out << line;
    }
    const size_t repeated = client.repeatedReports();
    if (repeated) out << "zarnClient: " << repeated << " reports repeated an earlier ExecID\n";
    if (!done) {
        out << "zarnClient: timed out after " << options.timeout.count() << " ms, still waiting for:\n";
        for (const std::string& line : client.waiting()) out << "zarnClient:   " << line << '\n';
        return ExitTimeout;
    }
    return repeated ? ExitRepeated : ExitOk;
}

}
