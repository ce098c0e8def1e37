#pragma once
// Stand-ins for the toolkit's network identifier, internet address and time
// value.
#include <compare>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <rw/RWInetAddr.h>

#include <netinet/in.h>
#include <sys/socket.h>

class QVNetID {
public:
    QVNetID() = default;
    QVNetID(const std::string& id) : _impl(id) {}
    QVNetID(const char* id) : _impl(id ? id : "") {}

    const std::string& asString() const noexcept { return _impl; }

    friend bool operator==(const QVNetID& a, const QVNetID& b) noexcept { return a._impl == b._impl; }
    friend auto operator<=>(const QVNetID& a, const QVNetID& b) noexcept { return a._impl <=> b._impl; }
    friend std::ostream& operator<<(std::ostream& os, const QVNetID& id) { return os << id._impl; }

private:
    std::string _impl;
};

// A span of time in seconds and microseconds, as the toolkit's network layer
// passes time-outs.
class QVNetTimeValue {
public:
    constexpr QVNetTimeValue() noexcept = default;
    constexpr QVNetTimeValue(long seconds, long microseconds) noexcept : _seconds(seconds), _microseconds(microseconds) {}

    constexpr long seconds() const noexcept { return _seconds; }
    constexpr long microseconds() const noexcept { return _microseconds; }

    friend constexpr bool operator==(const QVNetTimeValue&, const QVNetTimeValue&) noexcept = default;

private:
    long _seconds = 0;
    long _microseconds = 0;
};

// Resolves one host text to its addresses with getaddrinfo.
class QVNetInetAddressResolver {
public:
    // Returns 0 or the getaddrinfo error code; `addresses` gets every address.
    int resolve(const std::string& host);
    const std::vector<sockaddr_storage>& addresses() const noexcept { return _addresses; }

private:
    std::vector<sockaddr_storage> _addresses;
};

class QVNetInetAddress : public RWInetAddr {
public:
    enum AddrError {
        NoError = 0,
        NotInitialized,
        InvalidFormat,
        HostNotFound,
        ServiceNotFound,
        BadAddress,
        Unresolved,
        UnknownError
    };

    QVNetInetAddress() = default;
    // A host name or a numeric IPv4/IPv6 address; resolved at once.
    explicit QVNetInetAddress(const std::string& host);
    ~QVNetInetAddress() override = default;

    AddrError errorState() const noexcept { return _errorState; }
    const std::string& errorMessage() const noexcept { return _errorMessage; }
    bool isValid() const noexcept { return _errorState == NoError; }
    const std::vector<sockaddr_storage>& addresses() const noexcept { return _resolver.addresses(); }

    // True for a loopback name or address, this host's own name, and any
    // address of one of this host's interfaces.
    bool isLocalHostAddress() const;

private:
    AddrError _errorState = NotInitialized;
    std::string _errorMessage;
    QVNetInetAddressResolver _resolver;
};
