#pragma once
// Base of the utility library's and the framework's exceptions.
#include <string>

#include <toolkit/QVBaseException.h>

namespace kre::utility {

class BaseException : public QVBaseException {
public:
    explicit BaseException(const std::string& message) : QVBaseException(message) {}
    void raise() const override { throw *this; }
    RWTHRxmsg* clone() const override { return new BaseException(*this); }
};

} // namespace kre::utility
