#pragma once
// A nats-server with JetStream for one test or benchmark: started on
// 127.0.0.1 on a port the server picks itself (so never one in use), with a
// fresh store folder, and stopped by its process id, which is waited for.
// The folder goes with it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace lbm::testing {

class NatsServer {
public:
    NatsServer() { start(); }
    ~NatsServer() { stop(); }
    NatsServer(const NatsServer&) = delete;
    NatsServer& operator=(const NatsServer&) = delete;

    // "nats://127.0.0.1:port", or "" when the server did not come up.
    const std::string& url() const noexcept { return _url; }
    bool running() const noexcept { return _pid > 0 && !_url.empty(); }
    pid_t pid() const noexcept { return _pid; }
    const std::string& folder() const noexcept { return _dir; }
    // What the server logged, for a failure's message.
    std::string log() const
    {
        std::ifstream in(_dir + "/log");
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    // Stops the server (SIGTERM, then SIGKILL if it lingers) and waits for it.
    void stop()
    {
        if (_pid > 0) {
            ::kill(_pid, SIGTERM);
            if (!reaped(std::chrono::seconds(5))) {
                ::kill(_pid, SIGKILL);
                int status = 0;
                ::waitpid(_pid, &status, 0);
            }
            _pid = -1;
        }
        _url.clear();
        if (!_dir.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(_dir, ec);
            _dir.clear();
        }
    }

private:
    void start()
    {
        char tmpl[] = "/tmp/lbm-nats-XXXXXX";
        const char* made = ::mkdtemp(tmpl);
        if (!made) return;
        _dir = made;
        // Everything the child needs is made before the fork: it only execs.
        std::vector<std::string> args{"nats-server", "-js",           "-a",  "127.0.0.1",
                                      "-p",          "-1",            "-sd", _dir + "/store",
                                      "-l",          _dir + "/log",   "--ports_file_dir", _dir};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        _pid = ::fork();
        if (_pid == 0) {
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        if (_pid < 0) return;
        // The server writes its ports file once it listens for clients.
        const std::string portsFile = _dir + "/nats-server_" + std::to_string(_pid) + ".ports";
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until) {
            std::ifstream in(portsFile);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const size_t at = text.find("nats://");
            if (at != std::string::npos) {
                const size_t end = text.find('"', at);
                if (end != std::string::npos) {
                    _url = text.substr(at, end - at);
                    return;
                }
            }
            if (reaped(std::chrono::milliseconds(0))) {
                _pid = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    // Waits up to d for the server to exit; true once it has been reaped.
    bool reaped(std::chrono::steady_clock::duration d)
    {
        const auto until = std::chrono::steady_clock::now() + d;
        for (;;) {
            int status = 0;
            const pid_t r = ::waitpid(_pid, &status, WNOHANG);
            if (r == _pid || r < 0) return true;
            if (std::chrono::steady_clock::now() >= until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    pid_t _pid = -1;
    std::string _dir;
    std::string _url;
};

}
