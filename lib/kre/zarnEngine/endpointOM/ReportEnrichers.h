#pragma once
// Report fields that do not belong to one order alone: the cross-level
// fields both fills of a pair carry (capacity, contra side, tape indicator,
// execution role) and the request fields a cancel or replace confirmation
// takes over. All writes go into the orders' own messages, in place.
#include <cstdint>
#include <string>

#include <QVTools/QVUuid.h>
#include <ZV/fixMessage/fixBinMessage/TagValueGroup.h>
#include <ZV/fixMessage/fixBinMessage/TagValueGroupProxy.h>
#include <ZV/fixMessage/fixMessage/ZVFixRule80A.h>
#include <kre/zarnBook/common/CrossPair.h>
#include <kre/zarnEngine/endpointOM/HandlerConfig.h>
#include <kre/zarnRules/types/ConfigUS.h>
#include <kre/zarnRules/types/Rule80AClass.h>

namespace kre::pool::OM {

// One cross pair as both of its fills see it.
class CrossData {
public:
    CrossData(const QVUuid& crossId, const CrossPair& pair) noexcept : _crossId(crossId), _crossPair(pair) {}

    const QVUuid& crossId() const noexcept { return _crossId; }
    double quantity() const noexcept { return static_cast<double>(_crossPair.crossQuantity()); }
    double price() const noexcept { return static_cast<double>(_crossPair.crossPrice().raw()) / 100000.0; }

private:
    const QVUuid _crossId;
    const CrossPair& _crossPair;
};

namespace report {

inline kre::fix::bin::TagValueBuffer text(const char* t) noexcept { return {t, std::char_traits<char>::length(t)}; }
inline kre::fix::bin::TagValueBuffer text(const std::string& t) noexcept { return {t.data(), t.size()}; }
// A text of one character chosen at run time: its length is known where it
// is written, which keeps the write the short inline one.
inline kre::fix::bin::TagValueBuffer charText(const char& c) noexcept { return {&c, 1}; }

// TAG's value as the UUID's text in the form the switch chooses. Each form
// is made and written with its length fixed, which keeps both short and inline.
template <int TAG>
[[gnu::always_inline]] inline void setUuidText(TagAccess& tags, const QVUuid& u)
{
    char b64[QVUuid::BASE64_SIZE];
    if (QVUuid::legacy_mode) [[unlikely]] {
        u.base64Into(b64, true);
        tags.setPair<TAG>(kre::fix::bin::TagValueBuffer{b64, QVUuid::BASE64_LEGACY_SIZE});
    } else {
        u.base64Into(b64, false);
        tags.setPair<TAG>(kre::fix::bin::TagValueBuffer{b64, QVUuid::BASE64_SIZE});
    }
}

// A field's text, empty when absent.
template <int TAG>
kre::fix::bin::TagValueBuffer textOf(const TagAccess& msg) noexcept
{
    kre::fix::bin::TagValueBuffer v{};
    if (!msg.getPair<TAG>(v)) return {};
    return v;
}

template <int TAG>
bool is(const TagAccess& msg, char c) noexcept
{
    const kre::fix::bin::TagValueBuffer v = textOf<TAG>(msg);
    return v._size == 1 && v._start[0] == c;
}

// FROM's value copied into TO's field (same tag), replacing; nothing when
// FROM lacks it.
template <int... TAGS>
void copyTags(const TagAccess& from, TagAccess& to)
{
    (from.template transferTag<TAGS>(to), ...);
}

template <int... TAGS>
struct EraseTag {
    static void apply(TagAccess& msg) { (msg.eraseTag<TAGS>(), ...); }
};

// The configuration's accounts and brokers of a fill, made ready once.
struct CrossTexts {
    kre::fix::bin::PreparedText washAccount, agencyWashAccount, execBroker, agencyExecBroker;

    void assign(const USHandlerConfig& config)
    {
        washAccount.assign(config.get<cfg::enricher::washAccount>());
        agencyWashAccount.assign(config.get<cfg::enricher::agencyWashAccount>());
        execBroker.assign(config.get<cfg::enricher::execBroker>());
        agencyExecBroker.assign(config.get<cfg::enricher::agencyExecBroker>());
    }
};

// The fields the cross-level enrichment writes, in erase order.
using CrossTags = EraseTag<11129, 10237, 7433, 7261, 7284, 7277, 10009, 29, 76, 7320>;

struct CrossTagsEnricher {
    static void enrich(TagAccess& buy, TagAccess& sell, const CrossTexts& config)
    {
        enrichRule80ADerivableTags(buy, sell, config);
        enrichNMSOPRExemption(buy, sell);
        enrichActReportToTapeInd(buy, sell);
        enrichExecRole(buy, sell);
    }

    static void erase(TagAccess& msg) { CrossTags::apply(msg); }

    static bool isAgency(const TagAccess& msg)
    {
        const kre::fix::bin::TagValueBuffer v = textOf<47>(msg);
        if (v._size == 0) return false;
        if (v._size == 1) return rule80AClass(static_cast<unsigned char>(v._start[0])) == ZVFixRule80ATraits::Agency;
        return ZVFixEnum<ZVFixRule80ATraits>(ZVFixBuffer(v._start, v._size)).isAgency();
    }

    static void enrichRule80ADerivableTags(TagAccess& buy, TagAccess& sell, const CrossTexts& config)
    {
        const int agencies = int(isAgency(buy)) + int(isAgency(sell));
        const char crossIndicator = agencies == 2 ? '1' : agencies == 1 ? '2' : '3';
        const char lastCapacity = agencies == 2 ? '2' : '3';
        const kre::fix::bin::PreparedText& account = agencies == 2 ? config.agencyWashAccount : config.washAccount;
        const kre::fix::bin::PreparedText& broker = agencies == 2 ? config.agencyExecBroker : config.execBroker;
        for (TagAccess* m : {&buy, &sell}) m->setPair<7277>(account);
        for (TagAccess* m : {&buy, &sell}) m->setPair<10009>(account);
        for (TagAccess* m : {&buy, &sell}) m->setPair<76>(broker);
        for (TagAccess* m : {&buy, &sell}) m->setPair<7320>(charText(crossIndicator));
        for (TagAccess* m : {&buy, &sell}) m->setPair<29>(charText(lastCapacity));
        buy.transferTag<47, 7284>(sell);
        sell.transferTag<47, 7284>(buy);
    }

    static void enrichNMSOPRExemption(TagAccess& buy, TagAccess& sell)
    {
        buy.setPair<11129>(text("WS"));
        sell.setPair<11129>(text("WS"));
    }

    static void enrichActReportToTapeInd(TagAccess& buy, TagAccess& sell)
    {
        if (!is<10705>(buy, '7') || !is<10705>(sell, '7')) return;
        const kre::fix::bin::TagValueBuffer a = textOf<10197>(buy);
        const kre::fix::bin::TagValueBuffer b = textOf<10197>(sell);
        if (a._size != b._size || (a._size != 0 && std::char_traits<char>::compare(a._start, b._start, a._size) != 0))
            return;
        buy.setPair<10237>(text("N"));
        sell.setPair<10237>(text("N"));
    }

    // The older time priority (lower book sequence) adds; on a tie the sell.
    static void enrichExecRole(TagAccess& buy, TagAccess& sell)
    {
        unsigned int b = 0, s = 0;
        buy.getPair<12461>(b);
        sell.getPair<12461>(s);
        const char buyRole = b < s ? 'A' : 'R';
        const char sellRole = b < s ? 'R' : 'A';
        buy.setPair<7433>(charText(buyRole));
        sell.setPair<7433>(charText(sellRole));
    }
};

} // namespace report

// The request's fields in a confirmation: a client's identity fields, or an
// administrator's whole request where the order lacks a field.
template <bool Admin>
struct EnrichResponse;

template <>
struct EnrichResponse<false> {
    static void forCancel(const TagAccess& request, TagAccess& report)
    {
        report::copyTags<11, 41, 10916, 12475, 7202, 10346, 12599>(request, report);
    }
    static void forReplace(TagAccess&) {}
};

template <>
struct EnrichResponse<true> {
    static void forCancel(const TagAccess& request, TagAccess& report)
    {
        report::copyTags<11, 41>(request, report);
        report.setPair<378>(report::text("4"));
        request.getTVG().copyTags(report.getTVG(), false);
    }
    static void forReplace(TagAccess& report)
    {
        report.setPair<150>(report::text("D"));
        report.setPair<378>(report::text("4"));
    }
};

}
