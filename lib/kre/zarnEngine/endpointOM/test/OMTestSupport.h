#pragma once
// A symbol row and matcher shape small enough for the order management's
// tests and benchmarks, requests as the engine receives them, a reply line
// registered with the bus registry and the FIX router made ready.
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <QVBase/QVSingleton.h>
#include <ZV/fixMessage/fixBinMessage/Message.h>
#include <ZV/fr/fix/ZuvEvozor.h>
#include <ZV/fr/ump/UMPConfigMgr.h>
#include <ZV/fr/ump/test-support/RecordingSrcLine.h>
#include <app/base/App.h>
#include <kre/kreApp/core/test/ResourceTestSupport.h>
#include <kre/zarnEngine/endpointOM/OrderManager.h>
#include <toolkit/QVXml.h>

namespace kre::pool::OM::test {

struct MDPrice {
    int32_t raw = 2147483647;
    int scaling = 0;
    int32_t rawPrice() const noexcept { return raw; }
    int scalingFactor() const noexcept { return scaling; }
};

struct Row {
    struct AskPrice {};
    struct BidPrice {};
    struct ReceiveTime {};

    struct MD {
        MDPrice ask, bid;
        uint64_t receiveTime = 0;
        template <class F>
        auto get() const
        {
            if constexpr (std::is_same_v<F, AskPrice>)
                return ask;
            else if constexpr (std::is_same_v<F, BidPrice>)
                return bid;
            else
                return receiveTime;
        }
    };

    const MD& md() const noexcept { return _md; }
    const Row* productPtr() const noexcept { return this; }
    MD _md;
};

struct Matcher {
    using ContextRowT = Row;
    using EntryHandleT = void*;
};

using OM = OrderManager<Matcher>;
using Order = MatcherOrder<Matcher>;

inline kre::fix::bin::TagValueBuffer text(const std::string& s) { return {s.data(), s.size()}; }

// A field change: a text, or null to take the field out.
struct Field {
    int tag;
    const char* value;
};

// A new day limit buy of 500 with its identity and reply topic.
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
    t.setPair<59>(text("0"));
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

// The process's reply line "reply.om" and its router, ready for lookups.
inline kre::router::vumo::test::RecordingSrcLine& replyLine()
{
    static kre::router::vumo::test::RecordingSrcLine* line = [] {
        auto* l = new kre::router::vumo::test::RecordingSrcLine("reply.om");
        auto& registry = QVSingleton<kre::router::vumo::UMPConfigMgr>::instance();
        registry.addSource(l);
        registry.markInitialized();
        kre::app::core::App::leaveStaticInit();
        kre::app::core::ResourceMgrTestAccess::initializeMgr(
            QVHDOMDocument::parseString("<Resources><ZuvEvozor/></Resources>")->getRootElement());
        kre::app::core::ResourceMgr::get<kre::router::vumo::ZuvEvozor>();
        return l;
    }();
    return *line;
}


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
