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
// retained until their batch is committed (a batch ends at batchMessages
// or flushMs after it began): the bus's stores keep what the service has
// not made its own, and give it again after a crash; what comes again at
// or below a source's stored position is dropped. Batches are committed by
// a writer thread of the service's own, so that the context goes on
// applying meanwhile; the batches that wait for it go into its next
// transaction together, and their messages are let go once it is
// committed. A query first waits until every request and report receiver
// has been handed what the stores held when it came, and until what was
// applied is committed, then answers.
#include <oom/service/Faults.h>
#include <oom/service/MessageFields.h>
#include <oom/service/OrderStates.h>
#include <oom/service/StateStore.h>

#include <lbm/lbm.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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
        Service* service = nullptr;
        lbm_rcv_t* rcv = nullptr;
        const Route* route = nullptr; // request topics
        bool requests = false;
        // The source of the last message and its records: the applied
        // position (null: none yet) and that of the batch `changedIn`.
        bool sourceKnown = false;
        std::string source;
        std::uint32_t* applied = nullptr;
        std::uint32_t* changed = nullptr;
        std::uint64_t changedIn = 0;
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
    static int onReleaseTimer(lbm_context_t*, const void* clientd);

    bool listen(const std::string& topic, Listener& l, lbm_rcv_cb_proc proc);
    void data(Listener& l, lbm_msg_t* msg);
    void closeContext();
    // Hands the batch to the writer.
    void flush();
    // Waits until what was handed to the writer is committed, or a commit failed.
    void waitWritten();
    void writeLoop();
    // Lets go of the messages of committed batches.
    void releaseCommitted();
    void answer(Query& q);
    void finished(Query& q);
    void respond(lbm_msg_t* msg, const std::string& topic, bool caughtUp);

    Config _config;
    FieldReader _reader; // the context thread's
    OrderStates _states;
    StateStore _store;
    Positions _positions, _changedPositions; // the map's nodes stay where they are
    std::uint64_t _batches = 0; // handed to the writer
    lbm_context_t* _context = nullptr;
    std::vector<std::unique_ptr<Listener>> _listeners;
    std::vector<std::unique_ptr<Query>> _queries;
    std::vector<lbm_msg_t*> _batch;
    bool _flushScheduled = false;
    std::atomic<std::uint64_t> _applied{0}, _commits{0};

    // The writer's.
    struct Written {
        Changes changes;
        std::vector<lbm_msg_t*> messages; // let go once committed
    };
    mutable std::mutex _writeMutex; // the fields below
    std::condition_variable _writeWake, _writeDone;
    std::deque<Written> _toWrite;
    std::vector<lbm_msg_t*> _committed;
    lbm_context_t* _releaseOn = nullptr; // whose thread lets them go
    std::vector<Changes> _spare;
    bool _releaseScheduled = false;
    std::uint64_t _handed = 0, _written = 0, _failures = 0;
    bool _writerStopping = false;
    std::thread _writer;
    std::string _lastError;
};

}
