// A recorded stream of a few thousand new, cancel and replace requests over
// three symbols (orders that cross and orders that rest, rejects, drops,
// duplicates, replaces of stale versions), each with the reports the order
// manager sent for it, byte for byte. Replaying it must give the same bytes:
// a change to the order path may make it faster, never change a report.
//
// The clock and the identifier source are fixed, so that the bytes repeat.
// With ZV_RECORD_ORDER_STREAM set to a path, the test writes a new stream
// there from its generator instead of replaying the recorded one.
#include <kre/zarnEngine/endpointOM/test/OMTestSupport.h>

#include <app/base/ProcAlert.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace kre::pool::OM;
using namespace kre::pool::OM::test;
using Message = kre::fix::bin::Message;
using MessagePtr = kre::fix::bin::MessagePtr;

const char* const StreamFile = ZV_TEST_DATA_DIR "/order-stream.txt";

timeval now{1709644455, 678000};
int streamClock(timeval* tv, void*)
{
    *tv = now;
    return 0;
}

std::string hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

std::string unhex(const std::string& text)
{
    auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    std::string out(text.size() / 2, '\0');
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char>(nibble(text[2 * i]) << 4 | nibble(text[2 * i + 1]));
    return out;
}

// The symbols of the stream, each with its product, row and quote.
struct Symbols {
    struct Sym {
        const char* name;  // issue.exchange
        const char* issue;
        const char* exchange;
        int32_t ask, bid;  // in 1/100000
    };
    static constexpr Sym List[] = {
        {"IBM.N", "IBM", "N", 1052000, 1048000},
        {"MSFT.Q", "MSFT", "Q", 2004000, 1996000},
        {"T.N", "T", "N", 5010000, 4990000},
    };
    static constexpr size_t Count = sizeof(List) / sizeof(List[0]);

    Symbols()
    {
        kre::product::Manager::instance().reset();
        for (const Sym& s : List) {
            kre::product::Data d;
            std::string error;
            kre::product::Data::parse(std::string(s.name) + " issueID=" + s.issue + " marketID=" + s.name +
                                          " marketPrimaryFlag=Y lotSize=1 fixExchange=" + s.exchange,
                                      d, error);
            kre::product::Manager::instance().insertProduct(kre::product::Data::make(d));
        }
        for (size_t i = 0; i < Count; ++i) {
            const Sym& s = List[i];
            rows[i] = std::make_unique<ContextRowUS>(MatcherLogMode(MatcherLogModeTrait::LogNoEvents));
            rows[i]->initialize(s.name);
            mdtest::manager().subscribe(RWCString(s.issue), RWCString(s.exchange), rows[i]->md(), subs[i]);
            auto& filter = rows[i]->filterCache().store();
            filter.at<3>() = 10.0;
            filter.at<4>() = false;
            mdtest::manager().getMDI().update(
                s.issue, s.exchange,
                {{rtmd::fields::AskPrice::id, rtmd::Price(s.ask, 5)},
                 {rtmd::fields::BidPrice::id, rtmd::Price(s.bid, 5)},
                 {rtmd::fields::ReceiveTime::id, rtmd::HiresTime(SymbolRow::ReceiveTime + i * 1000003)}});
            rows[i]->md().snap();
            rows[i]->matcher().contextRowIsReady();
        }
    }
    ~Symbols()
    {
        for (auto& s : subs) mdtest::manager().unsubscribe(s);
        kre::product::Manager::instance().reset();
    }

    std::unique_ptr<ContextRowUS> rows[Count];
    mdtest::QuietSubscription subs[Count];
};

// One request of the stream: the clock it is handled at, the symbol's row
// (-1: none, an unknown symbol) and its bytes as received.
struct Request {
    long sec = 0, usec = 0;
    char type = 'D';
    int row = -1;
    std::string bytes;
    std::vector<std::string> reports;
};

struct Replay : ::testing::Test {
    void SetUp() override
    {
        line.clear();
        line.setFail(false);
        line.setKeep(true);
        kre::app::proc::Manager::instance().reset();
        handler.setInstanceID(3);
        handler.setAdminAddress("admin:9000");
        handler.setAppData("zarnEngine", "2.1");
        USHandlerConfig config;
        config.get<cfg::enricher::execBroker>() = "XB";
        config.get<cfg::enricher::agencyExecBroker>() = "AXB";
        config.get<cfg::enricher::washAccount>() = "WASH";
        config.get<cfg::enricher::agencyWashAccount>() = "AWASH";
        handler.setHandlerConfig(config);
        ASSERT_TRUE(om.initialize(4096, 1.0, 1 << 16));
        // The identifiers repeat from one run to the next.
        const_cast<QVRandom::MultiplyWithCarry&>(om.uuidSource()).seed(46u);
    }

    // Hands the request over as the engine handler does; the reports it gave.
    std::vector<std::string> handle(const Request& r)
    {
        now = {r.sec, r.usec};
        MessagePtr m(new Message(), QVExplicitInit());
        EXPECT_TRUE(m->setBinBuffer(r.bytes, true, true));
        line.clear();
        om.transactionStart();
        const std::string topic = "orders.in";
        if (r.type == 'D')
            om.processNewOrder(ZarnBFixProxyPtr(m), r.row < 0 ? nullptr : symbols.rows[r.row].get(), topic);
        else if (r.type == 'F')
            om.processCancelRequest(ZarnBFixProxyPtr(m), topic);
        else
            om.processReplaceRequest(ZarnBFixProxyPtr(m), topic);
        std::vector<std::string> out;
        for (const auto& s : line.sent()) out.push_back(s->asBinBuffer());
        line.clear();
        return out;
    }

    kre::router::vumo::test::RecordingSrcLine& line = replyLine();
    PoolHandlerBase handler;
    OM om{handler, &streamClock};
    Symbols symbols;
};

// ---------------------------------------------------------------- generator

// The requests of a new stream, from a seeded generator.
std::vector<Request> generate(size_t count)
{
    std::mt19937_64 g(46);
    auto pick = [&](unsigned n) { return static_cast<unsigned>(g() % n); };
    struct Sent {
        QVUuid uuid;
        std::string clOrdId;
        unsigned vid;
        int row;
        bool buy;
    };
    std::vector<Sent> sent;
    const std::vector<QVUuid> ids = randomUuids(count + 64, 4646);
    size_t nextId = 0;
    long sec = 1709644455, usec = 678000;
    std::vector<Request> out;
    auto price = [&](int row, bool buy, bool cross) {
        const Symbols::Sym& s = Symbols::List[row < 0 ? 0 : row];
        const long mid = (s.ask + s.bid) / 2 / 1000;  // in cents
        const long off = 1 + pick(5);
        const long cents = (buy == cross) ? mid + off : mid - off;
        char b[32];
        std::snprintf(b, sizeof b, "%ld.%02ld", cents / 100, cents % 100);
        return std::string(b);
    };
    for (size_t i = 0; i < count; ++i) {
        // Mostly a few milliseconds apart; now and then a second, once a day.
        const unsigned step = pick(100);
        usec += step < 90 ? pick(3000) : step < 99 ? 1000000 + pick(1000000) : 0;
        if (i == count / 2) sec += 86400;
        sec += usec / 1000000;
        usec %= 1000000;
        Request r;
        r.sec = sec;
        r.usec = usec;
        const unsigned kind = sent.empty() ? 0 : pick(100);
        std::vector<Field> changes;
        std::vector<std::string> keep;  // texts the changes point at
        keep.reserve(8);
        auto text = [&](std::string s) -> const char* {
            keep.push_back(std::move(s));
            return keep.back().c_str();
        };
        MessagePtr m;
        if (kind < 60) {
            r.type = 'D';
            const unsigned odd = pick(100);
            r.row = odd < 2 ? -1 : static_cast<int>(pick(Symbols::Count));
            const bool buy = pick(2) == 0;
            const bool cross = pick(2) == 0;
            const std::string clOrdId = "N" + std::to_string(i);
            changes.push_back({54, buy ? "1" : "2"});
            changes.push_back({38, text(std::to_string(100 * (1 + pick(10))))});
            changes.push_back({44, text(price(r.row, buy, cross))});
            changes.push_back({47, pick(3) == 0 ? "P" : "A"});
            changes.push_back({11, text(clOrdId)});
            changes.push_back({7319, r.row < 0 ? "ZZZZ.N" : Symbols::List[r.row].name});
            if (odd >= 2 && odd < 7) changes.push_back({59, "3"});          // immediate or cancel
            else if (odd < 10) changes.push_back({59, "1"});                // refused
            else if (odd < 12) changes.push_back({7202, nullptr});          // dropped
            else if (odd < 14) changes.push_back({38, "0"});                // no quantity
            else if (odd < 16) changes.push_back({44, nullptr});            // no price
            else if (odd < 18) changes.push_back({7565, "upstream-om"});
            m = request(changes, "D");
            QVUuid id = ids[nextId++];
            if (odd >= 18 && odd < 21 && !sent.empty()) id = sent[pick(static_cast<unsigned>(sent.size()))].uuid;
            TagAccess(*m).setPair<10914>(id);
            sent.push_back({id, clOrdId, 1, r.row, buy});
        } else {
            // Mostly one of the last orders; some a long gone one; a few none at all.
            const size_t back = pick(4) == 0 ? pick(static_cast<unsigned>(sent.size())) : pick(8);
            Sent& of = sent[sent.size() - 1 - std::min(back, sent.size() - 1)];
            const bool unknown = pick(20) == 0;
            const std::string clOrdId = "S" + std::to_string(i);
            changes.push_back({11, text(clOrdId)});
            changes.push_back({41, text(of.clOrdId)});
            changes.push_back({54, of.buy ? "1" : "2"});
            if (kind < 80) {
                r.type = 'F';
                if (pick(10) == 0) changes.push_back({12475, "src.topic"});
                m = request(changes, "F");
            } else {
                r.type = 'G';
                const bool stale = pick(10) == 0;
                if (!stale) ++of.vid;
                changes.push_back({10916, text(std::to_string(of.vid))});
                const unsigned what = pick(3);
                if (what != 1) changes.push_back({38, text(std::to_string(100 * (1 + pick(12))))});
                if (what != 0) changes.push_back({44, text(price(of.row, of.buy, pick(2) == 0))});
                m = request(changes, "G");
            }
            TagAccess(*m).setPair<10914>(unknown ? ids[nextId++] : of.uuid);
            of.clOrdId = clOrdId;
        }
        r.bytes = m->asBinBuffer();
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<Request> read(const char* path)
{
    std::vector<Request> out;
    std::ifstream in(path);
    std::string l;
    while (std::getline(in, l)) {
        if (l.empty() || l[0] == '#') continue;
        std::istringstream s(l);
        std::string mark;
        s >> mark;
        if (mark == ">") {
            Request r;
            std::string type, bytes;
            s >> r.sec >> r.usec >> type >> r.row >> bytes;
            r.type = type[0];
            r.bytes = unhex(bytes);
            out.push_back(std::move(r));
        } else if (mark == "<" && !out.empty()) {
            std::string bytes;
            s >> bytes;
            out.back().reports.push_back(unhex(bytes));
        }
    }
    return out;
}

TEST_F(Replay, RecordedStreamGivesTheSameReportBytes)
{
    if (const char* path = std::getenv("ZV_RECORD_ORDER_STREAM")) {
        std::ofstream out(path);
        out << "# The order manager's replay stream: '> sec usec type row request' then '< report' per report\n"
               "# sent on reply.om, in sending order; messages are binary FIX in hex. Row -1: unknown symbol.\n";
        for (Request& r : generate(3000)) {
            out << "> " << r.sec << ' ' << r.usec << ' ' << r.type << ' ' << r.row << ' ' << hex(r.bytes) << '\n';
            for (const std::string& rep : handle(r)) out << "< " << hex(rep) << '\n';
        }
        GTEST_SKIP() << "recorded " << path;
    }
    const std::vector<Request> stream = read(StreamFile);
    ASSERT_GE(stream.size(), 3000u) << StreamFile;
    size_t reports = 0, fills = 0, failures = 0;
    for (size_t i = 0; i < stream.size() && failures < 5; ++i) {
        const Request& r = stream[i];
        const std::vector<std::string> got = handle(r);
        reports += got.size();
        if (got.size() != r.reports.size()) {
            ADD_FAILURE() << "request " << i << ": " << got.size() << " reports, recorded " << r.reports.size();
            ++failures;
            continue;
        }
        for (size_t k = 0; k < got.size(); ++k) {
            Message g, e;
            g.setBinBuffer(got[k], true, true);
            e.setBinBuffer(r.reports[k], true, true);
            if (field(e, 150) == "1" || field(e, 150) == "2") ++fills;
            if (got[k] != r.reports[k]) {
                ADD_FAILURE() << "request " << i << ", report " << k << "\n got      " << g.asString()
                              << "\n recorded " << e.asString();
                ++failures;
            }
        }
    }
    EXPECT_EQ(failures, 0u);
    // The stream is worth replaying only if it has what the order path does.
    EXPECT_GT(reports, stream.size());
    EXPECT_GT(fills, 500u);
}

}
