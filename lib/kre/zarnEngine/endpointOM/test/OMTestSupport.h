#pragma once
// The order side over the engine's own matcher and context row, for the
// order management's tests and benchmarks: the symbol IBM.N with its
// product, its row subscribed to the market-data interface and open for
// crossing, requests as the engine receives them, and a reply line
// registered with the bus registry and the FIX router made ready.
#include <cstdint>
#include <map>
#include <memory>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <QVBase/QVSingleton.h>
#include <ZV/fixMessage/fixBinMessage/Message.h>
#include <ZV/fr/fix/ZuvEvozor.h>
#include <ZV/fr/ump/UMPConfigMgr.h>
#include <ZV/fr/ump/test-support/RecordingSrcLine.h>
#include <app/base/App.h>
#include <kre/kreApp/core/test/ResourceTestSupport.h>
#include <kre/kreAppMD/md/test/MDTestSupport.h>
#include <kre/zarnEngine/endpointOM/EngineTypes.h>
#include <product/Manager.h>
#include <toolkit/QVXml.h>

namespace kre::pool::OM::test {

using OM = OrderManagerUS;
using Order = MatcherOrderUS;

inline kre::fix::bin::TagValueBuffer text(const std::string& s) { return {s.data(), s.size()}; }

// A field change: a text, or null to take the field out.
struct Field {
    int tag;
    const char* value;
};

// A new day limit buy of 500 at 10.60, agency, with its identity and reply
// topic: it passes every book validation.
inline kre::fix::bin::MessagePtr request(const std::vector<Field>& changes = {}, const char* msgType = "D")
{
    kre::fix::bin::MessagePtr m(new kre::fix::bin::Message(), QVExplicitInit());
    TagAccess t(*m);
    t.setPair<35>(text(msgType));
    t.setPair<10914>(QVUuid(true));
    t.setPair<10916>(1u);
    t.setPair<7202>(text("reply.om"));
    t.setPair<38>(500.0);
    t.setPair<54>(text("1"));
    t.setPair<40>(text("2"));
    t.setPair<44>(10.6);
    t.setPair<59>(text("0"));
    t.setPair<47>(text("A"));
    t.setPair<10197>(text("TNL000000123"));
    t.setPair<11>(text("CL1"));
    for (const Field& f : changes) {
        if (f.value == nullptr)
            m->eraseTag(f.tag);
        else
            // Through the helper, so that an empty text stays an empty value.
            m->setPairHelper(m->getTVPairReference(f.tag), f.tag,
                             kre::fix::bin::TagValueBuffer{f.value, std::char_traits<char>::length(f.value)});
    }
    return m;
}

inline std::string field(const kre::fix::bin::TagValueGroup& m, int tag)
{
    std::string v;
    if (!m.getPair(tag, v)) return "<absent>";
    return v;
}

// The request topics of the tests' bus block and the reply topics tied to
// them: "orders.in" answers on "reply.om", "reply.a" and "reply.b" (and the
// benchmarks' long topic), "orders.c" on "reply.c" only, and every topic
// matching "orders\.w\..*" on "reply.w". The context "start" holds the
// sources and receivers of the start-up tests' buckets (b1, b2, c1, d1, d2,
// e1, e2; f4 has a receiver and no source), a bucket to a test, as a line's
// pool is registered once; its lines exist once that test builds them.
inline constexpr const char* TestBusBlock = R"(<UMPConfig product="zarnEngine">
  <Domain name="test"/>
  <Context id="om" domain="test">
    <Receiver topic="orders.in">
      <ReplyTopic name="reply.om"/>
      <ReplyTopic name="reply.a"/>
      <ReplyTopic name="reply.b"/>
      <ReplyTopic name="replies.engine.us.equities.topic"/>
    </Receiver>
    <Receiver topic="orders.c">
      <ReplyTopic name="reply.c"/>
    </Receiver>
    <Receiver pattern="orders\.w\..*">
      <ReplyTopic name="reply.w"/>
    </Receiver>
  </Context>
  <Context id="start" domain="test">
    <Source topic="prod/us/oms/1/zarn/RSP/b1"/>
    <Source topic="prod/us/oms/1/zarn/RSP/b2"/>
    <Source topic="prod/us/oms/1/zarn/RSP/c1"/>
    <Receiver topic="prod/us/zarn/1/oms/REQ/b1"><ReplyTopic name="prod/us/oms/1/zarn/RSP/b1"/></Receiver>
    <Receiver topic="prod/us/zarn/1/oms/REQ/b2"><ReplyTopic name="prod/us/oms/1/zarn/RSP/b2"/></Receiver>
    <Receiver topic="prod/us/zarn/1/oms/REQ/c1"><ReplyTopic name="prod/us/oms/1/zarn/RSP/c1"/></Receiver>
    <Receiver topic="prod/us/zarn/1/oms/REQ/f4"/>
    <Source topic="prod/us/oms/1/zarn/RSP/d1"/>
    <Source topic="prod/us/oms/1/zarn/RSP/d2"/>
    <Source topic="prod/us/oms/1/zarn/RSP/e1"/>
    <Source topic="prod/us/oms/1/zarn/RSP/e2"/>
    <Receiver topic="prod/us/zarn/1/oms/REQ/d1"><ReplyTopic name="prod/us/oms/1/zarn/RSP/d1"/></Receiver>
    <Receiver topic="prod/us/zarn/1/oms/REQ/d2"><ReplyTopic name="prod/us/oms/1/zarn/RSP/d2"/></Receiver>
    <Receiver topic="prod/us/zarn/1/oms/REQ/e1"><ReplyTopic name="prod/us/oms/1/zarn/RSP/e1"/></Receiver>
    <Receiver topic="prod/us/zarn/1/oms/REQ/e2"><ReplyTopic name="prod/us/oms/1/zarn/RSP/e2"/></Receiver>
  </Context>
</UMPConfig>)";

// The process's reply line "reply.om", the bus block above and the router,
// ready for lookups.
inline kre::router::vumo::test::RecordingSrcLine& replyLine()
{
    static kre::router::vumo::test::RecordingSrcLine* line = [] {
        auto* l = new kre::router::vumo::test::RecordingSrcLine("reply.om");
        auto& registry = QVSingleton<kre::router::vumo::UMPConfigMgr>::instance();
        registry.addTestSender(l);
        if (!registry.initialize(QVHDOMDocument::parseString(TestBusBlock)->getRootElement()))
            throw std::logic_error("the tests' bus block is refused");
        kre::app::core::App::leaveStaticInit();
        kre::app::core::ResourceMgrTestAccess::initializeMgr(
            QVHDOMDocument::parseString("<Resources><ZuvEvozor><ZuvEvozor/><FixRouter/></ZuvEvozor></Resources>")->getRootElement());
        kre::app::core::ResourceMgr::get<kre::router::vumo::ZuvEvozor>();
        return l;
    }();
    return *line;
}

// The process's reply line of another topic of the bus block, made on first use.
inline kre::router::vumo::test::RecordingSrcLine& replyLine(const std::string& topic)
{
    if (topic == "reply.om") return replyLine();
    replyLine();
    static std::map<std::string, std::unique_ptr<kre::router::vumo::test::RecordingSrcLine>> lines;
    auto& l = lines[topic];
    if (!l) {
        l = std::make_unique<kre::router::vumo::test::RecordingSrcLine>(RWCString(topic));
        QVSingleton<kre::router::vumo::UMPConfigMgr>::instance().addTestSender(l.get());
    }
    return *l;
}

// The symbol IBM.N: its product (FIX exchange code as given), its row with
// the book, the row's market data subscribed, and filter data that let it
// cross (open, not halted, no bands).
class SymbolRow {
public:
    // 2024-03-05 13:14:15 UTC, in nanoseconds.
    static constexpr uint64_t ReceiveTime = 1709644455ULL * 1000000000ULL + 5;

    explicit SymbolRow(const char* fixExchange = "N",
                       MatcherLogMode mode = MatcherLogMode(MatcherLogModeTrait::LogNoEvents))
    {
        kre::product::Manager::instance().reset();
        kre::product::Data d;
        std::string error;
        const std::string line =
            std::string("IBM.N issueID=IBM marketID=IBM.N marketPrimaryFlag=Y lotSize=1 fixExchange=") + fixExchange;
        kre::product::Data::parse(line, d, error);
        kre::product::Manager::instance().insertProduct(kre::product::Data::make(d));
        _row = std::make_unique<ContextRowUS>(mode);
        _row->initialize("IBM.N");
        mdtest::manager().subscribe(RWCString("IBM"), RWCString("N"), _row->md(), _subscription);
        auto& filter = _row->filterCache().store();
        filter.at<3>() = 10.0;
        filter.at<4>() = false;
        quote(1002000, 1000000);
        _row->matcher().contextRowIsReady();
    }
    ~SymbolRow()
    {
        mdtest::manager().unsubscribe(_subscription);
        kre::product::Manager::instance().reset();
    }
    SymbolRow(const SymbolRow&) = delete;
    SymbolRow& operator=(const SymbolRow&) = delete;

    // The interface's quote (prices in 1/100000; a default price is none),
    // snapped into the row as a crossing round snaps it.
    void quote(int32_t ask, int32_t bid, uint64_t receiveTime = ReceiveTime)
    {
        quote(rtmd::Price(ask, 5), rtmd::Price(bid, 5), receiveTime);
    }
    void quote(rtmd::Price ask, rtmd::Price bid, uint64_t receiveTime = ReceiveTime)
    {
        mdtest::manager().getMDI().update("IBM", "N", {{rtmd::fields::AskPrice::id, ask},
                                                       {rtmd::fields::BidPrice::id, bid},
                                                       {rtmd::fields::ReceiveTime::id, rtmd::HiresTime(receiveTime)}});
        _row->md().snap();
    }

    ContextRowUS* row() noexcept { return _row.get(); }
    MatcherUS& matcher() noexcept { return _row->matcher(); }

private:
    std::unique_ptr<ContextRowUS> _row;
    mdtest::QuietSubscription _subscription;
};

// Random identifiers from a seeded generator: repeatable, no system call each.
inline std::vector<QVUuid> randomUuids(size_t n, uint64_t seed)
{
    std::mt19937_64 g(seed);
    std::vector<QVUuid> v(n);
    for (auto& u : v) {
        const uint64_t a = g(), b = g();
        std::memcpy(u.data, &a, 8);
        std::memcpy(u.data + 8, &b, 8);
    }
    return v;
}

}
