#include <app/base/AdminMgr.h>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <utility>

namespace kre::app::core {

namespace {

thread_local std::string currentOperator;

std::mutex allowedMutex;
std::vector<std::string> allowedOperators;

}

std::string AdminMgr::getAdminTTYOwner()
{
    return currentOperator;
}

std::string AdminMgr::getAdminUserID()
{
    return currentOperator;
}

AdminMgr::OperatorScope::OperatorScope(std::string user) : _previous(std::exchange(currentOperator, std::move(user)))
{
}

AdminMgr::OperatorScope::~OperatorScope()
{
    currentOperator = std::move(_previous);
}

void AdminMgr::setAllowedOperators(const std::vector<std::string>& users)
{
    std::lock_guard<std::mutex> lock(allowedMutex);
    allowedOperators = users;
}

bool AdminMgr::isAllowedOperator(const std::string& user)
{
    if (user.empty()) return false;
    {
        std::lock_guard<std::mutex> lock(allowedMutex);
        if (!allowedOperators.empty())
            return std::find(allowedOperators.begin(), allowedOperators.end(), user) != allowedOperators.end();
    }
    return user == processUser();
}

std::string AdminMgr::processUser()
{
    return userName(geteuid());
}

std::string AdminMgr::userName(unsigned long uid)
{
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(static_cast<uid_t>(uid), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
        return found->pw_name;
    return std::to_string(uid);
}

} // namespace kre::app::core
