#include <ZV/fr/ump/FixRtrUMPUtil.h>

#include <charconv>
#include <cstring>
#include <ostream>

namespace kre::router::vumo {

namespace {

template <class Rec>
struct Row {
    const char* label;
    lbm_ulong_t Rec::*counter;
};

// Written with write() rather than <<: the caller's width, base and other
// flags must neither shape the text nor be changed by it.
void writeText(std::ostream& out, const char* text, size_t len) { out.write(text, static_cast<std::streamsize>(len)); }

void writeLine(std::ostream& out, const char* label, lbm_ulong_t value)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    writeText(out, label, std::strlen(label));
    writeText(out, digits, static_cast<size_t>(end - digits));
    out << std::endl;
}

template <class Rec, size_t N>
void writeRows(std::ostream& out, const Rec& rec, const Row<Rec> (&rows)[N])
{
    for (const Row<Rec>& row : rows) writeLine(out, row.label, rec.*row.counter);
}

// The record's name is a fixed array; a name that fills it has no NUL.
template <class Stats>
void writeHeader(std::ostream& out, const char* label, const Stats& stats)
{
    writeText(out, label, std::strlen(label));
    writeText(out, stats.source, ::strnlen(stats.source, sizeof stats.source));
    out << std::endl;
}

const char* kindLabel(int type)
{
    switch (type) {
    case LBM_TRANSPORT_STAT_TCP: return " (TCP) source: ";
    case LBM_TRANSPORT_STAT_LBTRU: return " (LBT-RU) source: ";
    case LBM_TRANSPORT_STAT_LBTRM: return " (LBT-RM) source: ";
    case LBM_TRANSPORT_STAT_LBTRDMA: return " (LBT-RDMA) source: ";
    case LBM_TRANSPORT_STAT_LBTIPC: return " (LBT-IPC) source: ";
    default: return nullptr;
    }
}

// ---- Sources -----------------------------------------------------------

using SrcTcp = lbm_src_transport_stats_tcp_t;
constexpr Row<SrcTcp> srcTcpRows[] = {
    {"Clients:        ", &SrcTcp::num_clients},
    {"Bytes buffered: ", &SrcTcp::bytes_buffered},
};

// "datagramss" is how operators have always read this line; it stays.
using SrcRu = lbm_src_transport_stats_lbtru_t;
constexpr Row<SrcRu> srcRuRows[] = {
    {"LBT-RU datagramss sent:                 ", &SrcRu::msgs_sent},
    {"LBT-RU datagram bytes sent:             ", &SrcRu::bytes_sent},
    {"LBT-RU NAK packets received:            ", &SrcRu::nak_pckts_rcved},
    {"LBT-RU NAKs received:                   ", &SrcRu::naks_rcved},
    {"LBT-RU NAKs ignored:                    ", &SrcRu::naks_ignored},
    {"LBT-RU NAKs shed:                       ", &SrcRu::naks_shed},
    {"LBT-RU NAKs ignored (retransmit delay): ", &SrcRu::naks_rx_delay_ignored},
    {"LBT-RU retrans. datagrams sent:         ", &SrcRu::rxs_sent},
    {"Clients:                                ", &SrcRu::num_clients},
    {"LBT-RU retrans. datagram bytes sent:    ", &SrcRu::rx_bytes_sent},
};

using SrcRm = lbm_src_transport_stats_lbtrm_t;
constexpr Row<SrcRm> srcRmRows[] = {
    {"LBT-RM datagrams sent:                            ", &SrcRm::msgs_sent},
    {"LBT-RM datagram bytes sent:                       ", &SrcRm::bytes_sent},
    {"LBT-RM datagrams in transmission window:          ", &SrcRm::txw_msgs},
    {"LBT-RM datagram bytes in transmission window:     ", &SrcRm::txw_bytes},
    {"LBT-RM NAK packets received:                      ", &SrcRm::nak_pckts_rcved},
    {"LBT-RM NAKs received:                             ", &SrcRm::naks_rcved},
    {"LBT-RM NAKs ignored:                              ", &SrcRm::naks_ignored},
    {"LBT-RM NAKs shed:                                 ", &SrcRm::naks_shed},
    {"LBT-RM NAKs ignored (retransmit delay):           ", &SrcRm::naks_rx_delay_ignored},
    {"LBT-RM retrans. datagrams sent:                   ", &SrcRm::rxs_sent},
    {"LBT-RM datagrams queued by rate control:          ", &SrcRm::rctlr_data_msgs},
    {"LBT-RM retrans. datagrams queued by rate control: ", &SrcRm::rctlr_rx_msgs},
    {"LBT-RM retrans. datagram bytes sent:              ", &SrcRm::rx_bytes_sent},
};

using SrcRdma = lbm_src_transport_stats_lbtrdma_t;
constexpr Row<SrcRdma> srcRdmaRows[] = {
    {"Clients:                      ", &SrcRdma::num_clients},
    {"LBT-RDMA datagrams sent:      ", &SrcRdma::msgs_sent},
    {"LBT-RDMA datagram bytes sent: ", &SrcRdma::bytes_sent},
};

using SrcIpc = lbm_src_transport_stats_lbtipc_t;
constexpr Row<SrcIpc> srcIpcRows[] = {
    {"Clients:                     ", &SrcIpc::num_clients},
    {"LBT-IPC datagrams sent:      ", &SrcIpc::msgs_sent},
    {"LBT-IPC datagram bytes sent: ", &SrcIpc::bytes_sent},
};

// ---- Receivers ---------------------------------------------------------

using RcvTcp = lbm_rcv_transport_stats_tcp_t;
constexpr Row<RcvTcp> rcvTcpRows[] = {
    {"LBT-TCP bytes received:              ", &RcvTcp::bytes_rcved},
    {"LBM messages received:               ", &RcvTcp::lbm_msgs_rcved},
    {"LBM messages received (no topic):    ", &RcvTcp::lbm_msgs_no_topic_rcved},
    {"LBM requests received:               ", &RcvTcp::lbm_reqs_rcved},
};

using RcvRdma = lbm_rcv_transport_stats_lbtrdma_t;
constexpr Row<RcvRdma> rcvRdmaRows[] = {
    {"LBT-RDMA datagrams received:               ", &RcvRdma::msgs_rcved},
    {"LBT-RDMA datagram bytes received:          ", &RcvRdma::bytes_rcved},
    {"LBT-RDMA LBM messages received:            ", &RcvRdma::lbm_msgs_rcved},
    {"LBT-RDMA LBM messages received (no topic): ", &RcvRdma::lbm_msgs_no_topic_rcved},
    {"LBT-RDMA LBM requests received:            ", &RcvRdma::lbm_reqs_rcved},
};

using RcvIpc = lbm_rcv_transport_stats_lbtipc_t;
constexpr Row<RcvIpc> rcvIpcRows[] = {
    {"LBT-IPC datagrams received:                  ", &RcvIpc::msgs_rcved},
    {"LBT-IPC datagram bytes received:             ", &RcvIpc::bytes_rcved},
    {"LBT-IPC LBM messages received:               ", &RcvIpc::lbm_msgs_rcved},
    {"LBT-IPC LBM messages received (no topic):    ", &RcvIpc::lbm_msgs_no_topic_rcved},
    {"LBT-IPC LBM requests received:               ", &RcvIpc::lbm_reqs_rcved},
};

// The unicast and multicast receiver records share their first 25 counters;
// their last two rows differ.
struct RuRmLabel {
    const char* ru;
    const char* rm;
};
constexpr RuRmLabel rcvRuRmLabels[] = {
    {"LBT-RU datagrams received:                            ", "LBT-RM datagrams received:                            "},
    {"LBT-RU datagram bytes received:                       ", "LBT-RM datagram bytes received:                       "},
    {"LBT-RU NAK packets sent:                              ", "LBT-RM NAK packets sent:                              "},
    {"LBT-RU NAKs sent:                                     ", "LBT-RM NAKs sent:                                     "},
    {"Lost LBT-RU datagrams detected:                       ", "Lost LBT-RM datagrams detected:                       "},
    {"NCFs received (ignored):                              ", "NCFs received (ignored):                              "},
    {"NCFs received (shed):                                 ", "NCFs received (shed):                                 "},
    {"NCFs received (retransmit delay):                     ", "NCFs received (retransmit delay):                     "},
    {"NCFs received (unknown):                              ", "NCFs received (unknown):                              "},
    {"Loss recovery minimum time:                           ", "Loss recovery minimum time:                           "},
    {"Loss recovery mean time:                              ", "Loss recovery mean time:                              "},
    {"Loss recovery maximum time:                           ", "Loss recovery maximum time:                           "},
    {"Minimum transmissions per individual NAK:             ", "Minimum transmissions per individual NAK:             "},
    {"Mean transmissions per individual NAK:                ", "Mean transmissions per individual NAK:                "},
    {"Maximum transmissions per individual NAK:             ", "Maximum transmissions per individual NAK:             "},
    {"Duplicate LBT-RU datagrams received:                  ", "Duplicate LBT-RM datagrams received:                  "},
    {"LBT-RU datagrams unrecoverable (window advance):      ", "LBT-RM datagrams unrecoverable (window advance):      "},
    {"LBT-RU datagrams unrecoverable (NAK gen. expiration): ", "LBT-RM datagrams unrecoverable (NAK gen. expiration): "},
    {"LBT-RU LBM messages received:                         ", "LBT-RM LBM messages received:                         "},
    {"LBT-RU LBM messages received (no topic):              ", "LBT-RM LBM messages received (no topic):              "},
    {"LBT-RU LBM requests received:                         ", "LBT-RM LBM requests received:                         "},
    {"LBT-RU datagrams dropped (size):                      ", "LBT-RM datagrams dropped (size):                      "},
    {"LBT-RU datagrams dropped (type):                      ", "LBT-RM datagrams dropped (type):                      "},
    {"LBT-RU datagrams dropped (version):                   ", "LBT-RM datagrams dropped (version):                   "},
    {"LBT-RU datagrams dropped (hdr):                       ", "LBT-RM datagrams dropped (hdr):                       "},
    {"LBT-RU datagrams dropped (SID):                       ", "LBT-RM datagrams dropped (other):                     "},
    {"LBT-RU datagrams dropped (other):                     ", "LBT-RM datagrams received out of order:               "},
};
constexpr size_t ruRmRowCount = sizeof rcvRuRmLabels / sizeof rcvRuRmLabels[0];

template <class Rec>
void writeRuRmRows(std::ostream& out, const Rec& r, const char* RuRmLabel::*column, lbm_ulong_t row26,
                   lbm_ulong_t row27)
{
    const lbm_ulong_t counters[ruRmRowCount] = {
        r.msgs_rcved,         r.bytes_rcved,          r.nak_pckts_sent,         r.naks_sent,
        r.lost,               r.ncfs_ignored,         r.ncfs_shed,              r.ncfs_rx_delay,
        r.ncfs_unknown,       r.nak_stm_min,          r.nak_stm_mean,           r.nak_stm_max,
        r.nak_tx_min,         r.nak_tx_mean,          r.nak_tx_max,             r.duplicate_data,
        r.unrecovered_txw,    r.unrecovered_tmo,      r.lbm_msgs_rcved,         r.lbm_msgs_no_topic_rcved,
        r.lbm_reqs_rcved,     r.dgrams_dropped_size,  r.dgrams_dropped_type,    r.dgrams_dropped_version,
        r.dgrams_dropped_hdr, row26,                  row27,
    };
    for (size_t i = 0; i < ruRmRowCount; ++i) writeLine(out, rcvRuRmLabels[i].*column, counters[i]);
}

// ---- Contexts ----------------------------------------------------------

// The two unicast-immediate counters at the record's end are not shown.
using Ctx = lbm_context_stats_t;
constexpr Row<Ctx> ctxRows[] = {
    {"Topic resolution datagrams sent: :                  ", &Ctx::tr_dgrams_sent},
    {"Topic resolution datagram bytes sent:               ", &Ctx::tr_bytes_sent},
    {"Topic resolution datagrams received:                ", &Ctx::tr_dgrams_rcved},
    {"Topic resolution datagram bytes received:           ", &Ctx::tr_bytes_rcved},
    {"Topic resolution datagrams dropped (version):       ", &Ctx::tr_dgrams_dropped_ver},
    {"Topic resolution datagrams dropped (type):          ", &Ctx::tr_dgrams_dropped_type},
    {"Topic resolution datagrams dropped (malformed):     ", &Ctx::tr_dgrams_dropped_malformed},
    {"Topic resolution send failures:                     ", &Ctx::tr_dgrams_send_failed},
    {"Topics in source topic map:                         ", &Ctx::tr_src_topics},
    {"Topics in receiver topic map:                       ", &Ctx::tr_rcv_topics},
    {"Unresolved topics in receiver topic map:            ", &Ctx::tr_rcv_unresolved_topics},
    {"Unknown LBT-RM datagrams received:                  ", &Ctx::lbtrm_unknown_msgs_rcved},
    {"Unknown LBT-RU datagrams received:                  ", &Ctx::lbtru_unknown_msgs_rcved},
    {"Number of times message send blocked:               ", &Ctx::send_blocked},
    {"Number of times message send returned EWOULDBLOCK:  ", &Ctx::send_would_block},
    {"Number of times response send blocked:              ", &Ctx::resp_blocked},
    {"Number of times response send returned EWOULDBLOCK: ", &Ctx::resp_would_block},
};

}

void FixRtrUMPUtil::srcStats(const lbm_src_transport_stats_t& stats, QVFastStdOStream& out)
{
    const char* label = kindLabel(stats.type);
    if (!label) return;
    writeHeader(out, label, stats);
    const auto& t = stats.transport;
    switch (stats.type) {
    case LBM_TRANSPORT_STAT_TCP: writeRows(out, t.tcp, srcTcpRows); break;
    case LBM_TRANSPORT_STAT_LBTRU: writeRows(out, t.lbtru, srcRuRows); break;
    case LBM_TRANSPORT_STAT_LBTRM: writeRows(out, t.lbtrm, srcRmRows); break;
    case LBM_TRANSPORT_STAT_LBTRDMA: writeRows(out, t.lbtrdma, srcRdmaRows); break;
    case LBM_TRANSPORT_STAT_LBTIPC: writeRows(out, t.lbtipc, srcIpcRows); break;
    }
}

void FixRtrUMPUtil::rcvStats(const lbm_rcv_transport_stats_t& stats, QVFastStdOStream& out)
{
    const char* label = kindLabel(stats.type);
    if (!label) return;
    writeHeader(out, label, stats);
    const auto& t = stats.transport;
    switch (stats.type) {
    case LBM_TRANSPORT_STAT_TCP: writeRows(out, t.tcp, rcvTcpRows); break;
    case LBM_TRANSPORT_STAT_LBTRU:
        writeRuRmRows(out, t.lbtru, &RuRmLabel::ru, t.lbtru.dgrams_dropped_sid, t.lbtru.dgrams_dropped_other);
        break;
    case LBM_TRANSPORT_STAT_LBTRM:
        writeRuRmRows(out, t.lbtrm, &RuRmLabel::rm, t.lbtrm.dgrams_dropped_other, t.lbtrm.out_of_order);
        break;
    case LBM_TRANSPORT_STAT_LBTRDMA: writeRows(out, t.lbtrdma, rcvRdmaRows); break;
    case LBM_TRANSPORT_STAT_LBTIPC: writeRows(out, t.lbtipc, rcvIpcRows); break;
    }
}

void FixRtrUMPUtil::ctxStats(const lbm_context_stats_t& stats, QVFastStdOStream& out) { writeRows(out, stats, ctxRows); }

}
