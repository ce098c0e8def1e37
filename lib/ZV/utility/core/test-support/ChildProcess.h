#pragma once
// A program run by a test as a child process, with pipes on its standard
// streams, in the given working directory (the test's own when empty);
// killed with SIGKILL and waited for at the latest when it goes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace kre::utility::testsupport {

class ChildProcess {
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::string& workingDirectory = std::string())
    {
        std::vector<std::string> args{program};
        args.insert(args.end(), arguments.begin(), arguments.end());
        // Everything the child needs is made before the fork: it only execs.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int in[2], out[2], err[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return;
        _pid = ::fork();
        if (_pid == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            if (!workingDirectory.empty() && ::chdir(workingDirectory.c_str()) != 0) ::_exit(127);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        _in = in[1];
        _out = out[0];
        _err = err[0];
    }
    ~ChildProcess()
    {
        closeInput();
        closeOutput();
        if (_err >= 0) ::close(_err);
        if (_pid > 0) {
            ::kill(_pid, SIGKILL);
            int status = 0;
            ::waitpid(_pid, &status, 0);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const noexcept { return _pid > 0; }
    pid_t pid() const noexcept { return _pid; }
    void write(const std::string& text) { ASSERT_EQ(::write(_in, text.data(), text.size()), ssize_t(text.size())); }
    void closeInput()
    {
        if (_in >= 0) ::close(_in);
        _in = -1;
    }
    // Its standard output goes nowhere from now on.
    void closeOutput()
    {
        if (_out >= 0) ::close(_out);
        _out = -1;
    }
    // The next line of its standard output or error, without the newline;
    // false at its end (a generous bound only keeps a broken run from hanging).
    bool outLine(std::string& line) { return readLine(_out, _outBuf, _outEnded, line); }
    bool errLine(std::string& line) { return readLine(_err, _errBuf, _errEnded, line); }
    // True once the stream has ended (not merely been quiet for the bound).
    bool outEnded() const noexcept { return _outEnded; }
    bool errEnded() const noexcept { return _errEnded; }
    // Everything it writes to a stream until it closes it.
    std::string outRest() { return rest(&ChildProcess::outLine); }
    std::string errRest() { return rest(&ChildProcess::errLine); }
    void signal(int sig) { ::kill(_pid, sig); }
    // Its exit code; -1 when a signal ended it.
    int wait()
    {
        int status = 0;
        ::waitpid(_pid, &status, 0);
        _pid = -1;
        // A signal shows as 128 + its number, as a shell gives it.
        return WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    }

private:
    std::string rest(bool (ChildProcess::*next)(std::string&))
    {
        std::string all, line;
        while ((this->*next)(line)) all += line + '\n';
        return all;
    }

    static bool readLine(int fd, std::string& buf, bool& ended, std::string& line)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            const size_t nl = buf.find('\n');
            if (nl != std::string::npos) {
                line = buf.substr(0, nl);
                buf.erase(0, nl + 1);
                return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (fd < 0) {
                ended = true;
                return false;
            }
            if (left.count() <= 0) return false;
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, int(left.count())) <= 0) return false;
            char chunk[4096];
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n <= 0) {
                ended = true;
                return false;
            }
            buf.append(chunk, size_t(n));
        }
    }

    pid_t _pid = -1;
    int _in = -1, _out = -1, _err = -1;
    std::string _outBuf, _errBuf;
    bool _outEnded = false, _errEnded = false;
};

}
