#pragma once
// Stand-in for the class library's internet address: the host text and port
// it was made from. Resolution belongs to the classes built on it.
#include <string>
#include <utility>

class RWInetAddr {
public:
    RWInetAddr() = default;
    explicit RWInetAddr(std::string host, int port = 0) : _host(std::move(host)), _port(port) {}
    virtual ~RWInetAddr() = default;
    RWInetAddr(const RWInetAddr&) = default;
    RWInetAddr& operator=(const RWInetAddr&) = default;

    const std::string& host() const noexcept { return _host; }
    int port() const noexcept { return _port; }

protected:
    std::string _host;
    int _port = 0;
};
