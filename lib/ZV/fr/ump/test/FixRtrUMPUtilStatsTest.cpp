#include <ZV/fr/ump/FixRtrUMPUtil.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iomanip>
#include <string>

namespace {

using kre::router::vumo::FixRtrUMPUtil;

// Gives the counters of a record (all lbm_ulong_t, in declaration order) the
// values first, first + 1, ...: a row showing the wrong counter shows the
// wrong number.
template <class Counters>
void numberCounters(Counters& c, lbm_ulong_t first)
{
    static_assert(sizeof(Counters) % sizeof(lbm_ulong_t) == 0);
    lbm_ulong_t values[sizeof(Counters) / sizeof(lbm_ulong_t)];
    for (lbm_ulong_t& v : values) v = first++;
    std::memcpy(&c, values, sizeof values);
}

template <class Stats>
Stats record(int type, const char* source)
{
    Stats s;
    std::memset(&s, 0, sizeof s);
    s.type = type;
    std::strncpy(s.source, source, sizeof s.source - 1);
    return s;
}

struct KindCase {
    const char* name;
    std::string text;  // the whole stream after the caller's "Source "
    std::string expected;
};

// A record of the given kind whose counters of that kind are numbered.
template <class Stats>
Stats numberedRecord(int type)
{
    auto s = record<Stats>(type, "SRC:1");
    auto& t = s.transport;
    switch (type) {
    case LBM_TRANSPORT_STAT_TCP: numberCounters(t.tcp, 101); break;
    case LBM_TRANSPORT_STAT_LBTRU: numberCounters(t.lbtru, 101); break;
    case LBM_TRANSPORT_STAT_LBTRM: numberCounters(t.lbtrm, 101); break;
    case LBM_TRANSPORT_STAT_LBTRDMA: numberCounters(t.lbtrdma, 101); break;
    case LBM_TRANSPORT_STAT_LBTIPC: numberCounters(t.lbtipc, 101); break;
    }
    return s;
}

template <class Stats>
std::string afterSource(void (*write)(const Stats&, QVFastStdOStream&), const Stats& s)
{
    QVFastStdOStream out;
    out << "Source ";
    write(s, out);
    return out.asString();
}

std::string src(int type) { return afterSource(&FixRtrUMPUtil::srcStats, numberedRecord<lbm_src_transport_stats_t>(type)); }
std::string rcv(int type) { return afterSource(&FixRtrUMPUtil::rcvStats, numberedRecord<lbm_rcv_transport_stats_t>(type)); }

void expectCases(const KindCase* begin, const KindCase* end)
{
    for (const KindCase* c = begin; c != end; ++c) {
        SCOPED_TRACE(c->name);
        EXPECT_EQ(c->text, c->expected);
    }
}

TEST(FixRtrUMPUtilStats, SourceRecordOfEachKindRowByRow)
{
    const KindCase cases[] = {
        {"TCP", src(LBM_TRANSPORT_STAT_TCP),
         "Source  (TCP) source: SRC:1\n"
         "Clients:        101\n"
         "Bytes buffered: 102\n"},
        {"LBT-RU", src(LBM_TRANSPORT_STAT_LBTRU),
         "Source  (LBT-RU) source: SRC:1\n"
         "LBT-RU datagramss sent:                 101\n"
         "LBT-RU datagram bytes sent:             102\n"
         "LBT-RU NAK packets received:            103\n"
         "LBT-RU NAKs received:                   104\n"
         "LBT-RU NAKs ignored:                    105\n"
         "LBT-RU NAKs shed:                       106\n"
         "LBT-RU NAKs ignored (retransmit delay): 107\n"
         "LBT-RU retrans. datagrams sent:         108\n"
         "Clients:                                109\n"
         "LBT-RU retrans. datagram bytes sent:    110\n"},
        {"LBT-RM", src(LBM_TRANSPORT_STAT_LBTRM),
         "Source  (LBT-RM) source: SRC:1\n"
         "LBT-RM datagrams sent:                            101\n"
         "LBT-RM datagram bytes sent:                       102\n"
         "LBT-RM datagrams in transmission window:          103\n"
         "LBT-RM datagram bytes in transmission window:     104\n"
         "LBT-RM NAK packets received:                      105\n"
         "LBT-RM NAKs received:                             106\n"
         "LBT-RM NAKs ignored:                              107\n"
         "LBT-RM NAKs shed:                                 108\n"
         "LBT-RM NAKs ignored (retransmit delay):           109\n"
         "LBT-RM retrans. datagrams sent:                   110\n"
         "LBT-RM datagrams queued by rate control:          111\n"
         "LBT-RM retrans. datagrams queued by rate control: 112\n"
         "LBT-RM retrans. datagram bytes sent:              113\n"},
        {"LBT-RDMA", src(LBM_TRANSPORT_STAT_LBTRDMA),
         "Source  (LBT-RDMA) source: SRC:1\n"
         "Clients:                      101\n"
         "LBT-RDMA datagrams sent:      102\n"
         "LBT-RDMA datagram bytes sent: 103\n"},
        {"LBT-IPC", src(LBM_TRANSPORT_STAT_LBTIPC),
         "Source  (LBT-IPC) source: SRC:1\n"
         "Clients:                     101\n"
         "LBT-IPC datagrams sent:      102\n"
         "LBT-IPC datagram bytes sent: 103\n"},
    };
    expectCases(std::begin(cases), std::end(cases));
}

TEST(FixRtrUMPUtilStats, ReceiverRecordOfEachKindRowByRow)
{
    // Rows 6 to 15 read the same for the unicast and the multicast kinds.
    const std::string ncfAndRecoveryRows =
        "NCFs received (ignored):                              106\n"
        "NCFs received (shed):                                 107\n"
        "NCFs received (retransmit delay):                     108\n"
        "NCFs received (unknown):                              109\n"
        "Loss recovery minimum time:                           110\n"
        "Loss recovery mean time:                              111\n"
        "Loss recovery maximum time:                           112\n"
        "Minimum transmissions per individual NAK:             113\n"
        "Mean transmissions per individual NAK:                114\n"
        "Maximum transmissions per individual NAK:             115\n";
    const KindCase cases[] = {
        {"TCP", rcv(LBM_TRANSPORT_STAT_TCP),
         "Source  (TCP) source: SRC:1\n"
         "LBT-TCP bytes received:              101\n"
         "LBM messages received:               102\n"
         "LBM messages received (no topic):    103\n"
         "LBM requests received:               104\n"},
        {"LBT-RU", rcv(LBM_TRANSPORT_STAT_LBTRU),
         "Source  (LBT-RU) source: SRC:1\n"
         "LBT-RU datagrams received:                            101\n"
         "LBT-RU datagram bytes received:                       102\n"
         "LBT-RU NAK packets sent:                              103\n"
         "LBT-RU NAKs sent:                                     104\n"
         "Lost LBT-RU datagrams detected:                       105\n" +
             ncfAndRecoveryRows +
         "Duplicate LBT-RU datagrams received:                  116\n"
         "LBT-RU datagrams unrecoverable (window advance):      117\n"
         "LBT-RU datagrams unrecoverable (NAK gen. expiration): 118\n"
         "LBT-RU LBM messages received:                         119\n"
         "LBT-RU LBM messages received (no topic):              120\n"
         "LBT-RU LBM requests received:                         121\n"
         "LBT-RU datagrams dropped (size):                      122\n"
         "LBT-RU datagrams dropped (type):                      123\n"
         "LBT-RU datagrams dropped (version):                   124\n"
         "LBT-RU datagrams dropped (hdr):                       125\n"
         "LBT-RU datagrams dropped (SID):                       126\n"
         "LBT-RU datagrams dropped (other):                     127\n"},
        {"LBT-RM", rcv(LBM_TRANSPORT_STAT_LBTRM),
         "Source  (LBT-RM) source: SRC:1\n"
         "LBT-RM datagrams received:                            101\n"
         "LBT-RM datagram bytes received:                       102\n"
         "LBT-RM NAK packets sent:                              103\n"
         "LBT-RM NAKs sent:                                     104\n"
         "Lost LBT-RM datagrams detected:                       105\n" +
             ncfAndRecoveryRows +
         "Duplicate LBT-RM datagrams received:                  116\n"
         "LBT-RM datagrams unrecoverable (window advance):      117\n"
         "LBT-RM datagrams unrecoverable (NAK gen. expiration): 118\n"
         "LBT-RM LBM messages received:                         119\n"
         "LBT-RM LBM messages received (no topic):              120\n"
         "LBT-RM LBM requests received:                         121\n"
         "LBT-RM datagrams dropped (size):                      122\n"
         "LBT-RM datagrams dropped (type):                      123\n"
         "LBT-RM datagrams dropped (version):                   124\n"
         "LBT-RM datagrams dropped (hdr):                       125\n"
         "LBT-RM datagrams dropped (other):                     126\n"
         "LBT-RM datagrams received out of order:               127\n"},
        {"LBT-RDMA", rcv(LBM_TRANSPORT_STAT_LBTRDMA),
         "Source  (LBT-RDMA) source: SRC:1\n"
         "LBT-RDMA datagrams received:               101\n"
         "LBT-RDMA datagram bytes received:          102\n"
         "LBT-RDMA LBM messages received:            103\n"
         "LBT-RDMA LBM messages received (no topic): 104\n"
         "LBT-RDMA LBM requests received:            105\n"},
        {"LBT-IPC", rcv(LBM_TRANSPORT_STAT_LBTIPC),
         "Source  (LBT-IPC) source: SRC:1\n"
         "LBT-IPC datagrams received:                  101\n"
         "LBT-IPC datagram bytes received:             102\n"
         "LBT-IPC LBM messages received:               103\n"
         "LBT-IPC LBM messages received (no topic):    104\n"
         "LBT-IPC LBM requests received:               105\n"},
    };
    expectCases(std::begin(cases), std::end(cases));
}

TEST(FixRtrUMPUtilStats, ContextRecordRowByRowWithoutItsLastTwoCounters)
{
    lbm_context_stats_t s;
    numberCounters(s, 101);
    QVFastStdOStream out;
    FixRtrUMPUtil::ctxStats(s, out);
    EXPECT_EQ(out.asString(),
              "Topic resolution datagrams sent: :                  101\n"
              "Topic resolution datagram bytes sent:               102\n"
              "Topic resolution datagrams received:                103\n"
              "Topic resolution datagram bytes received:           104\n"
              "Topic resolution datagrams dropped (version):       105\n"
              "Topic resolution datagrams dropped (type):          106\n"
              "Topic resolution datagrams dropped (malformed):     107\n"
              "Topic resolution send failures:                     108\n"
              "Topics in source topic map:                         109\n"
              "Topics in receiver topic map:                       110\n"
              "Unresolved topics in receiver topic map:            111\n"
              "Unknown LBT-RM datagrams received:                  112\n"
              "Unknown LBT-RU datagrams received:                  113\n"
              "Number of times message send blocked:               114\n"
              "Number of times message send returned EWOULDBLOCK:  115\n"
              "Number of times response send blocked:              116\n"
              "Number of times response send returned EWOULDBLOCK: 117\n");
}

TEST(FixRtrUMPUtilStats, TcpSourceWithThreeClients)
{
    auto s = record<lbm_src_transport_stats_t>(LBM_TRANSPORT_STAT_TCP, "TCP:10.1.2.3:14371[7]");
    s.transport.tcp.num_clients = 3;
    s.transport.tcp.bytes_buffered = 0;
    EXPECT_EQ(afterSource(&FixRtrUMPUtil::srcStats, s),
              "Source  (TCP) source: TCP:10.1.2.3:14371[7]\n"
              "Clients:        3\n"
              "Bytes buffered: 0\n");
}

TEST(FixRtrUMPUtilStats, UnknownKindWritesNothing)
{
    for (int type : {2, 8, 65, -1}) {
        SCOPED_TRACE(type);
        auto s = record<lbm_src_transport_stats_t>(type, "SRC:1");
        auto r = record<lbm_rcv_transport_stats_t>(type, "SRC:1");
        EXPECT_EQ(afterSource(&FixRtrUMPUtil::srcStats, s), "Source ");
        EXPECT_EQ(afterSource(&FixRtrUMPUtil::rcvStats, r), "Source ");
    }
}

// Counters are unsigned 64-bit and always decimal, whatever the caller left
// set on its stream; the stream's flags are left as they were.
TEST(FixRtrUMPUtilStats, CountersInDecimalWhateverTheStreamFlags)
{
    auto s = record<lbm_src_transport_stats_t>(LBM_TRANSPORT_STAT_TCP, "S");
    s.transport.tcp.num_clients = 255;
    s.transport.tcp.bytes_buffered = UINT64_MAX;
    QVFastStdOStream out;
    out << std::hex << std::showbase << std::setw(30);
    const auto flags = out.flags();
    FixRtrUMPUtil::srcStats(s, out);
    EXPECT_EQ(out.asString(),
              " (TCP) source: S\n"
              "Clients:        255\n"
              "Bytes buffered: 18446744073709551615\n");
    EXPECT_EQ(out.flags(), flags);
}

// A name that fills the record's array without a NUL (and no NUL after it
// either) is written up to the array's end and no further.
TEST(FixRtrUMPUtilStats, SourceNameFillingItsArray)
{
    lbm_rcv_transport_stats_t r;
    std::memset(&r, 'x', sizeof r);
    r.type = LBM_TRANSPORT_STAT_LBTIPC;
    QVFastStdOStream out;
    FixRtrUMPUtil::rcvStats(r, out);
    const std::string text = out.asString();
    EXPECT_EQ(text.substr(0, text.find('\n')), " (LBT-IPC) source: " + std::string(sizeof r.source, 'x'));
}

}
