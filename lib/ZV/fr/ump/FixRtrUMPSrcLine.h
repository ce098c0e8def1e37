#pragma once
// One publishing line: the bus source of one topic. What a line does with a
// message (the bus send, size and flight-size control) belongs to each kind
// of line; here is what every line shares: its topic and the callback run
// when the line is taken out of service.
#include <boost/function.hpp>

#include <ZV/fr/ump/UMPSender.h>
#include <rw/RWCString.h>

namespace kre::router::vumo {

class FixRtrUMPSrcLine : public UMPSender {
public:
    using DeleterCallback = boost::function<void(UMPSender*)>;

    explicit FixRtrUMPSrcLine(const RWCString& topic) : _topic(topic) {}

    const RWCString& topic() const noexcept { return _topic; }

    // Takes the callback; false, keeping the first, when one is already set
    // or the callback is empty.
    bool setDeleterCB(const DeleterCallback& cb)
    {
        if (cb.empty() || !_deleterCB.empty()) return false;
        _deleterCB = cb;
        return true;
    }
    const DeleterCallback& deleterCB() const noexcept { return _deleterCB; }

private:
    RWCString _topic;
    DeleterCallback _deleterCB;
};

}
