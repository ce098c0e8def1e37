#pragma once
// The order-state service: on one bus context of its own it hears the
// engine's request topics and the reply topics tied to them, keeps what it
// hears (OrderStates.h) in its store (StateStore.h), and answers queries on
// the recovery topics (Wire.h).
//
// Routes come from the engine's bus file: each receiver whose topic is
// requestPrefix/BUCKET is a request topic with recovery topic
// recoverPrefix/BUCKET, and its ReplyTopic names are report topics. The
// service's context takes the transport, the NATS URL and the subject
// prefix of the file's context that holds the receiver, and a name of its
// own (so that over NATS its store registrations last across restarts).
//
// Messages are applied as they come, on the context's thread, and kept
// retained until their batch is committed (at batchMessages or flushMs
// after the batch began): the bus's stores keep what the service has not
// made its own, and give it again after a crash; what comes again at or
// below a source's stored position is dropped. A query first waits until
// every request and report receiver has been handed what the stores held
// when it came, commits, then answers.
#include <oom/service/Faults.h>
#include <oom/service/OrderStates.h>
#include <oom/service/StateStore.h>

#include <lbm/lbm.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kre::oom::service {

struct Route {
    std::string requestTopic;
    std::string recoveryTopic;
    std::vector<std::string> replyTopics;
};

struct Config {
    std::vector<Route> routes;
    std::vector<std::pair<std::string, std::string>> contextOptions;
    std::string storeFolder;
    Faults faults;
    size_t batchMessages = 4096;
    unsigned flushMs = 2;

    // From the engine's bus file; false with the reason.
    bool readBusFile(const std::string& path, const std::string& requestPrefix, const std::string& recoverPrefix,
                     std::string& error);
};

class Service {
public:
    explicit Service(Config config);
    ~Service();
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    // Reads the store, opens the context and its receivers; false with the reason.
    bool start(std::string& error);
    // Commits what is applied and closes everything.
    void stop();

    // Bus messages applied (data of request and report topics), and batches committed.
    std::uint64_t applied() const noexcept { return _applied.load(std::memory_order_relaxed); }
    std::uint64_t committed() const noexcept { return _commits.load(std::memory_order_relaxed); }
    // The last failure of a commit, empty when none.
    std::string lastError() const;

private:
    struct Listener {
        Service* service;
        lbm_rcv_t* rcv = nullptr;
        const Route* route = nullptr; // request topics
        bool requests = false;
    };
    struct Query {
        lbm_msg_t* msg;
        std::string topic;
        size_t waiting;
        bool caughtUp = true;
        Service* self = nullptr;  // for the delay fault's timer, which holds only the query
    };

    static int onData(lbm_rcv_t*, lbm_msg_t* msg, void* clientd);
    static int onQuery(lbm_rcv_t*, lbm_msg_t* msg, void* clientd);
    static int onFlushTimer(lbm_context_t*, const void* clientd);

    bool listen(const std::string& topic, Listener& l, lbm_rcv_cb_proc proc);
    void data(Listener& l, lbm_msg_t* msg);
    void flush();
    void answer(Query& q);
    void finished(Query& q);
    void respond(lbm_msg_t* msg, const std::string& topic, bool caughtUp);

    Config _config;
    OrderStates _states;
    StateStore _store;
    Positions _positions, _changedPositions;
    lbm_context_t* _context = nullptr;
    std::vector<std::unique_ptr<Listener>> _listeners;
    std::vector<std::unique_ptr<Query>> _queries;
    std::vector<lbm_msg_t*> _batch;
    bool _flushScheduled = false;
    std::atomic<std::uint64_t> _applied{0}, _commits{0};
    mutable std::mutex _errorMutex;
    std::string _lastError;
};

}
