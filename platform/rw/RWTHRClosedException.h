#pragma once
// Stand-in for the class library's "buffer closed" exception.
#include <string>

#include "RWTHRxmsg.h"

class RWTHRClosedException : public RWTHRxmsg {
public:
    explicit RWTHRClosedException(const std::string& msg = "Buffer is closed") : RWTHRxmsg(msg) {}
    void raise() const override { throw *this; }
    RWTHRxmsg* clone() const override { return new RWTHRClosedException(*this); }
};
