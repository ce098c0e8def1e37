#pragma once
// The exception that set-up and wiring faults throw to end the application.
#include <ZV/utility/core/BaseException.h>
#include <rw/RWCString.h>

namespace kre::app::core {

class ShutdownException : public kre::utility::BaseException {
public:
    explicit ShutdownException(const RWCString& message) : kre::utility::BaseException(message.std()) {}
    void raise() const override { throw *this; }
    RWTHRxmsg* clone() const override { return new ShutdownException(*this); }
};

} // namespace kre::app::core
