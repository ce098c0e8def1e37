#include <app/AdminServer.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <utility>
#include <vector>

#include <app/PeerUser.h>
#include <toolkit/QVLog.h>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace kre::app::core {

namespace {

// A client that stops reading cannot hold its connection's thread longer.
constexpr int SendTimeoutSeconds = 10;
// Pause after a failed accept (out of descriptors), so the loop does not spin.
constexpr int AcceptRetryMs = 100;

// Bounds of both time-outs; the upper one keeps every deadline and wait in range.
constexpr std::chrono::milliseconds MinTimeout{1};
constexpr std::chrono::milliseconds MaxTimeout = std::chrono::hours(24);

const char* const StoppingText = "Administration server stopping";

std::string durationText(std::chrono::milliseconds d)
{
    if (d.count() % 1000 == 0) return std::to_string(d.count() / 1000) + " s";
    return std::to_string(d.count()) + " ms";
}

// A whole decimal number from `min` to `max`, nothing else.
bool readNumber(const std::string& text, long min, long max, long& value)
{
    if (text.empty() || text[0] < '0' || text[0] > '9') return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text.c_str(), &end, 10);
    return *end == '\0' && errno == 0 && value >= min && value <= max;
}

std::string errnoText(int err) { return std::strerror(err); }

std::string peerName(const sockaddr_storage& addr, socklen_t len)
{
    char host[NI_MAXHOST];
    char service[NI_MAXSERV];
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&addr), len, host, sizeof host, service, sizeof service,
                    NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return "?";
    if (addr.ss_family == AF_INET6) return "[" + std::string(host) + "]:" + service;
    return std::string(host) + ":" + service;
}

bool sendAll(int fd, const std::string& data, int flags = 0)
{
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::send(fd, data.data() + done, data.size() - done, flags | MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

AdminServer::AdminServer(const AdminMgrImplPtr& mgr, const Config& config) : _mgr(mgr), _config(config) {}

AdminServer::~AdminServer() { stop(); }

bool AdminServer::setConfig(const Config& config)
{
    std::lock_guard<std::mutex> lock(_lifecycleMutex);
    if (_running) return false;
    _config = config;
    return true;
}

bool AdminServer::start()
{
    std::lock_guard<std::mutex> lock(_lifecycleMutex);
    if (_running) return true;
    if (!_mgr) {
        QV_LOG(QVLog::Error) << "Administration server has no administration manager" << QVLog::send;
        return false;
    }
    if (_config.address.empty()) {
        QV_LOG(QVLog::Error) << "Administration server has no address to bind to" << QVLog::send;
        return false;
    }
    AdminMgr::setAllowedOperators(_config.operators);
    for (const std::chrono::milliseconds t : {_config.idleTimeout, _config.lineTimeout}) {
        if (t < MinTimeout || t > MaxTimeout) {
            QV_LOG(QVLog::Error) << "Administration server time-out of " << t.count()
                                 << " ms out of range (1 ms to 24 h)" << QVLog::send;
            return false;
        }
    }
    const std::string where = "{" + _config.address + ":" + std::to_string(_config.port) + "}";

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(_config.address.c_str(), std::to_string(_config.port).c_str(), &hints, &found);
    if (rc != 0) {
        QV_LOG(QVLog::Error) << "Administration server cannot resolve " << where << ": " << gai_strerror(rc)
                             << QVLog::send;
        return false;
    }
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> addresses(found, &freeaddrinfo);

    const int fd = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
    if (fd < 0) {
        QV_LOG(QVLog::Error) << "Administration server cannot create a socket: " << errnoText(errno) << QVLog::send;
        return false;
    }
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, found->ai_addr, found->ai_addrlen) != 0 ||
        ::listen(fd, static_cast<int>(_config.maxConnections)) != 0) {
        const int err = errno;
        ::close(fd);
        QV_LOG(QVLog::Error) << "Administration server cannot listen on " << where << ": " << errnoText(err)
                             << QVLog::send;
        return false;
    }
    sockaddr_storage bound{};
    socklen_t boundLen = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &boundLen);
    if (::pipe2(_wakeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        const int err = errno;
        ::close(fd);
        QV_LOG(QVLog::Error) << "Administration server cannot create its wake-up pipe: " << errnoText(err)
                             << QVLog::send;
        return false;
    }

    _listenFd = fd;
    _port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6&>(bound).sin6_port
                                              : reinterpret_cast<const sockaddr_in&>(bound).sin_port);
    {
        std::lock_guard<std::mutex> guard(_mutex);
        _stopping = false;
    }
    _acceptor = std::thread([this] { acceptLoop(); });
    _running = true;
    QV_LOG(QVLog::Notice) << "Administration server listening on {" << peerName(bound, boundLen) << "}"
                          << QVLog::send;
    return true;
}

void AdminServer::stop()
{
    std::lock_guard<std::mutex> lock(_lifecycleMutex);
    if (!_running) return;
    {
        std::lock_guard<std::mutex> guard(_mutex);
        _stopping = true;
    }
    const char wake = 1;
    while (::write(_wakeFds[1], &wake, 1) < 0 && errno == EINTR) {
    }
    _acceptor.join();
    ::close(_listenFd);
    _listenFd = -1;

    std::list<std::unique_ptr<Connection>> connections;
    {
        std::lock_guard<std::mutex> guard(_mutex);
        // Wakes every thread blocked on its socket or waiting for a reply;
        // each closes its own descriptor.
        for (const auto& c : _connections) {
            if (!c->closed) ::shutdown(c->fd, SHUT_RDWR);
            if (c->pending) c->pending->setException(StoppingText);
        }
        connections.swap(_connections);
    }
    for (const auto& c : connections) c->thread.join();

    ::close(_wakeFds[0]);
    ::close(_wakeFds[1]);
    _wakeFds[0] = _wakeFds[1] = -1;
    _port = 0;
    _running = false;
    QV_LOG(QVLog::Notice) << "Administration server stopped" << QVLog::send;
}

std::size_t AdminServer::connectionCount() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    std::size_t n = 0;
    for (const auto& c : _connections) n += c->closed ? 0 : 1;
    return n;
}

void AdminServer::acceptLoop()
{
    for (;;) {
        pollfd fds[2] = {{_listenFd, POLLIN, 0}, {_wakeFds[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            QV_LOG(QVLog::Error) << "Administration server stops accepting: " << errnoText(errno) << QVLog::send;
            return;
        }
        if (fds[1].revents != 0) return;
        if (fds[0].revents == 0) continue;

        sockaddr_storage peer{};
        socklen_t peerLen = sizeof peer;
        const int fd = ::accept4(_listenFd, reinterpret_cast<sockaddr*>(&peer), &peerLen, SOCK_CLOEXEC);
        if (fd < 0) {
            const int err = errno;
            if (err == EINTR || err == EAGAIN || err == ECONNABORTED) continue;
            QV_LOG(QVLog::Error) << "Administration server cannot accept a connection: " << errnoText(err)
                                 << QVLog::send;
            pollfd wake = {_wakeFds[0], POLLIN, 0};
            if (::poll(&wake, 1, AcceptRetryMs) > 0) return;
            continue;
        }
        reapFinished();
        accepted(fd, peerName(peer, peerLen));
    }
}

void AdminServer::accepted(int fd, const std::string& peer)
{
    std::lock_guard<std::mutex> lock(_mutex);
    std::size_t open = 0;
    for (const auto& c : _connections) open += c->closed ? 0 : 1;
    if (open >= _config.maxConnections) {
        QV_LOG(QVLog::Warning) << "Administration connection from {" << peer << "} refused: "
                               << _config.maxConnections << " connections open" << QVLog::send;
        sendAll(fd,
                frameReply("Too many administration connections (" + std::to_string(_config.maxConnections) +
                           "); try again later"),
                MSG_DONTWAIT);
        ::close(fd);
        return;
    }
    auto connection = std::make_unique<Connection>();
    connection->fd = fd;
    connection->peer = peer;
    Connection& c = *connection;
    _connections.push_back(std::move(connection));
    c.thread = std::thread([this, &c] { serve(c); });
}

void AdminServer::reapFinished()
{
    std::list<std::unique_ptr<Connection>> finished;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        for (auto it = _connections.begin(); it != _connections.end();) {
            auto next = std::next(it);
            if ((*it)->closed) finished.splice(finished.end(), _connections, it);
            it = next;
        }
    }
    for (const auto& c : finished) c->thread.join();
}

void AdminServer::serve(Connection& c)
{
    using Clock = std::chrono::steady_clock;
    const timeval sendTimeout{SendTimeoutSeconds, 0};
    ::setsockopt(c.fd, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout);
    // On this thread: reading the socket table holds up no other connection.
    c.user = loopbackPeerUser(c.fd);
    const std::size_t maxLine = _config.maxLineLength;
    const std::chrono::milliseconds idleTimeout = _config.idleTimeout;
    const std::chrono::milliseconds lineTimeout = _config.lineTimeout;
    std::string buffer;
    char chunk[4096];
    // While the buffer is empty, the end of the idle time; else the time by
    // which the line begun in it must end.
    Clock::time_point deadline = Clock::now() + idleTimeout;
    bool open = true;
    while (open) {
        std::size_t end;
        bool answered = false;
        while (open && (end = buffer.find('\n')) != std::string::npos && end <= maxLine) {
            std::string line = buffer.substr(0, end);
            buffer.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            open = sendAll(c.fd, frameReply(answer(c, line)));
            answered = true;
        }
        if (!open) break;
        if (buffer.find('\n') != std::string::npos || buffer.size() > maxLine) {
            QV_LOG(QVLog::Warning) << "Administration connection from {" << c.peer
                                   << "} closed: command line longer than " << maxLine << " bytes" << QVLog::send;
            sendAll(c.fd, frameReply("Command line longer than " + std::to_string(maxLine) +
                                     " bytes refused; connection closed"));
            break;
        }
        // The time taken by a command does not count against its client.
        if (answered) deadline = Clock::now() + (buffer.empty() ? idleTimeout : lineTimeout);

        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            const bool idle = buffer.empty();
            const std::string limit = durationText(idle ? idleTimeout : lineTimeout);
            QV_LOG(QVLog::Warning) << "Administration connection from {" << c.peer << "} closed: "
                                   << (idle ? "idle for more than " : "command line not complete within ") << limit
                                   << QVLog::send;
            sendAll(c.fd,
                    frameReply((idle ? "Idle for more than " : "Command line not complete within ") + limit +
                               "; connection closed"),
                    MSG_DONTWAIT);
            break;
        }
        pollfd ready = {c.fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(std::min<long long>(left.count(), INT_MAX)));
        if (polled == 0 || (polled < 0 && errno == EINTR)) continue;
        if (polled < 0) break;
        const ssize_t n = ::recv(c.fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (buffer.empty()) deadline = Clock::now() + lineTimeout;
        buffer.append(chunk, static_cast<std::size_t>(n));
    }
    std::lock_guard<std::mutex> lock(_mutex);
    ::close(c.fd);
    c.closed = true;
}

std::string AdminServer::answer(Connection& c, const std::string& line)
{
    QVNetAdminArgs words;
    std::string error;
    if (!splitCommandLine(line, words, error)) return error;
    if (words.empty()) return std::string();
    const RWCString word(words.front());
    QV_LOG(QVLog::Info) << "Administration command {" << word << "} from {" << c.peer << "}" << QVLog::send;

    // Carried by the command to every thread that runs it.
    AdminMgr::OperatorScope operatorScope(c.user);
    AdminMgrImpl::AdminResult result = _mgr->submit(words);
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_stopping) result.setException(StoppingText);
        c.pending = result;
    }
    const RWCString reply = _mgr->awaitReply(word, result);
    {
        std::lock_guard<std::mutex> lock(_mutex);
        c.pending.reset();
    }
    return reply.std();
}

bool AdminServer::readConfig(const QVHDOMElementPtr& element, Config& config, std::string& error)
{
    if (!element) return true;
    Config read = config;
    std::string text;
    if (element->getAttribute("address", text)) {
        if (text.empty()) {
            error = "empty administration server address";
            return false;
        }
        read.address = text;
    }
    long value = 0;
    if (element->getAttribute("port", text)) {
        if (!readNumber(text, 0, 65535, value)) {
            error = "invalid administration server port {" + text + "}";
            return false;
        }
        read.port = static_cast<std::uint16_t>(value);
    }
    const std::pair<const char*, std::chrono::milliseconds Config::*> timeouts[] = {
        {"idleTimeout", &Config::idleTimeout}, {"lineTimeout", &Config::lineTimeout}};
    for (const auto& [name, field] : timeouts) {
        if (!element->getAttribute(name, text)) continue;
        if (!readNumber(text, std::chrono::ceil<std::chrono::seconds>(MinTimeout).count(),
                        std::chrono::floor<std::chrono::seconds>(MaxTimeout).count(), value)) {
            error = std::string("invalid administration server ") + name + " {" + text + "}";
            return false;
        }
        read.*field = std::chrono::seconds(value);
    }
    if (element->getAttribute("operators", text)) {
        read.operators.clear();
        std::istringstream names(text);
        for (std::string name; names >> name;) read.operators.push_back(name);
    }
    config = read;
    return true;
}

bool AdminServer::splitCommandLine(const std::string& line, QVNetAdminArgs& words, std::string& error)
{
    words.clear();
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char ch = line[i];
        if (quoted) {
            if (ch == '"') {
                quoted = false;
            } else if (ch == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
                word += line[++i];
            } else {
                word += ch;
            }
        } else if (ch == ' ' || ch == '\t') {
            if (inWord) words.push_back(std::move(word));
            word.clear();
            inWord = false;
        } else {
            inWord = true;
            if (ch == '"')
                quoted = true;
            else
                word += ch;
        }
    }
    if (quoted) {
        words.clear();
        error = "Unterminated quote in command line";
        return false;
    }
    if (inWord) words.push_back(std::move(word));
    return true;
}

std::string AdminServer::frameReply(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + 8);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (text[start] == '.') out += '.';
        out.append(text, start, end - start);
        out += '\n';
        start = end + 1;
    }
    out += EndOfReply;
    out += '\n';
    return out;
}

} // namespace kre::app::core
