#pragma once
// Host facts and the process stop used by checks that must not go unnoticed
// on development and QA machines.
//
// Host rule: a host is a development or QA host when the environment variable
// "KRE_HOST_ROLE" holds "dev" or "qa" (any letter case) when the process
// starts. Production hosts leave it unset (or set "prod"), so the default is
// "not a development/QA host".
namespace kre::utility {

class Util {
public:
    // Read once, on the first call; later changes of the environment are not seen.
    static bool isDevQABox();
};

// Logs the reason at priority Emergency, writes it to stderr and ends the
// process at once (abnormal termination, core file where enabled).
[[noreturn]] void Abort(const char* reason);

}
