// Link-time wrappers of the network waits and sends (the program is linked
// with --wrap for each): a probe site on the way in and on the way out, the
// call itself forwarded unchanged to the C library, its result and errno
// left as they are.
#include <ZV/utility/core/ProbeSite.h>

#include <sys/epoll.h>
#include <sys/select.h>
#include <sys/socket.h>

extern "C" {

ssize_t __real_sendmsg(int fd, const msghdr* message, int flags);
int __real_epoll_wait(int epfd, epoll_event* events, int maxevents, int timeout);
int __real_select(int nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, timeval* timeout);

ssize_t __wrap_sendmsg(int fd, const msghdr* message, int flags)
{
    ZV_PROBE_SITE(ZV_PROBE_sendmsg_Enter);
    const ssize_t result = __real_sendmsg(fd, message, flags);
    ZV_PROBE_SITE(ZV_PROBE_sendmsg_Exit);
    return result;
}

int __wrap_epoll_wait(int epfd, epoll_event* events, int maxevents, int timeout)
{
    ZV_PROBE_SITE(ZV_PROBE_epoll_wait_Enter);
    const int result = __real_epoll_wait(epfd, events, maxevents, timeout);
    ZV_PROBE_SITE(ZV_PROBE_epoll_wait_Exit);
    return result;
}

int __wrap_select(int nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, timeval* timeout)
{
    ZV_PROBE_SITE(ZV_PROBE_select_Enter);
    const int result = __real_select(nfds, readfds, writefds, exceptfds, timeout);
    ZV_PROBE_SITE(ZV_PROBE_select_Exit);
    return result;
}

} // extern "C"
