#include <oom/service/OrderStates.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace {

using kre::oom::Fields;
using kre::oom::service::Entry;
using kre::oom::service::OrderStates;
namespace wire = kre::oom::wire;

// "35=D|38=300" as fields.
Fields fields(const std::string& text)
{
    Fields out;
    std::istringstream in(text);
    for (std::string pair; std::getline(in, pair, '|');) {
        const size_t eq = pair.find('=');
        out.emplace_back(std::stoi(pair.substr(0, eq)), pair.substr(eq + 1));
    }
    return out;
}

const std::string U = "10914=u1|";
const std::string New = "35=D|" + U + "10916=1|11=c1|38=300|7202=RSP";
const std::string Ack = "35=8|150=0|39=0|" + U + "10916=1|7319=IBM.N|7202=RSP|7565=OWN|12461=X|38=300|14=0|151=300|17=e0";
const std::string Replace = "35=G|" + U + "10916=2|11=c2|41=c1|38=200|7202=RSP";
const std::string ReplaceReject = "35=9|434=2|" + U + "10916=1|58=no";
const std::string Replaced = "35=8|150=5|39=5|" + U + "10916=2|7319=IBM.N|38=200|14=0|151=200";
const std::string Cancel = "35=F|" + U + "10916=3|11=c3|41=c1|7202=RSP";
const std::string CancelReject = "35=9|434=1|" + U + "10916=1";
const std::string Partial = "35=8|150=1|39=1|" + U + "10916=1|14=100|151=200|6=150.5|32=100|17=e1";
const std::string Fill = "35=8|150=2|39=2|" + U + "10916=2|14=300|151=0|17=e2";
const std::string Cancelled = "35=8|150=4|39=4|" + U + "10916=3|17=e3";
const std::string Reject = "35=8|150=8|39=8|" + U + "10916=1|58=Invalid OrderQty";

struct Step {
    bool request;
    std::string text;
};
Step req(const std::string& t) { return {true, t}; }
Step rpt(const std::string& t) { return {false, t}; }

struct Row {
    const char* name;
    std::vector<Step> steps;
    Entry::Kind kind;
    std::uint8_t flags;
    std::uint8_t status;
    std::vector<std::pair<int, std::string>> current; // tags of Current and their values ("" : absent)
    bool target, cancel;                              // sets held
    std::uint32_t closedVid = 0;
};

TEST(OrderStates, RequestAndReportSequences)
{
    using S = kre::oom::OrderState;
    const std::uint8_t PN = wire::PendingNewFlag, PR = wire::PendingReplaceFlag, PC = wire::PendingCancelFlag,
                       PF = wire::PartiallyFilledFlag, RP = wire::ReplacedFlag;
    const Row rows[] = {
        {"new", {req(New)}, Entry::Live, PN, S::PendingNew, {{38, "300"}, {11, "c1"}, {7319, ""}}, false, false},
        {"acked",
         {req(New), rpt(Ack)},
         Entry::Live,
         0,
         S::New,
         {{7319, "IBM.N"}, {10914, "u1"}, {10916, "1"}, {7202, "RSP"}, {7565, "OWN"}, {12461, "X"}, {38, "300"},
          {14, "0"}, {151, "300"}},
         false,
         false},
        {"replace pending", {req(New), rpt(Ack), req(Replace)}, Entry::Live, PR, S::New, {{38, "300"}}, true, false},
        {"replace rejected",
         {req(New), rpt(Ack), req(Replace), rpt(ReplaceReject)},
         Entry::Live, 0, S::New, {{38, "300"}}, false, false},
        {"replaced",
         {req(New), rpt(Ack), req(Replace), rpt(Replaced)},
         Entry::Live, RP, S::Replaced, {{38, "200"}, {11, "c2"}, {10916, "2"}, {151, "200"}}, false, false},
        {"cancel pending", {req(New), rpt(Ack), req(Cancel)}, Entry::Live, PC, S::New, {{38, "300"}}, false, true},
        {"cancel rejected",
         {req(New), rpt(Ack), req(Cancel), rpt(CancelReject)},
         Entry::Live, 0, S::New, {{38, "300"}}, false, false},
        {"partially filled",
         {req(New), rpt(Ack), rpt(Partial)},
         Entry::Live, PF, S::New, {{14, "100"}, {151, "200"}, {6, "150.5"}, {32, ""}}, false, false},
        {"new and cancel pending", {req(New), req(Cancel)}, Entry::Live, PN | PC, S::PendingNew, {}, false, true},
        {"filled", {req(New), rpt(Ack), rpt(Partial), rpt(Fill)}, Entry::Closed, 0, S::New, {}, false, false, 2},
        {"cancelled", {req(New), rpt(Ack), req(Cancel), rpt(Cancelled)}, Entry::Closed, 0, S::New, {}, false, false, 3},
        {"rejected", {req(New), rpt(Reject)}, Entry::Closed, 0, S::New, {}, false, false, 1},
        {"ack before its new order", {rpt(Ack), req(New)}, Entry::Live, 0, S::New, {{7319, "IBM.N"}, {11, "c1"}}, false,
         false},
        {"new order again once acked", {req(New), rpt(Ack), req(New)}, Entry::Live, 0, S::New, {{7319, "IBM.N"}},
         false, false},
        {"new order again once closed", {req(New), rpt(Reject), req(New)}, Entry::Closed, 0, S::New, {}, false, false,
         1},
        {"replace of a closed order", {req(New), rpt(Reject), req(Replace)}, Entry::Closed, 0, S::New, {}, false,
         false, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        OrderStates states;
        for (const Step& s : row.steps) {
            if (s.request)
                states.request("REC/A", "REQ/A", fields(s.text));
            else
                states.report(fields(s.text));
        }
        const Entry* e = states.find("u1");
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->kind, row.kind);
        EXPECT_EQ(e->topic, "REC/A");
        if (row.kind == Entry::Closed) {
            EXPECT_EQ(e->vid, row.closedVid);
            continue;
        }
        EXPECT_EQ(e->order.requestTopic, "REQ/A");
        EXPECT_EQ(int(e->order.flags), int(row.flags));
        EXPECT_EQ(int(e->order.status), int(row.status));
        for (const auto& [tag, value] : row.current) {
            const std::string* got = OrderStates::field(e->order.fields[kre::oom::Current], tag);
            if (value.empty())
                EXPECT_EQ(got, nullptr) << tag;
            else
                EXPECT_EQ(got ? *got : "(none)", value) << tag;
        }
        EXPECT_EQ(!e->order.fields[kre::oom::Target].empty(), row.target);
        EXPECT_EQ(!e->order.fields[kre::oom::Cancel].empty(), row.cancel);
    }
}

// Answers list one topic's closed ids and live orders, each in the order
// first seen; a record read back is the record written.
TEST(OrderStates, AnswerPerTopicAndRecordsReadBack)
{
    OrderStates states;
    auto id = [](int i) { return "10914=u" + std::to_string(i) + "|"; };
    for (int i = 0; i < 4; ++i) states.request(i % 2 ? "REC/B" : "REC/A", "REQ", fields("35=D|" + id(i) + "38=1"));
    states.report(fields("35=8|150=8|" + id(2) + "10916=7"));
    wire::AnswerWriter w;
    states.answer("REC/A", w);
    kre::oom::RecoveryResult result;
    std::vector<wire::Order> orders;
    wire::AnswerReader reader;
    wire::AnswerReader::State st = wire::AnswerReader::More;
    for (const std::string& r : w.finish(kre::oom::ReturnCode::Success)) st = reader.take(r, result, orders);
    ASSERT_EQ(st, wire::AnswerReader::Done);
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0].uuid, "u0");
    ASSERT_EQ(result.evictedOrderIds.size(), 1u);
    EXPECT_EQ(result.evictedOrderIds.begin()->first, "u2");
    EXPECT_EQ(result.evictedOrderIds.begin()->second.first, 7u);

    for (const char* uuid : {"u0", "u2"}) {
        Entry back;
        ASSERT_TRUE(back.decode(states.find(uuid)->encode()));
        EXPECT_EQ(back.encode(), states.find(uuid)->encode());
    }
    states.report(fields("35=8|150=0|10914=u9|10916=1"));
    Entry waiting;
    ASSERT_TRUE(waiting.decode(states.find("u9")->encode()));
    EXPECT_EQ(waiting.kind, Entry::Waiting);
    EXPECT_EQ(waiting.reports.size(), 1u);
}

// Each batch writes the entries changed since the last one, each once: one
// left out would never reach the store.
TEST(OrderStates, ChangedEntriesEachOncePerBatch)
{
    struct Batch {
        std::vector<std::pair<bool, std::string>> messages; // request?, text
        std::vector<std::string> changed;
    };
    const Batch batches[] = {
        {{{true, "35=D|10914=u1|10916=1"}, {false, "35=8|150=0|10914=u1|10916=1"}, {true, "35=D|10914=u2|10916=1"}},
         {"u1", "u2"}},
        {{}, {}},
        {{{false, "35=8|150=0|10914=u2|10916=1"},
          {false, "35=8|150=0|10914=u9|10916=1"},  // before its new order: waits
          {true, "35=G|10914=u7|10916=2"},          // unknown: nothing
          {true, "35=D|10914=u1|10916=1"}},         // a duplicate: nothing
         {"u2", "u9"}},
        {{{true, "35=D|10914=u9|10916=1"}, {false, "35=8|150=2|10914=u1|10916=1|17=e1"}}, {"u1", "u9"}},
    };
    OrderStates states;
    for (size_t i = 0; i < std::size(batches); ++i) {
        for (const auto& [request, text] : batches[i].messages)
            request ? states.request("REC/A", "REQ/A", fields(text)) : states.report(fields(text));
        std::vector<std::string> changed;
        for (const Entry* e : states.takeChanged()) changed.push_back(e->order.uuid);
        std::sort(changed.begin(), changed.end());
        EXPECT_EQ(changed, batches[i].changed) << "batch " << i;
    }
}

}

namespace {

// A record as the store first wrote it, one number and text at a time.
std::string recordPieceByPiece(const Entry& e)
{
    std::string out;
    wire::put<std::uint8_t>(out, e.kind);
    wire::putString(out, e.topic);
    wire::put<std::uint64_t>(out, e.seq);
    switch (e.kind) {
    case Entry::Live:
        wire::putString(out, e.order.requestTopic);
        wire::put<std::uint8_t>(out, e.order.flags);
        wire::put<std::uint8_t>(out, e.order.status);
        for (const Fields& set : e.order.fields) wire::putFields(out, set);
        break;
    case Entry::Closed:
        wire::put<std::uint32_t>(out, e.vid);
        wire::put<std::uint32_t>(out, static_cast<std::uint32_t>(e.execIds.size()));
        for (const auto& id : e.execIds) wire::putString(out, id);
        break;
    case Entry::Waiting:
        wire::put<std::uint32_t>(out, static_cast<std::uint32_t>(e.reports.size()));
        for (const Fields& r : e.reports) wire::putFields(out, r);
        break;
    }
    return out;
}

// Each kind of record has the bytes written piece by piece, appended after
// what the buffer held.
TEST(OrderStates, RecordBytesOfEachKind)
{
    const std::string longText(300, 'v');
    std::vector<Entry> entries(6);
    entries[0].topic = "prod/us/zarn/1/oms/REC/AtoM";
    entries[0].seq = 0x0102030405060708ull;
    entries[0].order.requestTopic = "prod/us/zarn/1/oms/REQ/AtoM";
    entries[0].order.flags = wire::PendingReplaceFlag | wire::PartiallyFilledFlag;
    entries[0].order.status = kre::oom::OrderState::Replaced;
    entries[0].order.fields[kre::oom::Current] = fields("35=D|10914=u1|58=|38=300");
    entries[0].order.fields[kre::oom::Current].emplace_back(7202, longText);
    entries[0].order.fields[kre::oom::Target] = fields("35=G|10914=u1|99999=x");
    entries[1] = entries[0];
    entries[1].order.fields[kre::oom::Current].clear(); // a Live record with no fields at all
    entries[1].order.fields[kre::oom::Target].clear();
    entries[1].topic.clear();
    entries[2].kind = Entry::Closed;
    entries[2].topic = "REC/A";
    entries[2].vid = 0xfffffffeu;
    entries[2].execIds = {"e1", longText};
    entries[3].kind = Entry::Closed;
    entries[4].kind = Entry::Waiting;
    entries[4].reports = {fields("35=8|150=0|10914=u9"), {}, fields("35=8|150=2|10914=u9|17=" + longText)};
    entries[5].kind = Entry::Waiting;
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].encode(), recordPieceByPiece(entries[i])) << "entry " << i;
        std::string appended = "held";
        entries[i].encodeTo(appended);
        EXPECT_EQ(appended, "held" + recordPieceByPiece(entries[i])) << "entry " << i;
    }
}

// A report's field replaces the first field of its tag in Current, where it
// stands; a tag Current lacks is added once, its later fields replacing it.
TEST(OrderStates, AcknowledgementKeepsTheFirstOfATagInItsPlace)
{
    OrderStates states;
    states.request("REC/A", "REQ/A", fields("35=D|10914=u1|448=A|448=B|38=100"));
    states.report(fields("35=8|150=0|10914=u1|448=X|448=Y|452=1|452=3|38=100|17=e"));
    EXPECT_EQ(states.find("u1")->order.fields[kre::oom::Current],
              fields("35=8|10914=u1|448=Y|448=B|38=100|150=0|452=3|17=e"));
}

}
