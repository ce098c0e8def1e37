#include "NameValuePair.h"

#include <cstdio>

namespace kre::archiver {

namespace {

std::string exceptionText(const void* object, const char* expression, const char* file, int line)
{
    char address[32];
    std::snprintf(address, sizeof address, "%p", object);
    return std::string("Archiver check failed: ") + (expression ? expression : "") + " at " + (file ? file : "") + ":" +
           std::to_string(line) + " (object " + address + ")";
}

}

KREArchiverException::KREArchiverException(const void* object, const char* expression, const char* file, int line)
    : BaseException(exceptionText(object, expression, file, line)), _object(object)
{
}

void NameValuePairBase::streamOut(Archive&) const
{
    throw KREArchiverException(this, "false", __FILE__, __LINE__);
}

void NameValuePairBase::streamIn(Archive&) const
{
    throw KREArchiverException(this, "false", __FILE__, __LINE__);
}

}
