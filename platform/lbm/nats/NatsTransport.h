#pragma once
// The NATS transport of the bus (context option bus_transport "nats"):
// topics are subjects under the domain's prefix, sessions are announced on
// the prefix's control subject, stores are JetStream streams. Its context
// options (unlisted, read as text):
//   nats_url                    the server; default "nats://127.0.0.1:4222"
//   nats_subject_prefix         the domain's subject prefix; default "lbm"
//   nats_presence_timeout_msec  how long a session may go unheard before the
//                               receivers end its sources; default 2000
//   nats_send_asap              "1" (default): every send written at once
//                               by the connection's socket thread, with
//                               those gathered meanwhile (SocketLoop.h);
//                               "0": sends batched by the client library,
//                               which waits a millisecond before it writes
#include "../Transport.h"

#include <string>

namespace lbm::nats {

std::shared_ptr<core::Transport> makeTransport(core::Context& ctx);

// The durable consumer through which a receiver of a named context hears
// the stored messages of one topic in one store: stable across restarts,
// so that what it had not released comes again. ordinal counts the
// context's receivers of the same topic (or pattern) before it.
std::string durableName(const std::string& contextName, const std::string& prefix, const std::string& topicOrPattern,
                        bool wildcard, int ordinal, const std::string& topic);

}
