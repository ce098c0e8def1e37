#pragma once
// A small client of the administration server: one connection, one command
// line at a time, each reply read up to its end-of-reply line.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace kre::app::core {

class AdminClient {
public:
    static constexpr std::chrono::milliseconds DefaultTimeout{30000};

    AdminClient() = default;
    ~AdminClient();
    AdminClient(const AdminClient&) = delete;
    AdminClient& operator=(const AdminClient&) = delete;

    // Each later read waits at most `timeout` for data.
    bool connect(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout = DefaultTimeout);
    bool connected() const noexcept { return _fd >= 0; }
    void close();

    // Sends the line with its newline and reads the reply: its lines joined
    // by "\n", unstuffed, without a final newline. False when the
    // connection fails, ends or times out first; error() says why.
    bool command(const std::string& line, std::string& reply);
    // Sends bytes as they are (a partial line, several lines).
    bool send(const std::string& bytes);
    bool readReply(std::string& reply);
    // True once the server has closed the connection (nothing more to read).
    bool closedByServer();

    const std::string& error() const noexcept { return _error; }

    // Connects, sends one line, reads its reply and disconnects.
    static std::optional<std::string> request(const std::string& host, std::uint16_t port, const std::string& line,
                                              std::chrono::milliseconds timeout = DefaultTimeout);

private:
    bool fail(const std::string& why);

    int _fd = -1;
    std::string _buffer;
    std::string _error;
};

} // namespace kre::app::core
