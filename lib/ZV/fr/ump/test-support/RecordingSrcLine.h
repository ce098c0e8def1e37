#pragma once
// A publishing line that keeps what it is given instead of sending it on the
// bus: tests and benchmarks read the messages back, and can make sends fail.
#include <cstddef>
#include <memory>
#include <vector>

#include <ZV/fixMessage/fixBinMessage/Message.h>
#include <ZV/fr/ump/FixRtrUMPSrcLine.h>

namespace kre::router::vumo::test {

class RecordingSrcLine : public FixRtrUMPSrcLine {
public:
    explicit RecordingSrcLine(const RWCString& topic) : FixRtrUMPSrcLine(topic) {}

    // A failing line keeps nothing. With keep false a send is only counted
    // (benchmarks).
    bool send(kre::fix::bin::Message& message, bool) override
    {
        ++_attempts;
        if (_fail) return false;
        if (_keep) _sent.push_back(std::make_unique<kre::fix::bin::Message>(message));
        return true;
    }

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
    bool _fail = false;
    bool _keep = true;
    size_t _attempts = 0;
    std::vector<std::unique_ptr<kre::fix::bin::Message>> _sent;
};

}
