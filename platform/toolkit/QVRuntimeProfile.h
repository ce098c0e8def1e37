#pragma once
// Stand-in for the toolkit's profile of the running process, taken once at
// construction.
#include <string>

class QVRuntimeProfile {
public:
    QVRuntimeProfile();

    // The login name of the real user; its number when it has none.
    const std::string& userId() const noexcept { return _userId; }
    const std::string& homeDirectory() const noexcept { return _homeDirectory; }
    const std::string& hostname() const noexcept { return _hostname; }
    const std::string& processId() const noexcept { return _processId; }
    // The name of the real group; its number when it has none.
    const std::string& groupId() const noexcept { return _groupId; }

private:
    std::string _userId;
    std::string _homeDirectory;
    std::string _hostname;
    std::string _processId;
    std::string _groupId;
};
