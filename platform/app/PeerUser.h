#pragma once
// The Unix user behind a loopback TCP connection: the kernel's socket table
// (/proc/net/tcp and /proc/net/tcp6) holds the owner of every socket; the
// peer's socket is the one whose local end is our remote end and whose
// remote end is our local end. Peers on other hosts have no such entry we
// could trust, so they have no user.
#include <string>

namespace kre::app::core {

// The name of the user owning the peer socket of `fd` (an accepted TCP
// connection), its uid in decimal when the system knows no name; empty for
// a peer that is not on loopback or whose socket is not found.
std::string loopbackPeerUser(int fd);

} // namespace kre::app::core
