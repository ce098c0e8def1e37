// The in-process transport: every context of the process that uses it
// meets in one table of topics, and a send puts each receiver's copy of the
// message straight on the receiver's context queue. Its stores are the bus
// layer's store model alone: they register at once and hold every message
// as it is sent.
#include "Bus.h"
#include "Transport.h"

#include <algorithm>
#include <shared_mutex>

namespace lbm::core {

namespace {

struct Topic {
    std::shared_mutex lock; // sends share it; joins and leaves take it alone
    std::vector<Source*> sources;
    std::vector<Receiver*> receivers;
};

// Lock order: the table's mutex, then a topic's lock, then context queues.
class InProcBus {
public:
    static InProcBus& instance()
    {
        static InProcBus bus;
        return bus;
    }

    void openSource(Source& src)
    {
        std::lock_guard<std::mutex> table(_mutex);
        Topic& t = topic(src.topic());
        src.transportData = &t;
        std::unique_lock<std::shared_mutex> lock(t.lock);
        t.sources.push_back(&src);
        for (Receiver* r : t.receivers) r->sourceUp(src.identity());
        src.addClients(static_cast<long>(t.receivers.size()));
    }

    void closeSource(Source& src)
    {
        Topic& t = *static_cast<Topic*>(src.transportData);
        std::unique_lock<std::shared_mutex> lock(t.lock);
        t.sources.erase(std::remove(t.sources.begin(), t.sources.end(), &src), t.sources.end());
        for (Receiver* r : t.receivers) r->sourceDown(src.identity());
        src.addClients(-static_cast<long>(t.receivers.size()));
    }

    static void send(Source& src, const Ref<Frame>& frame)
    {
        Topic& t = *static_cast<Topic*>(src.transportData);
        std::shared_lock<std::shared_mutex> lock(t.lock);
        for (Receiver* r : t.receivers) r->deliver(frame);
    }

    void openReceiver(Receiver& rcv)
    {
        std::lock_guard<std::mutex> table(_mutex);
        if (!rcv.wildcard()) {
            join(topic(rcv.topic()), rcv);
            return;
        }
        _wildcards.push_back(&rcv);
        for (auto& t : _topics)
            if (rcv.matches(t.first)) join(*t.second, rcv);
    }

    void closeReceiver(Receiver& rcv)
    {
        std::lock_guard<std::mutex> table(_mutex);
        if (!rcv.wildcard()) {
            leave(topic(rcv.topic()), rcv);
            return;
        }
        _wildcards.erase(std::remove(_wildcards.begin(), _wildcards.end(), &rcv), _wildcards.end());
        for (auto& t : _topics) leave(*t.second, rcv);
    }

private:
    // The table's mutex held.
    Topic& topic(const std::string& name)
    {
        auto& slot = _topics[name];
        if (!slot) {
            slot = std::make_unique<Topic>();
            for (Receiver* w : _wildcards)
                if (w->matches(name)) slot->receivers.push_back(w);
        }
        return *slot;
    }

    static void join(Topic& t, Receiver& rcv)
    {
        std::unique_lock<std::shared_mutex> lock(t.lock);
        t.receivers.push_back(&rcv);
        for (Source* s : t.sources) {
            rcv.sourceUp(s->identity());
            s->addClients(1);
        }
    }

    static void leave(Topic& t, Receiver& rcv)
    {
        std::unique_lock<std::shared_mutex> lock(t.lock);
        auto it = std::find(t.receivers.begin(), t.receivers.end(), &rcv);
        if (it == t.receivers.end()) return;
        t.receivers.erase(it);
        for (Source* s : t.sources) s->addClients(-1);
    }

    std::mutex _mutex;
    std::unordered_map<std::string, std::unique_ptr<Topic>> _topics; // never erased: sources cache them
    std::vector<Receiver*> _wildcards;
};

class InProcTransport final : public Transport {
public:
    std::string host() const override { return "127.0.0.1"; }

    int openSource(Source& src) override
    {
        InProcBus::instance().openSource(src);
        for (size_t i = 0; i < src.identity()->stores.size(); ++i) src.storeRegistered(i);
        return LBM_OK;
    }
    void closeSource(Source& src) override { InProcBus::instance().closeSource(src); }
    int send(Source& src, const Ref<Frame>& frame) override
    {
        InProcBus::send(src, frame);
        return src.persistent() ? SentStored : Sent;
    }
    int openReceiver(Receiver& rcv) override
    {
        InProcBus::instance().openReceiver(rcv);
        return LBM_OK;
    }
    void closeReceiver(Receiver& rcv) override { InProcBus::instance().closeReceiver(rcv); }
};

}

std::shared_ptr<Transport> makeInProcTransport(Context&) { return std::make_shared<InProcTransport>(); }

}
