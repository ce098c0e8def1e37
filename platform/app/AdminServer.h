#pragma once
// The framework's administration server: operators' command lines over TCP,
// answered through the administration manager.
//
// Wire form. A request is one line ending in "\n" ("\r\n" is accepted):
// words separated by blanks (spaces or tabs); a double-quoted part belongs
// to its word with its blanks, inside it \" and \\ stand for " and \, and
// "" is an empty argument. The first word is the command, "help" and
// "help <command>" included. The reply is its text, line by line, each
// line ending in "\n", then a line holding a single "." that ends it; a
// reply line that begins with "." is sent with one more "." in front, which
// the client removes. The connection stays open for the next line.
//
// Limits: a line longer than the configured length is refused with an
// error reply and the connection is closed; beyond the configured number
// of connections a new one gets an error reply and is closed. So that
// silent clients cannot hold every slot, a connection that sends nothing
// for the idle time-out after its last reply (or its opening), or leaves a
// line unfinished for the line time-out after its first byte, gets a
// notice and is closed, with a log line. The server binds to the
// configured address only, loopback unless configured otherwise.
//
// Operators. A command from a loopback peer runs as the Unix user owning
// the peer's socket (PeerUser.h): AdminMgr::getAdminUserID() answers that
// user on every thread the command runs on, while it runs. Commands from
// other peers run without a user. The users who may change orders are the
// configured operators, else the user the process runs as
// (AdminMgr::isAllowedOperator), set when the server starts.
//
// The AdminServer element of the application's configuration sets
// (readConfig), all optional:
//   <AdminServer address="127.0.0.1" port="7070" idleTimeout="300" lineTimeout="10"
//                operators="alice bob"/>
// the time-outs in whole seconds, from 1 to 86400; operators, user names
// separated by blanks.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QVTools/QVAdminCommandArgList.h>
#include <app/AdminMgrImpl.h>
#include <toolkit/QVXml.h>

namespace kre::app::core {

struct AdminServerConfig {
    // A numeric address or a host name; never empty.
    std::string address = "127.0.0.1";
    // 0 lets the system choose a free port; port() tells which.
    std::uint16_t port = 0;
    // Bytes before the newline.
    std::size_t maxLineLength = 64 * 1024;
    std::size_t maxConnections = 16;
    // Each from 1 ms to 24 h; start() refuses others.
    std::chrono::milliseconds idleTimeout = std::chrono::minutes(5);
    std::chrono::milliseconds lineTimeout = std::chrono::seconds(10);
    // The users who may change orders; none: the process's own user.
    std::vector<std::string> operators;
};

class AdminServer {
public:
    using Config = AdminServerConfig;

    static constexpr const char* EndOfReply = ".";

    explicit AdminServer(const AdminMgrImplPtr& mgr, const Config& config = Config());
    // Stops the server.
    ~AdminServer();
    AdminServer(const AdminServer&) = delete;
    AdminServer& operator=(const AdminServer&) = delete;

    const AdminMgrImplPtr& adminMgr() const noexcept { return _mgr; }
    const Config& config() const noexcept { return _config; }
    // False, changing nothing, while the server runs.
    bool setConfig(const Config& config);

    // Binds, listens and starts accepting; false (logged) when the address
    // cannot be resolved or bound. True at once when already running.
    bool start();
    // Closes the listener and every connection, fails the commands still
    // waiting for their reply, and joins every thread. A functor that is
    // running on a connection's thread is waited for.
    void stop();
    bool running() const noexcept { return _running.load(); }
    // The bound port while running, else 0.
    std::uint16_t port() const noexcept { return _port.load(); }
    std::size_t connectionCount() const;

    // Reads the attributes of the configuration's AdminServer element over
    // the settings in `config`; a null element changes nothing. False with
    // the reason for a value it cannot use.
    static bool readConfig(const QVHDOMElementPtr& element, Config& config, std::string& error);

    // Splits one command line into its words; false with a reason for an
    // unterminated quote.
    static bool splitCommandLine(const std::string& line, QVNetAdminArgs& words, std::string& error);
    // The reply text as sent: stuffed lines, then the end-of-reply line. A
    // final newline of the text adds no empty line.
    static std::string frameReply(const std::string& text);

private:
    struct Connection {
        int fd = -1;
        std::string peer;
        // The peer's Unix user; empty when not known. Set and read by the
        // connection's own thread.
        std::string user;
        std::thread thread;
        bool closed = false;
        std::optional<AdminMgrImpl::AdminResult> pending;
    };

    void acceptLoop();
    void accepted(int fd, const std::string& peer);
    void serve(Connection& connection);
    std::string answer(Connection& connection, const std::string& line);
    void reapFinished();

    AdminMgrImplPtr _mgr;
    Config _config;

    std::mutex _lifecycleMutex;
    std::atomic<bool> _running{false};
    std::atomic<std::uint16_t> _port{0};
    int _listenFd = -1;
    int _wakeFds[2] = {-1, -1};
    std::thread _acceptor;

    mutable std::mutex _mutex;
    bool _stopping = false;
    std::list<std::unique_ptr<Connection>> _connections;
};

} // namespace kre::app::core
