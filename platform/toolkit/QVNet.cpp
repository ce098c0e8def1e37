#include "QVNet.h"

#include <cstring>
#include <strings.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <unistd.h>

namespace {

bool isLoopback(const sockaddr_storage& sa)
{
    if (sa.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&sa);
        return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
    }
    if (sa.ss_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&sa);
        if (IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr)) return true;
        return IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr) && in6->sin6_addr.s6_addr[12] == 127;
    }
    return false;
}

bool sameAddress(const sockaddr_storage& a, const sockaddr* b)
{
    if (!b || a.ss_family != b->sa_family) return false;
    if (a.ss_family == AF_INET) {
        return reinterpret_cast<const sockaddr_in*>(&a)->sin_addr.s_addr ==
               reinterpret_cast<const sockaddr_in*>(b)->sin_addr.s_addr;
    }
    if (a.ss_family == AF_INET6) {
        return std::memcmp(&reinterpret_cast<const sockaddr_in6*>(&a)->sin6_addr,
                           &reinterpret_cast<const sockaddr_in6*>(b)->sin6_addr,
                           sizeof(in6_addr)) == 0;
    }
    return false;
}

std::string ownHostName()
{
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return std::string();
    return name;
}

bool sameName(const std::string& a, const std::string& b)
{
    return !a.empty() && a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

QVNetInetAddress::AddrError errorOf(int gai)
{
    switch (gai) {
    case 0: return QVNetInetAddress::NoError;
    case EAI_NONAME:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
#endif
        return QVNetInetAddress::HostNotFound;
    case EAI_SERVICE: return QVNetInetAddress::ServiceNotFound;
    case EAI_AGAIN:
    case EAI_FAIL: return QVNetInetAddress::Unresolved;
    case EAI_FAMILY:
    case EAI_SOCKTYPE: return QVNetInetAddress::BadAddress;
    default: return QVNetInetAddress::UnknownError;
    }
}

}

int QVNetInetAddressResolver::resolve(const std::string& host)
{
    _addresses.clear();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &list);
    if (rc != 0) return rc;
    for (addrinfo* ai = list; ai; ai = ai->ai_next) {
        if (!ai->ai_addr || ai->ai_addrlen > sizeof(sockaddr_storage)) continue;
        sockaddr_storage sa{};
        std::memcpy(&sa, ai->ai_addr, ai->ai_addrlen);
        _addresses.push_back(sa);
    }
    freeaddrinfo(list);
    return 0;
}

QVNetInetAddress::QVNetInetAddress(const std::string& host) : RWInetAddr(host)
{
    if (host.empty() || host.find_first_of(" \t\r\n") != std::string::npos) {
        _errorState = InvalidFormat;
        _errorMessage = "invalid host text \"" + host + "\"";
        return;
    }
    const int rc = _resolver.resolve(host);
    _errorState = errorOf(rc);
    if (rc != 0) _errorMessage = std::string(gai_strerror(rc)) + ": \"" + host + "\"";
}

bool QVNetInetAddress::isLocalHostAddress() const
{
    if (_host.empty()) return false;
    static const char* const loopbackNames[] = {"localhost", "localhost.localdomain",
                                                "ip6-localhost", "ip6-loopback"};
    for (const char* n : loopbackNames) {
        if (sameName(_host, n)) return true;
    }
    const std::string self = ownHostName();
    if (sameName(_host, self)) return true;
    // The short form of this host's name ("box" for "box.example.com").
    const size_t dot = self.find('.');
    if (dot != std::string::npos && sameName(_host, self.substr(0, dot))) return true;

    const auto& addrs = _resolver.addresses();
    for (const auto& a : addrs) {
        if (isLoopback(a)) return true;
    }
    if (addrs.empty()) return false;
    ifaddrs* ifs = nullptr;
    if (getifaddrs(&ifs) != 0) return false;
    bool local = false;
    for (ifaddrs* i = ifs; i && !local; i = i->ifa_next) {
        for (const auto& a : addrs) {
            if (sameAddress(a, i->ifa_addr)) {
                local = true;
                break;
            }
        }
    }
    freeifaddrs(ifs);
    return local;
}
