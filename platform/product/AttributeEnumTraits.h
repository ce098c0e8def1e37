#pragma once
// Names of the attributes of a product record. The enumeration is
// registered case-insensitive: a name finds its value in any letter case
// ("lotSize", "LOTSIZE"), and the registered name is the enumerator's own
// spelling ("LotSize").
#include <string>

#include <ZV/utility/core/EnumT.h>

// One entry per attribute, in value order from 0.
#define KRE_PRODUCT_ATTRIBUTES(X) \
    X(IssueID) \
    X(MarketCurrency) \
    X(MarketID) \
    X(MdExchange) \
    X(MdSource) \
    X(MdSymbol) \
    X(MdTick) \
    X(MdType) \
    X(QVCusip) \
    X(MarketPrimaryFlag) \
    X(Ric) \
    X(ScalePrice) \
    X(ScaleVolume) \
    X(Sedol) \
    X(MarketSrce) \
    X(TickSize) \
    X(TradeSymbol) \
    X(CFIAttribute1) \
    X(CFIAttribute2) \
    X(CFIAttribute3) \
    X(CFIAttribute4) \
    X(CFICategory) \
    X(CFIGroup) \
    X(Cins) \
    X(CommonCode) \
    X(CountryCode) \
    X(Cusip) \
    X(Description) \
    X(Isin) \
    X(IssueType) \
    X(IssuerId) \
    X(Kassenverein) \
    X(MsciTsid) \
    X(Quick) \
    X(SearchDescription) \
    X(ShortDescription) \
    X(IssueSrce) \
    X(IssuePrimaryFlag) \
    X(HardToBorrowFlag) \
    X(LotSize) \
    X(MarketMakerFlag) \
    X(SharesOutstanding) \
    X(WhenIssuedFlag) \
    X(UlIssueID) \
    X(AdrType) \
    X(ConversionRatio) \
    X(IsFungible) \
    X(ContractSize) \
    X(ExpirationDate) \
    X(LastTradeDate) \
    X(SettlementType) \
    X(Sqdate) \
    X(Life) \
    X(DeliveryDate) \
    X(FuturePrefix) \
    X(ExerciseType) \
    X(ModelId) \
    X(Notional) \
    X(PutCallIndicator) \
    X(SeriesId) \
    X(SeriesPrefix) \
    X(SettlementDate) \
    X(StrikePrice) \
    X(UlMdSymbol) \
    X(Multiplier) \
    X(NMS) \
    X(TradeSymbolRoot) \
    X(TradeSymbolSuffix) \
    X(UlIssueType) \
    X(IndustryID) \
    X(FixExchange) \
    X(ExchangeStrategyCode) \
    X(NumberOfLegs) \
    X(SDecode) \
    X(Decode) \
    X(AdditionalData) \
    X(URIC) \
    X(MIC) \
    X(BBCode) \
    X(NominalValueRaw) \
    X(Segment) \
    X(Sector) \
    X(CountryOfRegistrar) \
    X(QsProductId) \
    X(IssueCouponRate) \
    X(MaturityDate) \
    X(CreatedTS) \
    X(DfSeriesPrefix) \
    X(AUCode) \
    X(DisplayTypeCode) \
    X(FuturePrefixDerived) \
    X(UlMIC) \
    X(ShortIndicatorCode) \
    X(Divisor) \
    X(SubPennyIndication) \
    X(RegNMSIndication) \
    X(ClearingCode) \
    X(DFFuturePrefix) \
    X(BasketIssueId) \
    X(DatedDate) \
    X(MaxTradeSize) \
    X(QuoteTypeCode) \
    X(GICSIndustryId) \
    X(IDBBUnique) \
    X(MFDAverageDailyTurnover) \
    X(EMS) \
    X(MFDNMS) \
    X(SMS) \
    X(PTS) \
    X(FungibleGroup) \
    X(FungibleGroupMdTick) \
    X(FungibleGroupMdExch) \
    X(FungibleGroupRic) \
    X(IrishFungibleGroup) \
    X(ContractDate) \
    X(SeriesDescription) \
    X(MaturityMonthYear) \
    X(MFDLargeScaleValueEur) \
    X(CcpMemberId) \
    X(Price) \
    X(TradeValue) \
    X(P2FixExch) \
    X(isDynamicTicksSupported) \
    X(isTickSizeMajor) \
    X(OptionSyntheticID) \
    X(AltSecurityID) \
    X(OrderBookCode) \
    X(MXIndustryId) \
    X(MinimumTradeSize) \
    X(BBGID) \
    X(CompositeBBGID) \
    X(ISODomicile) \
    X(LeverageFactor) \
    X(IsDelisted) \
    X(DailyBBID) \
    X(DailyBBTick) \
    X(DailyBBUnique) \
    X(DailyBBGlobal) \
    X(MonthRic) \
    X(ThreeMonthBBID) \
    X(ThreeMonthBBTick) \
    X(ThreeMonthRic) \
    X(ThreeMonthSymbol) \
    X(MinimumIncrement) \
    X(MinimumPiece) \
    X(BBID) \
    X(MfdAdmittedToTradingFlag) \
    X(MifidSrce) \
    X(StrikeCurrency) \
    X(ExpiryTimeType) \
    X(TickValue)

namespace kre::product {

struct AttributeEnumTraits {
#define KRE_PRODUCT_ATTRIBUTE_ENUMERATOR(name) name,
    enum Enum { Invalid = -1, KRE_PRODUCT_ATTRIBUTES(KRE_PRODUCT_ATTRIBUTE_ENUMERATOR) };
#undef KRE_PRODUCT_ATTRIBUTE_ENUMERATOR
    static constexpr int NumOfAttributes = TickValue + 1;

    // Root element of a product record in XML.
    static const char* const rootElement;
    static const std::string& xmlRootElementName();

    static void getMapping(kre::utility::EnumBase::EnumValueToStringMap& map);
    // The attribute of that name in any letter case; Invalid when there is none.
    static kre::utility::EnumT<AttributeEnumTraits> caseInsensitiveEnumLookup(const std::string& name);
};

using AttributeEnum = kre::utility::EnumT<AttributeEnumTraits>;

} // namespace kre::product
