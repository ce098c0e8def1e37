#pragma once
// Order capacity under Rule 80A (tag 47), with its classification: agency or
// principal, index arbitrage, program trading. Each test is one bit of a
// constant mask indexed by the value.
#include <cstdint>

#include <ZV/fixMessage/fixMessage/ZVFixEnum.h>

class ZVFixRule80ATraits : public ZVFixEnumTraits {
public:
    enum Enum {
        Invalid = -1,
        Agency = 0,
        Principal = 1,
        IndividualInvestor = 2,
        MemberFirmIndexArbProgramTrade = 3,
        MemberFirmNonIndexArbProgramTrade = 4,
        IndividualInvestorIndexArbProgramTrade = 5,
        IndividualInvestorNonIndexArbProgramTrade = 6,
        OtherAgencyIndexArbProgramTrade = 7,
        OtherAgencyNonIndexArbProgramTrade = 8,
        OtherMemberIndexArbProgramTrade = 9,
        OtherMemberNonIndexArbProgramTrade = 10,
        CompetingDealerTrade = 11,
        SpecialistTrade = 12,
        MarketMakerTrade = 13,
        AllOtherOrders = 14,
        ShortExemptAgency = 15,
        ShortExemptAllOtherAgency = 16,
        ShortExemptIndividualInvestor = 17,
        ShortExemptPrincipal = 18,
        ShortExemptCompetingDealerTrade = 19,
        NoRule = 20,
        ShortExemptionTransactionForNonMember = 21,
        CompetingDealerTradeForNonMember = 22,
        CompetingDealerTradeForUnaffiliatedMember = 23
    };

    static void getMapping(EnumValueToStringPairMap& map);

    // Agency, Principal, or Invalid (NoRule and anything without a row).
    Enum getAgencyPrincipal() const noexcept
    {
        if (_inMask(AgencyMask)) return Agency;
        if (_inMask(PrincipalMask)) return Principal;
        return Invalid;
    }
    bool isAgency() const noexcept { return getAgencyPrincipal() == Agency; }
    bool isPrincipal() const noexcept { return getAgencyPrincipal() == Principal; }
    bool isIndexArb() const noexcept { return _inMask(IndexArbMask); }
    bool isProgram() const noexcept { return _value >= MemberFirmIndexArbProgramTrade && _value <= OtherMemberNonIndexArbProgramTrade; }

    static constexpr uint64_t AgencyMask = 0xEBC7E5;
    static constexpr uint64_t PrincipalMask = 0x4381A;
    static constexpr uint64_t IndexArbMask = 0x2A8;

protected:
    using ZVFixEnumTraits::ZVFixEnumTraits;

private:
    // Values outside the 64 bits of a mask, Invalid among them, are in no set.
    bool _inMask(uint64_t mask) const noexcept
    {
        return _value >= 0 && _value < 64 && ((mask >> _value) & 1u) != 0;
    }
};

extern template class ZVFixEnum<ZVFixRule80ATraits>;
