#pragma once
// The replication client's logging context: the stream a log line is
// written into. Without a replication client it is the stream itself.
#include <ostream>

namespace kre::replication::client {

class ReplicatedLog {
public:
    static std::ostream& replicatedLoggingContext(std::ostream& stream) { return stream; }
};

} // namespace kre::replication::client
