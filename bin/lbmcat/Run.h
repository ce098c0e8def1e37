#pragma once
// lbmcat's work on the bus: publishing lines of input and watching topics.
#include "LbmCat.h"

#include <chrono>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

namespace lbmcat {

// How long pub waits for its stores to register, and for the next stability
// notice of what it sent, before it gives up.
constexpr std::chrono::milliseconds StoreWait{10000};

// A bus context for these options: over NATS at natsUrl, else in process.
// Null on failure, with the reason in error.
lbm_context_t* openContext(const Options& options, std::string& error);

// Sends every line of in as a message on options.topic; with stores, waits
// until they have registered before the first and until every message is
// stable after the last, each wait given up after storeWait without news.
// Failures and a summary go to err. Returns the exit code.
int publish(const Options& options, std::istream& in, std::ostream& err,
            std::chrono::milliseconds storeWait = StoreWait);

// A receiver on options.topic, or a wildcard receiver on options.pattern,
// handing each message's line (newline included) to the sink, on the bus
// context's thread, one at a time.
class Watch {
public:
    using Sink = std::function<void(const std::string& line)>;

    // Null on failure, with the reason in error.
    static std::unique_ptr<Watch> open(const Options& options, Sink sink, std::string& error);
    // No sink call runs once this returns.
    ~Watch();
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

private:
    explicit Watch(Sink sink) : _sink(std::move(sink)) {}
    static int onMessage(lbm_rcv_t* rcv, lbm_msg_t* msg, void* clientd);

    Sink _sink;
    lbm_context_t* _ctx = nullptr;
    lbm_rcv_t* _rcv = nullptr;
    lbm_wildcard_rcv_t* _wrcv = nullptr;
};

// The whole program: parses the command line and runs pub on standard input
// or sub until SIGINT, SIGTERM or SIGHUP, printing to standard output.
int main(int argc, const char* const* argv);

}
