#include <app/AdminClient.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include <app/AdminServer.h>

#include <netdb.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace kre::app::core {

AdminClient::~AdminClient() { close(); }

bool AdminClient::fail(const std::string& why)
{
    _error = why;
    return false;
}

bool AdminClient::connect(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout)
{
    close();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (rc != 0) return fail(std::string("cannot resolve ") + host + ": " + gai_strerror(rc));
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> addresses(found, &freeaddrinfo);

    const int fd = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
    if (fd < 0) return fail(std::string("cannot create a socket: ") + std::strerror(errno));
    const timeval tv{static_cast<time_t>(timeout.count() / 1000),
                     static_cast<suseconds_t>(timeout.count() % 1000 * 1000)};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    if (::connect(fd, found->ai_addr, found->ai_addrlen) != 0) {
        const int err = errno;
        ::close(fd);
        return fail(std::string("cannot connect: ") + std::strerror(err));
    }
    _fd = fd;
    _error.clear();
    return true;
}

void AdminClient::close()
{
    if (_fd >= 0) ::close(_fd);
    _fd = -1;
    _buffer.clear();
}

bool AdminClient::send(const std::string& bytes)
{
    if (_fd < 0) return fail("not connected");
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(std::string("send failed: ") + std::strerror(errno));
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool AdminClient::readReply(std::string& reply)
{
    if (_fd < 0) return fail("not connected");
    reply.clear();
    bool first = true;
    std::size_t scanned = 0;
    for (;;) {
        std::size_t end;
        while ((end = _buffer.find('\n', scanned)) != std::string::npos) {
            std::string line = _buffer.substr(0, end);
            _buffer.erase(0, end + 1);
            scanned = 0;
            if (line == AdminServer::EndOfReply) return true;
            if (!first) reply += '\n';
            reply.append(line, !line.empty() && line.front() == '.' ? 1 : 0);
            first = false;
        }
        scanned = _buffer.size();
        char chunk[4096];
        const ssize_t n = ::recv(_fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return fail("timed out waiting for the reply");
        if (n < 0) return fail(std::string("receive failed: ") + std::strerror(errno));
        if (n == 0) return fail("connection closed before the end of the reply");
        _buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

bool AdminClient::command(const std::string& line, std::string& reply)
{
    return send(line + "\n") && readReply(reply);
}

bool AdminClient::closedByServer()
{
    if (_fd < 0) return true;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::recv(_fd, chunk, sizeof chunk, 0);
        if (n > 0) {
            _buffer.append(chunk, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || errno == ECONNRESET) return true;
        return false;
    }
}

std::optional<std::string> AdminClient::request(const std::string& host, std::uint16_t port, const std::string& line,
                                                std::chrono::milliseconds timeout)
{
    AdminClient client;
    std::string reply;
    if (!client.connect(host, port, timeout) || !client.command(line, reply)) return std::nullopt;
    return reply;
}

} // namespace kre::app::core
