#pragma once
// The connection kinds of the router library itself.
//
// "FixSession": a FIX session without a network. "@up" ("true" or "false",
// default false) says whether it comes up when started. It keeps what it
// is sent (its persisted messages), logs each send as text FIX with its
// sequence number, and moves its persisted messages to tape when asked.
//
// "FixRtrTestLine": a line driven by tests. "@transient", "@up" and
// "@refuse" ("true" refuses every send) configure it, "@lineType" names
// the type it reports (default "FixRtrTestLine"). Tests inject received
// messages, status changes, alerts and queued counts.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <fixrtr/FixRtrConnection.h>

namespace kre::router::vumo {

class FixSessionLine : public FixRtrConnection {
public:
    static const RWCString Type;
    FixSessionLine(const RWCString& name, bool upWhenStarted);

    const RWCString& lineType() const override { return Type; }
    RWCString address() const override { return RWCString("session:" + name().std()); }
    bool isUp() const override { return _up.load(std::memory_order_relaxed); }
    void start() override;
    void stop() override;
    bool send(const ZVFixMessagePtr& message) override;
    unsigned long numMsgsPersisted() const override;
    unsigned long numMsgsPersistedWithAdaptiveTape(bool adaptive) const override;
    unsigned int freePmapMemoryUsingTape(PmapLimitValue limit) override;
    bool setPmapLimitInMB(unsigned int mb, RWCString& reason) override;
    bool offline(RWCString& reason) override;
    RWCString printStatus(bool details) const override;

    std::vector<ZVFixMessage> sent() const;

private:
    const bool _upWhenStarted;
    std::atomic<bool> _up{false};
    mutable std::mutex _lock;
    std::vector<ZVFixMessage> _sent;
    std::size_t _onTape = 0;  // the first _onTape of _sent
    std::size_t _bytes = 0;
    std::uint32_t _seqNo = 0;
    unsigned int _pmapLimitMB = 64;
};

class FixRtrTestLine : public FixRtrConnection {
public:
    static const RWCString Type;
    FixRtrTestLine(const RWCString& name, const RWCString& lineType, bool transient, bool up, bool refuse);

    const RWCString& lineType() const override { return _lineType; }
    RWCString address() const override { return RWCString("test:" + name().std()); }
    bool isUp() const override { return _up.load(std::memory_order_relaxed); }
    bool isTransient() const override { return _transient; }
    bool send(const ZVFixMessagePtr& message) override;
    bool send(const ZVFixMessagePtr& changed, const ZVFixMessagePtr& unchanged, const RWCString& source) override;
    unsigned long numMsgsPersisted() const override { return _queued.load(std::memory_order_relaxed); }
    unsigned long numMsgsPersistedWithAdaptiveTape(bool adaptive) const override;
    unsigned int freePmapMemoryUsingTape(PmapLimitValue limit) override;
    bool setPmapLimitInMB(unsigned int mb, RWCString& reason) override;

    // Test side.
    void inject(const ZVFixMessagePtr& message, std::uint32_t seqNo, const AckFunctor& ack = AckFunctor());
    void setUp(bool up, const RWCString& reason);
    void raise(const RWCString& type, const RWCString& desc) const { reportAlert(type, desc); }
    void setQueued(unsigned long n) noexcept { _queued.store(n, std::memory_order_relaxed); }
    void setRefuse(bool refuse) noexcept { _refuse.store(refuse, std::memory_order_relaxed); }
    struct Sent {
        ZVFixMessage message;
        bool withUnchanged;
        ZVFixMessage unchanged;
    };
    std::vector<Sent> sent() const;
    // Each call: its limit value.
    std::vector<PmapLimitValue> freeCalls() const;
    unsigned int pmapLimitMB() const;

private:
    bool record(const ZVFixMessagePtr& message, const ZVFixMessagePtr* unchanged);

    RWCString _lineType;
    const bool _transient;
    std::atomic<bool> _up;
    std::atomic<bool> _refuse;
    std::atomic<unsigned long> _queued{0};
    mutable std::mutex _lock;
    std::vector<Sent> _sent;
    std::vector<PmapLimitValue> _freeCalls;
    unsigned int _pmapLimitMB = 64;
};

namespace detail {
// The two kinds' factories; the registry takes them when it is made.
void addBuiltInLines(std::map<std::string, FixRtrConnectionKinds::Factory>& factories);
} // namespace detail

} // namespace kre::router::vumo
