#pragma once
// Helpers shared by the publishing and receiving lines.
#include <lbm/lbm.h>
#include <QVTools/QVMemoryStream.h>

namespace kre::router::vumo {

class FixRtrUMPUtil {
public:
    // Transport statistics as labelled text, one counter a line, appended to
    // the caller's stream (which writes its own lead-in first). A record of a
    // transport kind not known here writes nothing.
    static void srcStats(const lbm_src_transport_stats_t& stats, QVFastStdOStream& out);
    static void rcvStats(const lbm_rcv_transport_stats_t& stats, QVFastStdOStream& out);
    static void ctxStats(const lbm_context_stats_t& stats, QVFastStdOStream& out);
};

}
