#include <ZV/fixMessage/fixMessage/ZVFixEnum.h>
#include <ZV/fixMessage/fixMessage/ZVFixOrdRejReason.h>
#include <ZV/fixMessage/fixMessage/ZVFixOrdStatus.h>
#include <ZV/fixMessage/fixMessage/ZVFixRule80A.h>
#include <ZV/fixMessage/fixMessage/ZVFixVersion.h>

const std::string& ZVFixEnumTraits::invalidFix()
{
    static const std::string* text = new std::string("*** Invalid Fix ***");
    return *text;
}

const ZVFixBuffer& ZVFixEnumTraits::invalidBuffer()
{
    static const ZVFixBuffer* view = new ZVFixBuffer(invalidFix());
    return *view;
}

void ZVFixEnumTraits::addEnumEntry(EnumValue value, const std::string& name, const std::string& fixValue,
                                   EnumValueToStringPairMap& map)
{
    map[value] = StringPair(name, fixValue);
}

void ZVFixVersionTraits::getMapping(EnumValueToStringPairMap& map)
{
    addEnumEntry(FIX3_0, "FIX3_0", "FIX.3.0", map);
    addEnumEntry(FIX4_0, "FIX4_0", "FIX.4.0", map);
    addEnumEntry(FIX4_1, "FIX4_1", "FIX.4.1", map);
    addEnumEntry(FIX4_2, "FIX4_2", "FIX.4.2", map);
    addEnumEntry(FIX4_3, "FIX4_3", "FIX.4.3", map);
    addEnumEntry(FIX4_4, "FIX4_4", "FIX.4.4", map);
    // From 5.0 on the session layer carries its own version in tag 8.
    addEnumEntry(FIX5_0, "FIX5_0", "FIXT.1.1", map);
}

void ZVFixOrderStatusTraits::getMapping(EnumValueToStringPairMap& map)
{
    addEnumEntry(New, "New", "0", map);
    addEnumEntry(PartiallyFilled, "PartiallyFilled", "1", map);
    addEnumEntry(Filled, "Filled", "2", map);
    addEnumEntry(DoneForDay, "DoneForDay", "3", map);
    addEnumEntry(Cancelled, "Cancelled", "4", map);
    addEnumEntry(Replaced, "Replaced", "5", map);
    // "6" meant pending cancel/replace before FIX 4.2 and pending cancel since;
    // reading it back gives PendingCancel, the row met later.
    addEnumEntry(PendingCancelReplace, "PendingCancelReplace", "6", map);
    addEnumEntry(Stopped, "Stopped", "7", map);
    addEnumEntry(Rejected, "Rejected", "8", map);
    addEnumEntry(Suspended, "Suspended", "9", map);
    addEnumEntry(PendingNew, "PendingNew", "A", map);
    addEnumEntry(Calculated, "Calculated", "B", map);
    addEnumEntry(Expired, "Expired", "C", map);
    addEnumEntry(Restated, "Restated", "D", map);
    addEnumEntry(PendingCancel, "PendingCancel", "6", map);
    addEnumEntry(PendingReplace, "PendingReplace", "E", map);
    // Beyond the order statuses proper: the execution-type codes.
    addEnumEntry(Trade, "Trade", "F", map);
    addEnumEntry(TradeCorrect, "TradeCorrect", "G", map);
    addEnumEntry(TradeCancel, "TradeCancel", "H", map);
    addEnumEntry(OrderStatus, "OrderStatus", "I", map);
    addEnumEntry(Unknown, "Unknown", "U", map);
}

bool ZVFixOrderStatusTraits::isPendingReplace(const ZVFixEnum<ZVFixOrderStatusTraits>& status) noexcept
{
    return status == PendingReplace;
}

void ZVFixOrderRejectReasonTraits::getMapping(EnumValueToStringPairMap& map)
{
    addEnumEntry(BrokerOption, "BrokerOption", "0", map);
    addEnumEntry(UnknownSymbol, "UnknownSymbol", "1", map);
    addEnumEntry(ExchangeClosed, "ExchangeClosed", "2", map);
    addEnumEntry(OrderExceedsLimit, "OrderExceedsLimit", "3", map);
    addEnumEntry(TooLateToEnter, "TooLateToEnter", "4", map);
    addEnumEntry(UnknownOrder, "UnknownOrder", "5", map);
    addEnumEntry(DuplicateOrder, "DuplicateOrder", "6", map);
    // FIX codes, not the values: 7 and 8 are the verbal duplicate and the
    // stale order, "other" is 99.
    addEnumEntry(Other, "Other", "99", map);
    addEnumEntry(DuplicateVerbalOrder, "DuplicateVerbalOrder", "7", map);
    addEnumEntry(StaleOrder, "StaleOrder", "8", map);
}

void ZVFixRule80ATraits::getMapping(EnumValueToStringPairMap& map)
{
    addEnumEntry(Agency, "Agency", "A", map);
    addEnumEntry(Principal, "Principal", "P", map);
    addEnumEntry(IndividualInvestor, "IndividualInvestor", "I", map);
    addEnumEntry(MemberFirmIndexArbProgramTrade, "MemberFirmIndexArbProgramTrade", "D", map);
    addEnumEntry(MemberFirmNonIndexArbProgramTrade, "MemberFirmNonIndexArbProgramTrade", "C", map);
    addEnumEntry(IndividualInvestorIndexArbProgramTrade, "IndividualInvestorIndexArbProgramTrade", "J", map);
    addEnumEntry(IndividualInvestorNonIndexArbProgramTrade, "IndividualInvestorNonIndexArbProgramTrade", "K", map);
    addEnumEntry(OtherAgencyIndexArbProgramTrade, "OtherAgencyIndexArbProgramTrade", "U", map);
    addEnumEntry(OtherAgencyNonIndexArbProgramTrade, "OtherAgencyNonIndexArbProgramTrade", "Y", map);
    addEnumEntry(OtherMemberIndexArbProgramTrade, "OtherMemberIndexArbProgramTrade", "M", map);
    addEnumEntry(OtherMemberNonIndexArbProgramTrade, "OtherMemberNonIndexArbProgramTrade", "N", map);
    addEnumEntry(CompetingDealerTrade, "CompetingDealerTrade", "O", map);
    addEnumEntry(SpecialistTrade, "SpecialistTrade", "S", map);
    addEnumEntry(MarketMakerTrade, "MarketMakerTrade", "E", map);
    addEnumEntry(AllOtherOrders, "AllOtherOrders", "W", map);
    addEnumEntry(ShortExemptAgency, "ShortExemptAgency", "B", map);
    addEnumEntry(ShortExemptAllOtherAgency, "ShortExemptAllOtherAgency", "F", map);
    addEnumEntry(ShortExemptIndividualInvestor, "ShortExemptIndividualInvestor", "H", map);
    addEnumEntry(ShortExemptPrincipal, "ShortExemptPrincipal", "L", map);
    // The registered name has a final r that the enumerator lacks.
    addEnumEntry(ShortExemptCompetingDealerTrade, "ShortExemptCompetingDealerTrader", "X", map);
    addEnumEntry(NoRule, "NoRule", "0", map);
    addEnumEntry(ShortExemptionTransactionForNonMember, "ShortExemptionTransactionForNonMember", "Z", map);
    addEnumEntry(CompetingDealerTradeForNonMember, "CompetingDealerTradeForNonMember", "R", map);
    addEnumEntry(CompetingDealerTradeForUnaffiliatedMember, "CompetingDealerTradeForUnaffiliatedMember", "T", map);
}

// Instantiated here, so that the load-time registration of every FIX
// enumeration runs with this unit.
template class ZVFixEnum<ZVFixVersionTraits>;
template class ZVFixEnum<ZVFixOrderStatusTraits>;
template class ZVFixEnum<ZVFixOrderRejectReasonTraits>;
template class ZVFixEnum<ZVFixRule80ATraits>;
