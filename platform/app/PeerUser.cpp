#include <app/PeerUser.h>

#include <app/base/AdminMgr.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace kre::app::core {

namespace {

// One end of a TCP socket as the kernel's table writes it: the address's
// 32-bit words in hex as they lie in memory, ":", the port in hex.
struct Ends {
    std::string v4Peer, v4Local;  // for /proc/net/tcp, empty when not IPv4
    std::string v6Peer, v6Local;  // for /proc/net/tcp6
};

std::string hexWords(const void* address, std::size_t words, std::uint16_t port)
{
    std::string out;
    char buffer[16];
    for (std::size_t i = 0; i < words; ++i) {
        std::uint32_t word = 0;
        std::memcpy(&word, static_cast<const char*>(address) + 4 * i, 4);
        std::snprintf(buffer, sizeof buffer, "%08X", word);
        out += buffer;
    }
    std::snprintf(buffer, sizeof buffer, ":%04X", port);
    return out + buffer;
}

bool isLoopback(const sockaddr_storage& a)
{
    if (a.ss_family == AF_INET) {
        const auto& in = reinterpret_cast<const sockaddr_in&>(a);
        return (ntohl(in.sin_addr.s_addr) >> 24) == 127;
    }
    if (a.ss_family != AF_INET6) return false;
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(a);
    if (IN6_IS_ADDR_LOOPBACK(&in6.sin6_addr)) return true;
    return IN6_IS_ADDR_V4MAPPED(&in6.sin6_addr) && in6.sin6_addr.s6_addr[12] == 127;
}

// The table forms of an address: plain IPv4 also for a mapped one.
void forms(const sockaddr_storage& a, std::string& v4, std::string& v6)
{
    if (a.ss_family == AF_INET) {
        const auto& in = reinterpret_cast<const sockaddr_in&>(a);
        v4 = hexWords(&in.sin_addr, 1, ntohs(in.sin_port));
        in6_addr mapped{};
        mapped.s6_addr[10] = mapped.s6_addr[11] = 0xFF;
        std::memcpy(&mapped.s6_addr[12], &in.sin_addr, 4);
        v6 = hexWords(&mapped, 4, ntohs(in.sin_port));
        return;
    }
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(a);
    v6 = hexWords(&in6.sin6_addr, 4, ntohs(in6.sin6_port));
    if (IN6_IS_ADDR_V4MAPPED(&in6.sin6_addr)) v4 = hexWords(&in6.sin6_addr.s6_addr[12], 1, ntohs(in6.sin6_port));
}

// The uid of the socket with these ends; false when the table has none.
bool findOwner(const char* table, const std::string& local, const std::string& remote, unsigned long& uid)
{
    if (local.empty()) return false;
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, localEnd, remoteEnd, state, queues, timer, retransmits;
        unsigned long owner = 0;
        if (!(fields >> slot >> localEnd >> remoteEnd >> state >> queues >> timer >> retransmits >> owner)) continue;
        if (localEnd == local && remoteEnd == remote) {
            uid = owner;
            return true;
        }
    }
    return false;
}

} // namespace

std::string loopbackPeerUser(int fd)
{
    sockaddr_storage peer{};
    sockaddr_storage local{};
    socklen_t peerLen = sizeof peer;
    socklen_t localLen = sizeof local;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLen) != 0)
        return {};
    if (!isLoopback(peer)) return {};
    Ends ends;
    forms(peer, ends.v4Peer, ends.v6Peer);
    forms(local, ends.v4Local, ends.v6Local);
    unsigned long uid = 0;
    // The peer's socket: its local end is our peer, its remote end is us.
    if (findOwner("/proc/net/tcp", ends.v4Peer, ends.v4Local, uid) ||
        findOwner("/proc/net/tcp6", ends.v6Peer, ends.v6Local, uid))
        return AdminMgr::userName(uid);
    return {};
}

} // namespace kre::app::core
