#include <ZV/fixMessage/fixMessage/ZVFixEnum.h>
#include <ZV/fixMessage/fixMessage/ZVFixOrdRejReason.h>
#include <ZV/fixMessage/fixMessage/ZVFixOrdStatus.h>
#include <ZV/fixMessage/fixMessage/ZVFixRule80A.h>
#include <ZV/fixMessage/fixMessage/ZVFixVersion.h>

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

using Version = ZVFixEnum<ZVFixVersionTraits>;
using OrdStatus = ZVFixEnum<ZVFixOrderStatusTraits>;
using RejReason = ZVFixEnum<ZVFixOrderRejectReasonTraits>;
using Rule80A = ZVFixEnum<ZVFixRule80ATraits>;
using R = ZVFixRule80ATraits;

const std::string InvalidFix = "*** Invalid Fix ***";
const std::string InvalidName = "*** Invalid ***";

struct Row {
    int value;
    const char* name;
    const char* fixValue;
};

// The wire value is looked up from a view into a larger, unterminated buffer,
// as it arrives inside a message.
ZVFixBuffer viewInside(std::string& storage, const std::string& fixValue)
{
    storage = "xx" + fixValue + "yy";
    return ZVFixBuffer(storage.data() + 2, fixValue.size());
}

// Value -> name and wire value, name -> value, wire value (string and view) -> value.
template <class E>
void checkRow(const Row& row)
{
    SCOPED_TRACE(row.name);
    const E byValue(row.value);
    EXPECT_TRUE(byValue.isValid());
    EXPECT_EQ(byValue.asString(), row.name);
    EXPECT_EQ(static_cast<const std::string&>(byValue), row.name);
    EXPECT_EQ(byValue.fixValue(), row.fixValue);
    EXPECT_EQ(byValue.fixBuffer().asString(), row.fixValue);

    E byName;
    byName.set(row.name);
    EXPECT_EQ(byName.value(), row.value);

    const int type = E::initialize();
    EXPECT_EQ(E::lookupEnumByFixString(type, row.fixValue), row.value);
    std::string storage;
    EXPECT_EQ(E::lookupEnumByFixBuffer(type, viewInside(storage, row.fixValue)), row.value);
    EXPECT_EQ(E(viewInside(storage, row.fixValue)).value(), row.value);
    EXPECT_EQ(E(std::string(row.fixValue)).value(), row.value);
}

template <class E>
void checkUnknownWire(const std::string& fixValue)
{
    SCOPED_TRACE("wire value '" + fixValue + "'");
    const int type = E::initialize();
    EXPECT_EQ(E::lookupEnumByFixString(type, fixValue), -1);
    std::string storage;
    EXPECT_EQ(E::lookupEnumByFixBuffer(type, viewInside(storage, fixValue)), -1);

    E e(fixValue);
    EXPECT_EQ(e.value(), -1);
    EXPECT_EQ(e.type(), type);
    EXPECT_FALSE(e.isValid());
    EXPECT_EQ(e.fixValue(), InvalidFix);
    EXPECT_EQ(e.fixBuffer().asString(), InvalidFix);
    EXPECT_EQ(e.asString(), InvalidName);

    E byBuffer(viewInside(storage, fixValue));
    EXPECT_EQ(byBuffer.value(), -1);
}

// ---- Rule 80A -------------------------------------------------------------

enum Class { Agency, Principal, Neither };

struct Rule80ARow {
    const char* letter;
    int value;
    const char* name;
    Class agencyPrincipal;
    bool indexArb;
    bool program;
};

const Rule80ARow Rule80ARows[] = {
    {"A", R::Agency, "Agency", Agency, false, false},
    {"P", R::Principal, "Principal", Principal, false, false},
    {"I", R::IndividualInvestor, "IndividualInvestor", Agency, false, false},
    {"D", R::MemberFirmIndexArbProgramTrade, "MemberFirmIndexArbProgramTrade", Principal, true, true},
    {"C", R::MemberFirmNonIndexArbProgramTrade, "MemberFirmNonIndexArbProgramTrade", Principal, false, true},
    {"J", R::IndividualInvestorIndexArbProgramTrade, "IndividualInvestorIndexArbProgramTrade", Agency, true, true},
    {"K", R::IndividualInvestorNonIndexArbProgramTrade, "IndividualInvestorNonIndexArbProgramTrade", Agency, false,
     true},
    {"U", R::OtherAgencyIndexArbProgramTrade, "OtherAgencyIndexArbProgramTrade", Agency, true, true},
    {"Y", R::OtherAgencyNonIndexArbProgramTrade, "OtherAgencyNonIndexArbProgramTrade", Agency, false, true},
    {"M", R::OtherMemberIndexArbProgramTrade, "OtherMemberIndexArbProgramTrade", Agency, true, true},
    {"N", R::OtherMemberNonIndexArbProgramTrade, "OtherMemberNonIndexArbProgramTrade", Agency, false, true},
    {"O", R::CompetingDealerTrade, "CompetingDealerTrade", Principal, false, false},
    {"S", R::SpecialistTrade, "SpecialistTrade", Principal, false, false},
    {"E", R::MarketMakerTrade, "MarketMakerTrade", Principal, false, false},
    {"W", R::AllOtherOrders, "AllOtherOrders", Agency, false, false},
    {"B", R::ShortExemptAgency, "ShortExemptAgency", Agency, false, false},
    {"F", R::ShortExemptAllOtherAgency, "ShortExemptAllOtherAgency", Agency, false, false},
    {"H", R::ShortExemptIndividualInvestor, "ShortExemptIndividualInvestor", Agency, false, false},
    {"L", R::ShortExemptPrincipal, "ShortExemptPrincipal", Principal, false, false},
    {"X", R::ShortExemptCompetingDealerTrade, "ShortExemptCompetingDealerTrader", Agency, false, false},
    {"0", R::NoRule, "NoRule", Neither, false, false},
    {"Z", R::ShortExemptionTransactionForNonMember, "ShortExemptionTransactionForNonMember", Agency, false, false},
    {"R", R::CompetingDealerTradeForNonMember, "CompetingDealerTradeForNonMember", Agency, false, false},
    {"T", R::CompetingDealerTradeForUnaffiliatedMember, "CompetingDealerTradeForUnaffiliatedMember", Agency, false,
     false},
};

R::Enum expectedClass(Class c)
{
    return c == Agency ? R::Agency : c == Principal ? R::Principal : R::Invalid;
}

TEST(ZVFixRule80A, EveryLetterMapsAndClassifies)
{
    static_assert(sizeof(Rule80ARows) / sizeof(Rule80ARows[0]) == 24);
    for (const Rule80ARow& r : Rule80ARows) {
        SCOPED_TRACE(r.letter);
        checkRow<Rule80A>({r.value, r.name, r.letter});

        std::string storage;
        const Rule80A e(viewInside(storage, r.letter));
        EXPECT_EQ(e.getAgencyPrincipal(), expectedClass(r.agencyPrincipal));
        EXPECT_EQ(e.isAgency(), r.agencyPrincipal == Agency);
        EXPECT_EQ(e.isPrincipal(), r.agencyPrincipal == Principal);
        EXPECT_EQ(e.isIndexArb(), r.indexArb);
        EXPECT_EQ(e.isProgram(), r.program);
    }
    EXPECT_EQ(Rule80A::cardinality(), 24);
}

TEST(ZVFixRule80A, UnknownWireValues)
{
    for (const char* fixValue : {"Q", "", "a", "AA", "A ", "00"}) checkUnknownWire<Rule80A>(fixValue);
}

TEST(ZVFixRule80A, ValuesWithoutRowAreInNoSet)
{
    // Default, parsed from an unknown letter, beyond the table, beyond the
    // 64 bits of the masks, and far out on both sides.
    for (int v : {-1, 24, 42, 63, 64, 65, 1000, INT_MAX, INT_MIN}) {
        SCOPED_TRACE(v);
        const Rule80A e(v);
        EXPECT_EQ(e.value(), v);
        EXPECT_EQ(e.getAgencyPrincipal(), R::Invalid);
        EXPECT_FALSE(e.isAgency());
        EXPECT_FALSE(e.isPrincipal());
        EXPECT_FALSE(e.isIndexArb());
        EXPECT_FALSE(e.isProgram());
    }
    const Rule80A byDefault;
    EXPECT_EQ(byDefault.value(), R::Invalid);
    EXPECT_EQ(byDefault.type(), Rule80A::initialize());
    EXPECT_FALSE(byDefault.isAgency());
}

TEST(ZVFixRule80A, ValueWithoutRowIsKeptButInvalid)
{
    const Rule80A e(42);
    EXPECT_EQ(e.value(), 42);
    EXPECT_EQ(e.type(), Rule80A::initialize());
    EXPECT_FALSE(e.isValid());
    EXPECT_FALSE(Rule80A::isValid(42));
    EXPECT_EQ(e.fixValue(), InvalidFix);
    EXPECT_EQ(e.fixBuffer().asString(), InvalidFix);
    EXPECT_EQ(e.asString(), InvalidName);
}

TEST(ZVFixRule80A, AllNamesInValueOrder)
{
    std::string expected;
    for (int v = 0; v < 24; ++v) {
        for (const Rule80ARow& r : Rule80ARows)
            if (r.value == v) expected += std::string(r.name) + ",";
    }
    EXPECT_EQ(Rule80A::all(','), expected);
}

// ---- Version, order status, reject reason ---------------------------------

const Row VersionRows[] = {
    {ZVFixVersionTraits::FIX3_0, "FIX3_0", "FIX.3.0"}, {ZVFixVersionTraits::FIX4_0, "FIX4_0", "FIX.4.0"},
    {ZVFixVersionTraits::FIX4_1, "FIX4_1", "FIX.4.1"}, {ZVFixVersionTraits::FIX4_2, "FIX4_2", "FIX.4.2"},
    {ZVFixVersionTraits::FIX4_3, "FIX4_3", "FIX.4.3"}, {ZVFixVersionTraits::FIX4_4, "FIX4_4", "FIX.4.4"},
    {ZVFixVersionTraits::FIX5_0, "FIX5_0", "FIXT.1.1"},
};

TEST(ZVFixVersion, NamesValuesAndWireValues)
{
    for (const Row& row : VersionRows) checkRow<Version>(row);
    EXPECT_EQ(Version::cardinality(), 7);
    for (const char* fixValue : {"", "FIX.4.", "FIX.4.2 ", "fix.4.2", "FIX.5.0", "FIX4_2"})
        checkUnknownWire<Version>(fixValue);
}

TEST(ZVFixVersion, OrdersByValue)
{
    const Version v40(ZVFixVersionTraits::FIX4_0), v42(ZVFixVersionTraits::FIX4_2), v42b(std::string("FIX.4.2"));
    EXPECT_TRUE(v40 < v42);
    EXPECT_TRUE(v40 <= v42);
    EXPECT_FALSE(v40 > v42);
    EXPECT_FALSE(v40 >= v42);
    EXPECT_TRUE(v42 <= v42b);
    EXPECT_TRUE(v42 >= v42b);
    EXPECT_FALSE(v42 < v42b);
    EXPECT_TRUE(v42 == v42b);
    EXPECT_FALSE(v42 != v42b);
    EXPECT_TRUE(v40 != v42);
    EXPECT_TRUE(v42 >= ZVFixVersionTraits::FIX4_2);
    EXPECT_TRUE(v40 < ZVFixVersionTraits::FIX4_2);
    EXPECT_TRUE(Version() < ZVFixVersionTraits::FIX3_0);
    EXPECT_TRUE(v42 == ZVFixVersionTraits::FIX4_2);
    EXPECT_TRUE(v42 != ZVFixVersionTraits::FIX4_4);
}

const Row OrdStatusRows[] = {
    {ZVFixOrderStatusTraits::New, "New", "0"},
    {ZVFixOrderStatusTraits::PartiallyFilled, "PartiallyFilled", "1"},
    {ZVFixOrderStatusTraits::Filled, "Filled", "2"},
    {ZVFixOrderStatusTraits::DoneForDay, "DoneForDay", "3"},
    {ZVFixOrderStatusTraits::Cancelled, "Cancelled", "4"},
    {ZVFixOrderStatusTraits::Replaced, "Replaced", "5"},
    {ZVFixOrderStatusTraits::Stopped, "Stopped", "7"},
    {ZVFixOrderStatusTraits::Rejected, "Rejected", "8"},
    {ZVFixOrderStatusTraits::Suspended, "Suspended", "9"},
    {ZVFixOrderStatusTraits::PendingNew, "PendingNew", "A"},
    {ZVFixOrderStatusTraits::Calculated, "Calculated", "B"},
    {ZVFixOrderStatusTraits::Expired, "Expired", "C"},
    {ZVFixOrderStatusTraits::Restated, "Restated", "D"},
    {ZVFixOrderStatusTraits::PendingCancel, "PendingCancel", "6"},
    {ZVFixOrderStatusTraits::PendingReplace, "PendingReplace", "E"},
    {ZVFixOrderStatusTraits::Trade, "Trade", "F"},
    {ZVFixOrderStatusTraits::TradeCorrect, "TradeCorrect", "G"},
    {ZVFixOrderStatusTraits::TradeCancel, "TradeCancel", "H"},
    {ZVFixOrderStatusTraits::OrderStatus, "OrderStatus", "I"},
    {ZVFixOrderStatusTraits::Unknown, "Unknown", "U"},
};

TEST(ZVFixOrdStatus, NamesValuesAndWireValues)
{
    for (const Row& row : OrdStatusRows) checkRow<OrdStatus>(row);
    EXPECT_EQ(OrdStatus::cardinality(), 21);
    for (const char* fixValue : {"", "a", "Z", "10", "00"}) checkUnknownWire<OrdStatus>(fixValue);
}

TEST(ZVFixOrdStatus, SharedWireValueWritesForBothAndReadsAsTheLaterRow)
{
    const OrdStatus pcr(ZVFixOrderStatusTraits::PendingCancelReplace);
    EXPECT_EQ(pcr.asString(), "PendingCancelReplace");
    EXPECT_EQ(pcr.fixValue(), "6");
    EXPECT_EQ(OrdStatus(std::string("6")).value(), ZVFixOrderStatusTraits::PendingCancel);
}

TEST(ZVFixOrdStatus, PendingReplace)
{
    EXPECT_TRUE(ZVFixOrderStatusTraits::isPendingReplace(OrdStatus(ZVFixOrderStatusTraits::PendingReplace)));
    EXPECT_FALSE(ZVFixOrderStatusTraits::isPendingReplace(OrdStatus(ZVFixOrderStatusTraits::PendingCancel)));
    EXPECT_FALSE(ZVFixOrderStatusTraits::isPendingReplace(OrdStatus()));
}

const Row RejReasonRows[] = {
    {ZVFixOrderRejectReasonTraits::BrokerOption, "BrokerOption", "0"},
    {ZVFixOrderRejectReasonTraits::UnknownSymbol, "UnknownSymbol", "1"},
    {ZVFixOrderRejectReasonTraits::ExchangeClosed, "ExchangeClosed", "2"},
    {ZVFixOrderRejectReasonTraits::OrderExceedsLimit, "OrderExceedsLimit", "3"},
    {ZVFixOrderRejectReasonTraits::TooLateToEnter, "TooLateToEnter", "4"},
    {ZVFixOrderRejectReasonTraits::UnknownOrder, "UnknownOrder", "5"},
    {ZVFixOrderRejectReasonTraits::DuplicateOrder, "DuplicateOrder", "6"},
    {ZVFixOrderRejectReasonTraits::Other, "Other", "99"},
    {ZVFixOrderRejectReasonTraits::DuplicateVerbalOrder, "DuplicateVerbalOrder", "7"},
    {ZVFixOrderRejectReasonTraits::StaleOrder, "StaleOrder", "8"},
};

TEST(ZVFixOrdRejReason, NamesValuesAndWireValues)
{
    for (const Row& row : RejReasonRows) checkRow<RejReason>(row);
    EXPECT_EQ(RejReason::cardinality(), 10);
    for (const char* fixValue : {"", "9", "9 ", "10", "A"}) checkUnknownWire<RejReason>(fixValue);
}

// ---- Registration and lookups across enumerations -------------------------

TEST(ZVFixEnumRegistry, RegisteredAtLoadOnceEach)
{
    EXPECT_TRUE(Version::_Initialized);
    EXPECT_TRUE(OrdStatus::_Initialized);
    EXPECT_TRUE(RejReason::_Initialized);
    EXPECT_TRUE(Rule80A::_Initialized);

    const int types[] = {Version::initialize(), OrdStatus::initialize(), RejReason::initialize(),
                         Rule80A::initialize()};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_GT(types[i], 0);
        for (size_t j = i + 1; j < 4; ++j) EXPECT_NE(types[i], types[j]);
    }

    const std::string names = Rule80A::all(',');
    EXPECT_EQ(Rule80A::initialize(), types[3]);
    EXPECT_EQ(Rule80A::enumType(), types[3]);
    EXPECT_EQ(Rule80A::cardinality(), 24);
    EXPECT_EQ(Rule80A::all(','), names);
}

TEST(ZVFixEnumRegistry, LookupUnderAnotherTypeFindsNothing)
{
    // "0" and "A" are wire values of several enumerations; the type decides.
    const ZVFixBuffer zero("0", 1), a("A", 1);
    EXPECT_EQ(Rule80A::lookupEnumByFixBuffer(Rule80A::initialize(), zero), R::NoRule);
    EXPECT_EQ(Rule80A::lookupEnumByFixBuffer(OrdStatus::initialize(), zero), -1);
    EXPECT_EQ(Rule80A::lookupEnumByFixBuffer(Version::initialize(), a), -1);
    EXPECT_EQ(OrdStatus::lookupEnumByFixBuffer(Rule80A::initialize(), a), -1);
    EXPECT_EQ(Rule80A::lookupEnumByFixString(RejReason::initialize(), "A"), -1);
    for (int type : {-1, 0, 9999}) {
        EXPECT_EQ(Rule80A::lookupEnumByFixBuffer(type, a), -1);
        EXPECT_EQ(Rule80A::lookupEnumByFixString(type, "A"), -1);
    }
}

TEST(ZVFixEnumRegistry, WireValueOnlyFromItsOwnEnumeration)
{
    // A value retagged with another enumeration's type yields no wire value,
    // even where that type has a plain name for it.
    Rule80A e(R::Agency);
    e.setEnumType(OrdStatus::initialize());
    EXPECT_EQ(e.fixValue(), InvalidFix);
    EXPECT_EQ(e.fixBuffer().asString(), InvalidFix);
}

TEST(ZVFixEnumRegistry, SettersReplaceTheValue)
{
    Rule80A e(R::Agency);
    e.setFixValue("P");
    EXPECT_EQ(e.value(), R::Principal);
    e.setFixBufferValue(ZVFixBuffer("Q", 1));
    EXPECT_EQ(e.value(), R::Invalid);
    e.set("ShortExemptCompetingDealerTrader");
    EXPECT_EQ(e.value(), R::ShortExemptCompetingDealerTrade);
    e.set("ShortExemptCompetingDealerTrade");
    EXPECT_EQ(e.value(), R::Invalid);
    EXPECT_TRUE(Rule80A(R::Agency) == Rule80A(std::string("A")));
    EXPECT_TRUE(Rule80A(R::Agency) != Rule80A(std::string("P")));
}

TEST(ZVFixEnumRegistry, AddEnumEntryReplacesEarlierRow)
{
    ZVFixEnumTraits::EnumValueToStringPairMap map;
    ZVFixEnumTraits::addEnumEntry(3, "Old", "o", map);
    ZVFixEnumTraits::addEnumEntry(4, "Other", "x", map);
    ZVFixEnumTraits::addEnumEntry(3, "New", "n", map);
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(map[3], ZVFixEnumTraits::StringPair("New", "n"));
    EXPECT_EQ(map[4], ZVFixEnumTraits::StringPair("Other", "x"));
}

TEST(ZVFixEnumRegistry, ValueIsThePair)
{
    static_assert(sizeof(Rule80A) == 2 * sizeof(int));
    static_assert(sizeof(Version) == 2 * sizeof(int));
}

} // namespace
