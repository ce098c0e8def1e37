#include "QVBaseException.h"

#include <cstring>

namespace QVBaseInternal {

void qvRaiseError(const char* text, int err)
{
    std::string msg(text ? text : "");
    msg += ": ";
    msg += std::strerror(err);
    throw QVSystemException(msg);
}

}
