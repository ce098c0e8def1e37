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

// A thread exception with a fixed default text.
#define RW_THR_DERIVED_EXCEPTION(Name, DefaultText)                                 \
    class Name : public RWTHRxmsg {                                                  \
    public:                                                                          \
        explicit Name(const std::string& msg = DefaultText) : RWTHRxmsg(msg) {}      \
        void raise() const override { throw *this; }                                 \
        RWTHRxmsg* clone() const override { return new Name(*this); }                \
    }
