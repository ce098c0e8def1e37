#pragma once
// Raised by the archiver when a value cannot be streamed.
#include <string>

#include <ZV/utility/core/BaseException.h>

namespace kre::archiver {

class KREArchiverException : public kre::utility::BaseException {
public:
    // `object` is the value concerned, named by its address in the text.
    KREArchiverException(const void* object, const char* expression, const char* file, int line);

    const void* object() const noexcept { return _object; }

    void raise() const override { throw *this; }
    RWTHRxmsg* clone() const override { return new KREArchiverException(*this); }

private:
    const void* _object;
};

}
