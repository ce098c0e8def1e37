#pragma once
// A sender that keeps what it is given instead of sending it on the bus:
// tests and benchmarks read the messages back, and can make sends fail. It is
// registered with UMPConfigMgr::addTestSender.
#include <cstddef>
#include <memory>
#include <vector>

#include <ZV/fixMessage/fixBinMessage/Message.h>
#include <ZV/fr/ump/UMPSender.h>

namespace kre::router::vumo::test {

class RecordingSrcLine : public UMPSender {
public:
    explicit RecordingSrcLine(const RWCString& topic) : _topic(topic) {}

    const RWCString& getTopicName() const override { return _topic; }

    // A failing line keeps nothing. With keep false a send is only counted
    // (benchmarks).
    bool send(kre::fix::bin::Message& message, bool) override
    {
        ++_attempts;
        if (_fail) return false;
        if (_keep) _sent.push_back(std::make_unique<kre::fix::bin::Message>(message));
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

    void setFail(bool fail) noexcept { _fail = fail; }
    void setKeep(bool keep) noexcept { _keep = keep; }
    size_t attempts() const noexcept { return _attempts; }
    const std::vector<std::unique_ptr<kre::fix::bin::Message>>& sent() const noexcept { return _sent; }
    kre::fix::bin::Message& last() { return *_sent.back(); }
    void clear()
    {
        _sent.clear();
        _attempts = 0;
    }

private:
    RWCString _topic;
    UMPCommon::UMPSenderDeleterCB _deleterCB;
    bool _fail = false;
    bool _keep = true;
    size_t _attempts = 0;
    std::vector<std::unique_ptr<kre::fix::bin::Message>> _sent;
};

}
