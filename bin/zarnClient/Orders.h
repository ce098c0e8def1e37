#pragma once
// The sample client's orders and what it makes of the reports: the requests
// read from a file, and which of them still wait for their reports.
//
// Orders file: one FIX request per line, ";" (or "|") standing for SOH;
// blank lines and lines starting with "#" are skipped. Every request is a
// new order (35=D), a cancel (35=F) or a cancel/replace (35=G). The client
// fills in what the engine needs of each:
//   7202  ReturnAddress: always the client's reply topic;
//   10914 OrderUUId: kept when given; a new order without one gets a fresh
//         one, a cancel or replace without one takes that of the earlier
//         request whose ClOrdID (11) is its OrigClOrdID (41);
//   10916 OrderVId: kept when given; otherwise one more than the highest
//         version of the order so far (a new order: 1).
// The requests go out as binary FIX.
//
// When is the client done: every request has been answered, and every
// order has reached a final state.
//   - A request is answered by the first report (execution report 35=8 or
//     cancel reject 35=9) carrying its OrderUUId and OrderVId: the
//     acknowledgement or reject of a new order, the confirmation or reject of
//     a cancel or replace.
//   - An order is final once a report of it carries OrdStatus (39) Filled
//     "2", Canceled "4" or Rejected "8" (also Done for day "3" and Expired
//     "C"): its last fill, its cancel (a client's, or that of an
//     immediate-or-cancel order's remainder), a reject of the new order, or
//     the reject of a cancel or replace of an order the engine does not hold
//     (any more). A replaced order carries on under its identity, so it is
//     final when the replacement reaches its own final state.
// An order left resting in the book is never final: such a file ends in a
// time-out.
#include <QVTools/QVUuid.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace zarnclient {

struct Request {
    int line = 0;          // in the orders file, from 1
    char msgType = 0;      // 'D', 'F' or 'G'
    QVUuid orderUUId;
    uint32_t orderVId = 0;
    std::string wire;      // the binary FIX message to send
    // Whose fresh order id this request carries: its own index (a new order
    // without one), an earlier request's (a cancel or replace without one),
    // or none (given in the file).
    static constexpr size_t None = static_cast<size_t>(-1);
    size_t idOf = None;
    size_t uuidAt = None;  // where the wire holds the order id's 16 bytes
};

// The requests of an orders file, ready to send with this reply topic.
// False at the first unusable line, with "line N: " and the reason in error.
bool readOrders(std::istream& in, const std::string& replyTopic, std::vector<Request>& requests, std::string& error);

// Fresh order ids for another pass over the same requests, as a new read of
// the file would give them, without parsing it again: every id the client
// made is made anew, in the wire too; versions and the other fields stay.
void renewOrderIds(std::vector<Request>& requests);

// What the client reads of a report. Absent fields stay empty or zero.
struct Report {
    std::string msgType;
    bool hasOrder = false; // OrderUUId readable
    QVUuid orderUUId;
    bool hasVersion = false;
    uint32_t orderVId = 0;
    std::string ordStatus;
    std::string execId;    // ExecID (17)
};

// A report from its bytes, binary or text FIX; false when it is neither.
bool readReport(const char* data, size_t len, Report& report);

// Which requests and orders still wait, and how long each request waited
// for its answer. One thread at a time.
class Progress {
public:
    using Clock = std::chrono::steady_clock;

    // Room for that many more requests, so that none has to wait while
    // the tables grow.
    void reserve(size_t requests);
    // The request goes out at sentAt.
    void expect(const Request& request, Clock::time_point sentAt = {});
    // Takes a report in, seen at `at`; reports of other orders change
    // nothing but the count of repeated ExecIDs.
    void seen(const Report& report, Clock::time_point at = {});
    bool done() const noexcept { return _unanswered == 0 && _open == 0; }
    // Reports whose ExecID (17) an earlier report had.
    size_t repeatedReports() const noexcept { return _repeated; }
    // From each answered request's send to its answer, in answer order.
    const std::vector<std::chrono::nanoseconds>& roundTrips() const noexcept { return _roundTrips; }
    // The requests without answer and the orders not final, one line each:
    //   "line N: 35=D request of order U version V not answered"
    //   "order U (line N): no final state"
    std::vector<std::string> waiting() const;

private:
    static constexpr uint32_t NoPending = ~uint32_t(0);
    // Every request expected, in send order; an order's unanswered ones
    // are a list through `next`.
    struct Pending {
        int line;
        char msgType;
        uint32_t orderVId;
        uint32_t next;
        Clock::time_point sentAt;
    };
    struct Order {
        int line = 0; // its first request
        bool final = false;
        uint32_t first = NoPending, last = NoPending; // its unanswered requests
    };
    // Hashed: at a high rate the tables hold hundreds of thousands of
    // entries, and ordered ones spent most of the client's time comparing.
    struct UuidHash {
        size_t operator()(const QVUuid& u) const noexcept
        {
            uint64_t a, b;
            std::memcpy(&a, u.data, sizeof a);
            std::memcpy(&b, u.data + sizeof a, sizeof b);
            return static_cast<size_t>(a ^ (b * 0x9E3779B97F4A7C15ull));
        }
    };
    // False when an earlier report had the ExecID; its text is kept in
    // large chunks rather than a string each.
    bool newExecId(std::string_view id);

    std::unordered_map<QVUuid, Order, UuidHash> _orders;
    size_t _open = 0;
    std::vector<Pending> _pending;
    size_t _unanswered = 0;
    static constexpr size_t ChunkSize = 1 << 16;
    std::vector<std::unique_ptr<char[]>> _chunks;
    size_t _chunkUsed = 0;
    std::unordered_set<std::string_view> _execIds;
    size_t _repeated = 0;
    std::vector<std::chrono::nanoseconds> _roundTrips;
};

}
