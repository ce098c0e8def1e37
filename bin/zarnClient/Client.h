#pragma once
// The sample client of the engine: sends the orders of a file on a request
// topic, prints every report that comes back on its reply topic, and is done
// once each order has its last report (see Orders.h for the rule).
//
//   zarnclient::Options options;
//   options.ordersFile = "config/orders.txt";
//   options.requestTopic = "prod/us/zarn/1/oms/REQ/B1";
//   options.replyTopic = "prod/us/oms/1/zarn/RSP/C1";
//   zarnclient::Client client(options, [](const std::string& line) { std::cout << line; });
//   std::string error;
//   if (!client.start(error)) ...;
//   const bool done = client.wait(); // false: timed out
//   client.stop();
//
// The bus is the in-process one (the engine's own process) unless a NATS
// URL is given. The client subscribes its reply topic, then waits until a
// receiver hears its request source (the engine opens its request topics
// only once it is ready), then sends; its sink sees one line per report, on
// the bus context's thread, one at a time.
#include "Orders.h"

#include <lbm/lbm.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace zarnclient {

struct Options {
    std::string ordersFile;
    std::string requestTopic;
    std::string replyTopic;
    std::chrono::milliseconds timeout{10000}; // from start to the last report
    std::string natsUrl;                      // empty: the in-process bus
    std::string natsPrefix;                   // the NATS subject prefix; empty: the bus's default
    double rate = 0;                          // requests per second; 0: as fast as the bus takes them
    unsigned repeat = 1;                      // passes over the file, each with fresh order ids
    std::vector<std::string> stores;          // the request source's stores (ume_store_name values)
    bool quiet = false;                       // no report lines to the sink
    unsigned receivers = 1;                   // receivers that must hear the request topic before the first send
                                              // (the engine's, and the order-state service's beside it)
};

class Client {
public:
    // Each report as one line: the FIX text with ";" for SOH, and a newline.
    using Sink = std::function<void(const std::string& line)>;

    Client(Options options, Sink sink);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Reads the orders, subscribes the reply topic, waits for a receiver of
    // the request topic and sends every request (at the rate, when given).
    // False, with the reason, when the file or the bus fails, or no
    // receiver came before the time-out; nothing stays open then.
    bool start(std::string& error);
    // Waits until every order has its last report, or the time-out since
    // start has passed; true when done.
    bool wait();
    // Makes a start or wait under way give up at once (any thread).
    void cancel();
    // Closes the bus objects; no sink call runs once it returns.
    void stop();

    // Why the last start failed.
    enum class Failure { None, Orders, Bus, NoReceiver };
    Failure failure() const noexcept { return _failure; }

    const Options& options() const noexcept { return _options; }
    bool done() const;
    size_t requestsSent() const noexcept { return _sent; }
    size_t reportsSeen() const;
    // What is still waiting (Progress::waiting).
    std::vector<std::string> waiting() const;
    size_t repeatedReports() const;
    // Round trips of the answered requests, sorted; and the time from the
    // first send to the last report.
    std::vector<std::chrono::nanoseconds> roundTrips() const;
    std::chrono::nanoseconds sendingToLastReport() const;

private:
    static int onReport(lbm_rcv_t* rcv, lbm_msg_t* msg, void* clientd);
    void report(const lbm_msg_t& msg);
    bool fail(const std::string& what, std::string& error);
    bool readOrders(const std::string& text, std::vector<Request>& requests, std::string& error) const;
    bool awaitReceiver();
    bool send(const std::vector<Request>& requests, std::string& error);

    const Options _options;
    const Sink _sink;
    std::atomic<size_t> _sent{0};
    Failure _failure = Failure::None;
    std::chrono::steady_clock::time_point _deadline;
    std::chrono::steady_clock::time_point _firstSend;
    std::chrono::steady_clock::time_point _lastReport; // under _mutex
    std::atomic<bool> _cancelled{false};

    mutable std::mutex _mutex;
    std::condition_variable _changed;
    Progress _progress;
    size_t _reports = 0;

    lbm_context_t* _ctx = nullptr;
    lbm_rcv_t* _rcv = nullptr;
    lbm_src_t* _src = nullptr;
};

}
