#pragma once
// Stand-in for the toolkit library's exception family.
#include <exception>
#include <string>

#include <rw/RWTHRxmsg.h>

class QVBaseException : public RWTHRxmsg, public std::exception {
public:
    explicit QVBaseException(const std::string& msg = std::string()) : RWTHRxmsg(msg) {}
    const char* what() const noexcept override { return why(); }
    void raise() const override { throw *this; }
    RWTHRxmsg* clone() const override { return new QVBaseException(*this); }
};

#define QV_DERIVED_EXCEPTION(Name, DefaultText)                                  \
    class Name : public QVBaseException {                                         \
    public:                                                                       \
        explicit Name(const std::string& msg = DefaultText) : QVBaseException(msg) {} \
        void raise() const override { throw *this; }                              \
        RWTHRxmsg* clone() const override { return new Name(*this); }             \
    }

QV_DERIVED_EXCEPTION(QVPCQueueClosedException, "QVPCQueue is closed");
QV_DERIVED_EXCEPTION(QVFastStreamException, "QVFastStream error");
QV_DERIVED_EXCEPTION(QVBufferUnderflowException, "buffer underflow");
// A failed system call, raised through QVBaseInternal::qvRaiseError.
QV_DERIVED_EXCEPTION(QVSystemException, "system call failed");

namespace QVBaseInternal {
// Raises a failed system call: the text names the call, err is its errno.
[[noreturn]] void qvRaiseError(const char* text, int err);
}
