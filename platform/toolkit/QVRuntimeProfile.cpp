#include "QVRuntimeProfile.h"

#include <cstdlib>
#include <vector>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace {

long bufferSize(int name)
{
    const long n = sysconf(name);
    return n > 0 ? n : 16384;
}

}

QVRuntimeProfile::QVRuntimeProfile()
{
    const uid_t uid = getuid();
    const gid_t gid = getgid();

    std::vector<char> buf(static_cast<size_t>(bufferSize(_SC_GETPW_R_SIZE_MAX)));
    passwd pw{};
    passwd* pwp = nullptr;
    if (getpwuid_r(uid, &pw, buf.data(), buf.size(), &pwp) == 0 && pwp) {
        if (pwp->pw_name) _userId = pwp->pw_name;
        if (pwp->pw_dir) _homeDirectory = pwp->pw_dir;
    }
    if (_userId.empty()) _userId = std::to_string(uid);
    if (_homeDirectory.empty()) {
        if (const char* home = std::getenv("HOME")) _homeDirectory = home;
    }

    std::vector<char> gbuf(static_cast<size_t>(bufferSize(_SC_GETGR_R_SIZE_MAX)));
    group gr{};
    group* grp = nullptr;
    if (getgrgid_r(gid, &gr, gbuf.data(), gbuf.size(), &grp) == 0 && grp && grp->gr_name) {
        _groupId = grp->gr_name;
    }
    if (_groupId.empty()) _groupId = std::to_string(gid);

    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0) _hostname = host;

    _processId = std::to_string(getpid());
}
