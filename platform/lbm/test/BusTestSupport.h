#pragma once
// What the bus tests share: a record of what callbacks saw, waits on it,
// and the transports the contract runs on.
#include <lbm/lbm.h>
#include <lbm/lbm_test.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace lbmtest {

// One callback as seen: a source event or a received message.
struct Seen {
    int code = 0; // source event code, or message type
    lbm_uint_t seq = 0;
    int flags = 0;
    std::string text; // payload, event text, store name, topic of a wildcard callback
    std::string source;
    std::string topic;
    void* clientd = nullptr; // msg_clientd, or source_clientd of a message
    int state = 0;           // flight-size notice state, store index
    bool hasProperties = false;
    std::thread::id thread;
};

// Everything the callbacks of one test saw, in order.
class Record {
public:
    void add(Seen s)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        s.thread = std::this_thread::get_id();
        _seen.push_back(std::move(s));
        _cv.notify_all();
    }
    std::vector<Seen> all()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _seen;
    }
    // What pred selects, in order.
    std::vector<Seen> where(const std::function<bool(const Seen&)>& pred)
    {
        std::vector<Seen> out;
        for (auto& s : all())
            if (pred(s)) out.push_back(s);
        return out;
    }
    // Waits until at least n records satisfy pred (a generous bound only
    // keeps a broken bus from hanging the run).
    bool waitFor(size_t n, const std::function<bool(const Seen&)>& pred)
    {
        std::unique_lock<std::mutex> lock(_mutex);
        return _cv.wait_for(lock, std::chrono::seconds(20), [&] {
            size_t c = 0;
            for (auto& s : _seen) c += pred(s) ? 1 : 0;
            return c >= n;
        });
    }
    bool waitForCode(size_t n, int code)
    {
        return waitFor(n, [code](const Seen& s) { return s.code == code; });
    }
    size_t count(int code)
    {
        size_t c = 0;
        for (auto& s : all()) c += s.code == code ? 1 : 0;
        return c;
    }

    // Callbacks running at once, across every object that shares the record.
    std::atomic<int> running{0};
    std::atomic<int> overlaps{0};

private:
    std::mutex _mutex;
    std::condition_variable _cv;
    std::vector<Seen> _seen;
};

// Marks a callback's run, to catch two at once.
class InCallback {
public:
    explicit InCallback(Record& r) : _r(r)
    {
        if (_r.running.fetch_add(1) != 0) _r.overlaps.fetch_add(1);
    }
    ~InCallback() { _r.running.fetch_sub(1); }

private:
    Record& _r;
};

int sourceEvents(lbm_src_t* src, int event, void* ed, void* clientd);
int receivedMessages(lbm_rcv_t* rcv, lbm_msg_t* msg, void* clientd);

// A transport the contract runs on, with the context options it needs;
// natsServer: each test starts a server of its own (its URL becomes the
// context option nats_url).
struct TransportCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> contextOptions;
    bool natsServer = false;
};
inline std::ostream& operator<<(std::ostream& os, const TransportCase& c) { return os << c.name; }

}
