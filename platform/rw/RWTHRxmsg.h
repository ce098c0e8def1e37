#pragma once
// Stand-in for the class library's thread-message exception base.
#include <string>
#include <utility>

class RWTHRxmsg {
public:
    explicit RWTHRxmsg(std::string msg = std::string()) : _msg(std::move(msg)) {}
    virtual ~RWTHRxmsg() = default;
    RWTHRxmsg(const RWTHRxmsg&) = default;
    RWTHRxmsg& operator=(const RWTHRxmsg&) = default;

    virtual void raise() const { throw *this; }
    virtual RWTHRxmsg* clone() const { return new RWTHRxmsg(*this); }
    const char* why() const noexcept { return _msg.c_str(); }

private:
    std::string _msg;
};
