#pragma once
// A sender that keeps what it is given instead of sending it on the bus:
// tests and benchmarks read the messages back, and can make sends fail. It is
// registered with UMPConfigMgr::addTestSender.
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include <ZV/fixMessage/fixBinMessage/Message.h>
#include <ZV/fr/ump/UMPSender.h>

namespace kre::router::vumo::test {

class RecordingSrcLine : public UMPSender {
public:
    explicit RecordingSrcLine(const RWCString& topic) : _topic(topic) {}

    const RWCString& getTopicName() const override { return _topic; }

    // A failing line keeps nothing. With keep false a send is only counted
    // (benchmarks). Handlers on threads of their own may share one line, as
    // they share a real one.
    bool send(kre::fix::bin::Message& message, bool) override
    {
        _attempts.fetch_add(1, std::memory_order_relaxed);
        if (_fail.load(std::memory_order_relaxed)) return false;
        if (_keep.load(std::memory_order_relaxed)) {
            auto copy = std::make_unique<kre::fix::bin::Message>(message);
            const std::lock_guard<std::mutex> lock(_sentMutex);
            _sent.push_back(std::move(copy));
        }
        return true;
    }
    // The engine sends binary messages only.
    bool send(const char*, size_t) override { return false; }
    bool send(const RWCString&) override { return false; }
    bool send(const ZVFixMessagePtr&) override { return false; }
    bool send(const BinMessagePtr&) override { return false; }
    bool safeSend(const char*, size_t) override { return false; }
    bool safeSend(const RWCString&) override { return false; }
    bool sendRequest(const char*, size_t, UMPCommon::RequestDescriptor&) override { return false; }
    bool sendRequest(const RWCString&, UMPCommon::RequestDescriptor&) override { return false; }
    bool safeSendRequest(const char*, size_t, UMPCommon::RequestDescriptor&) override { return false; }
    bool safeSendRequest(const RWCString&, UMPCommon::RequestDescriptor&) override { return false; }
    bool send(ZVFixMessage&, bool) override { return false; }

    // Takes one callback; false, keeping the first, for a second or an
    // empty one.
    bool setDeleterCB(const UMPCommon::UMPSenderDeleterCB& cb) override
    {
        if (cb.empty() || !_deleterCB.empty()) return false;
        _deleterCB = cb;
        return true;
    }
    const UMPCommon::UMPSenderDeleterCB& deleterCB() const noexcept { return _deleterCB; }

    void setFail(bool fail) noexcept { _fail.store(fail, std::memory_order_relaxed); }
    void setKeep(bool keep) noexcept { _keep.store(keep, std::memory_order_relaxed); }
    size_t attempts() const noexcept { return _attempts.load(std::memory_order_relaxed); }
    const std::vector<std::unique_ptr<kre::fix::bin::Message>>& sent() const noexcept { return _sent; }
    kre::fix::bin::Message& last() { return *_sent.back(); }
    void clear()
    {
        const std::lock_guard<std::mutex> lock(_sentMutex);
        _sent.clear();
        _attempts.store(0, std::memory_order_relaxed);
    }

private:
    RWCString _topic;
    UMPCommon::UMPSenderDeleterCB _deleterCB;
    std::atomic<bool> _fail{false};
    std::atomic<bool> _keep{true};
    std::atomic<size_t> _attempts{0};
    std::mutex _sentMutex; // the readers read once the senders are done
    std::vector<std::unique_ptr<kre::fix::bin::Message>> _sent;
};

}
