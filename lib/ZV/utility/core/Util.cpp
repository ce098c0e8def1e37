#include "Util.h"

#include <toolkit/QVLog.h>

#include <cstdio>
#include <cstdlib>
#include <strings.h>

namespace kre::utility {

namespace {

bool hostRoleIsDevOrQA()
{
    const char* role = std::getenv("KRE_HOST_ROLE");
    return role != nullptr && (::strcasecmp(role, "dev") == 0 || ::strcasecmp(role, "qa") == 0);
}

}

bool Util::isDevQABox()
{
    static const bool devQA = hostRoleIsDevOrQA();
    return devQA;
}

void Abort(const char* reason)
{
    const char* text = reason != nullptr ? reason : "";
    QV_LOG(QVLog::Emergency) << "Aborting: " << text << QVLog::send;
    std::fprintf(stderr, "Aborting: %s\n", text);
    std::fflush(stderr);
    std::abort();
}

}
