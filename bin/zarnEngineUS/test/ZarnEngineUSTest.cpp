// The engine's program and its network wrappers: this test program is linked
// with the same wrappers, so its own calls go through them.
#include <cerrno>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/epoll.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

extern char** environ;

namespace {

// The program's exit status, run with these arguments.
int run(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    std::string program = ZARN_ENGINE_PROGRAM;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (auto& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ZarnEngineProgram, ExitsWithWhatTheFrameworksEntryReturns)
{
    EXPECT_EQ(run({}), 2);                                    // no configuration file
    EXPECT_EQ(run({"a", "b"}), 2);                            // too many
    EXPECT_EQ(run({"/nonexistent/zarnEngine.xml"}), 1);      // the start fails
}

TEST(ZarnEngineWrappers, ForwardCallsResultsAndErrnoUnchanged)
{
    // A zero time-out returns at once with the call's result.
    timeval zero{0, 0};
    EXPECT_EQ(select(0, nullptr, nullptr, nullptr, &zero), 0);
    int closed[2];
    ASSERT_EQ(pipe(closed), 0);
    close(closed[1]);
    close(closed[0]);
    fd_set bad;
    FD_ZERO(&bad);
    FD_SET(closed[0], &bad);
    errno = 0;
    EXPECT_EQ(select(closed[0] + 1, &bad, nullptr, nullptr, &zero), -1);
    EXPECT_EQ(errno, EBADF);

    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, fds), 0);
    char text[] = "ping";
    iovec part{text, 4};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    EXPECT_EQ(sendmsg(fds[0], &message, 0), 4);
    errno = 0;
    EXPECT_EQ(sendmsg(-1, &message, 0), -1);
    EXPECT_EQ(errno, EBADF);

    const int ep = epoll_create1(0);
    ASSERT_GE(ep, 0);
    epoll_event watch{};
    watch.events = EPOLLIN;
    watch.data.fd = fds[1];
    ASSERT_EQ(epoll_ctl(ep, EPOLL_CTL_ADD, fds[1], &watch), 0);
    epoll_event ready[2];
    EXPECT_EQ(epoll_wait(ep, ready, 2, 0), 1);
    EXPECT_EQ(ready[0].data.fd, fds[1]);
    errno = 0;
    EXPECT_EQ(epoll_wait(-1, ready, 2, 0), -1);
    EXPECT_EQ(errno, EBADF);
    close(ep);
    close(fds[0]);
    close(fds[1]);
}

} // namespace
