// Capacity, domain, self-cross, locked market, minimum quantity, execute-with,
// restrictions and buybacks.
#include "ValidationTestUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kre::pool::OM;
using namespace kre::pool::OM::test;

namespace {

TEST(ValidateCategory, Rule80ALetters)
{
  for (char c : std::string("ABFHIJKMNRTUWXYZ"))
  {
    const char letter[2] = {c, 0};
    const Outcome out = run({{47, letter}});
    ASSERT_TRUE(out.passed) << c << out.reason;
    EXPECT_EQ(out.entry.category(), CategoryAgency) << c;
    EXPECT_FALSE(out.entry.isPrincipal()) << c;
    EXPECT_EQ(out.entry.band(), 0u) << c;
  }
  for (char c : std::string("CDELOPS"))
  {
    const char letter[2] = {c, 0};
    const Outcome out = run({{47, letter}});
    ASSERT_TRUE(out.passed) << c << out.reason;
    EXPECT_EQ(out.entry.category(), CategoryPrincipal) << c;
    EXPECT_TRUE(out.entry.isPrincipal()) << c;
    EXPECT_EQ(out.entry.band(), 2u) << c;
  }
  for (const char* refused : {"G", "V", "0", "a", "AA", "", static_cast<const char*>(Erase)})
    EXPECT_EQ(run({{47, refused}}).reason, "Invalid Rule80A") << (refused ? refused : "erased");
}

TEST(ValidateCategory, CapacityFields)
{
  struct Case
  {
    std::vector<Field> changes;
    category_t category; // CategoryNoCross when refused
    const char* text;
  };
  const Case cases[] = {
    {{{7558, "Y"}}, CategoryAffiliates, ""},
    {{{47, "P"}, {7558, "Y"}}, CategoryNoCross, "Invalid Rule80A for affiliate order"},
    {{{7558, "N"}}, CategoryAgency, ""},
    {{{81, "1"}}, CategorySoftDollar, ""},
    {{{47, "P"}, {81, "1"}}, CategoryNoCross, "Invalid Rule80A for soft dollar order"},
    {{{81, "2"}}, CategoryAgency, ""},
    {{{11981, "1"}}, CategorySoftDollar, ""},
    {{{11981, "2"}}, CategorySoftDollar, ""},
    {{{47, "P"}, {11981, "2"}}, CategoryNoCross, "Invalid Rule80A for soft dollar order"},
    // Preference 3 skips the process code.
    {{{11981, "3"}, {81, "1"}}, CategoryAgency, ""},
    {{{11981, "3"}, {81, "1"}, {7536, "R"}}, CategoryRetail, ""},
    {{{11981, "4"}}, CategoryNoCross, "Invalid CommMgmtClExecutionPref"},
    {{{11981, "11"}}, CategoryNoCross, "Invalid CommMgmtClExecutionPref"},
    {{{11981, ""}}, CategoryNoCross, "Invalid CommMgmtClExecutionPref"},
    // Affiliation decides before the preference is read.
    {{{7558, "Y"}, {11981, "4"}}, CategoryAffiliates, ""},
    {{{10724, "1"}}, CategoryAffiliates, ""},
    {{{47, "P"}, {10724, "1"}}, CategoryNoCross, "Invalid Rule80A for affiliate order"},
    {{{10724, "2"}, {10725, "0"}}, CategoryRelatedEntityCustomerFacilitation, ""},
    {{{10724, "2"}, {10725, "1"}}, CategoryRelatedEntityProprietary, ""},
    {{{47, "P"}, {10724, "2"}, {10725, "0"}}, CategoryRelatedEntityCustomerFacilitation, ""},
    {{{10724, "2"}}, CategoryNoCross, "Invalid HandlingCapacity"},
    {{{10724, "2"}, {10725, "2"}}, CategoryNoCross, "Invalid HandlingCapacity"},
    {{{10724, "2"}, {10725, "10"}}, CategoryNoCross, "Invalid HandlingCapacity"},
    {{{10724, "0"}}, CategoryAgency, ""},
    {{{10724, "0"}, {7536, "R"}}, CategoryRetail, ""},
    {{{10724, "3"}}, CategoryNoCross, "Invalid OrderSubCapacity"},
    {{{10724, "01"}}, CategoryNoCross, "Invalid OrderSubCapacity"},
    {{{7536, "R"}}, CategoryRetail, ""},
    {{{47, "P"}, {7536, "R"}}, CategoryRetail, ""},
    {{{7536, "RR"}}, CategoryAgency, ""},
  };
  for (const Case& c : cases)
  {
    const Outcome out = run(c.changes);
    const bool passes = c.category != CategoryNoCross;
    EXPECT_EQ(out.passed, passes) << describe(c.changes) << out.reason;
    EXPECT_EQ(out.reason, c.text) << describe(c.changes);
    if (passes)
    {
      EXPECT_EQ(out.entry.category(), c.category) << describe(c.changes);
      EXPECT_EQ(out.entry.isPrincipal(),
                c.category == CategoryRelatedEntityProprietary || c.category == CategoryPrincipal)
        << describe(c.changes);
    }
  }
}

TEST(ValidateBand, DomainAndBandFromTheCategory)
{
  struct Case
  {
    std::vector<Field> capacity;
    const char* domainText; // Erase for none
    domain_t domain;
    band_t band;
  };
  const std::vector<Field> agency{}, principal{{47, "P"}}, facilitation{{10724, "2"}, {10725, "0"}},
    proprietary{{10724, "2"}, {10725, "1"}}, affiliate{{7558, "Y"}}, softDollar{{81, "1"}}, retail{{7536, "R"}};
  const Case cases[] = {
    {agency, Erase, DomainDefault, 0},
    {agency, "E", DomainDefault, 0},
    {agency, "PT", DomainProfessionalTrader, 2},
    {agency, "NoPT", DomainNoProfessionalTraderCross, 0},
    {affiliate, "PT", DomainProfessionalTrader, 2},
    {affiliate, Erase, DomainDefault, 0},
    {softDollar, "PT", DomainProfessionalTrader, 2},
    {retail, "PT", DomainProfessionalTrader, 2},
    {retail, "NoPT", DomainNoProfessionalTraderCross, 0},
    {facilitation, "PT", DomainProfessionalTrader, 1},
    {facilitation, Erase, DomainDefault, 1},
    {proprietary, "NoPT", DomainNoProfessionalTraderCross, 2},
    {principal, Erase, DomainDefault, 2},
    {principal, "PT", DomainProfessionalTrader, 2},
  };
  for (const Case& c : cases)
  {
    std::vector<Field> changes = c.capacity;
    changes.push_back({11973, c.domainText});
    Entry<EntryDataUS> stale;
    stale.setDomain(DomainNoProfessionalTraderCross);
    stale.setBand(7);
    const Outcome out = run(changes, lot(), stale);
    ASSERT_TRUE(out.passed) << describe(changes) << out.reason;
    EXPECT_EQ(out.entry.domain(), c.domain) << describe(changes);
    EXPECT_EQ(out.entry.band(), c.band) << describe(changes);
  }
  // The band of a record without a cross category.
  EXPECT_EQ(ValidateBandUS::band(CategoryNoCross, DomainProfessionalTrader), 0u);
}

TEST(ValidateBand, AnUnknownDomainWritesNothing)
{
  Entry<EntryDataUS> stale;
  stale.setDomain(DomainProfessionalTrader);
  stale.setBand(1);
  for (const char* text : {"pt", "NOPT", "EE", ""})
  {
    const Outcome out = run({{11973, text}}, lot(), stale);
    EXPECT_EQ(out.reason, "Invalid ZavoraDomain") << text;
    EXPECT_EQ(out.entry.domain(), DomainProfessionalTrader) << text;
    EXPECT_EQ(out.entry.band(), 1u) << text;
  }
}

TEST(ValidateSelfCross, ClientIds)
{
  struct Case
  {
    const char* text;
    bool parses;
    client_t id;
  };
  const Case cases[] = {
    {"", true, 0},
    {"0", true, 0},
    {"0000000000001", true, 1},
    {"123456789", true, 123456789},
    {"999999999", true, 999999999},
    {"0999999999", true, 999999999},
    {"1234567890", false, 0},
    {"12a", false, 0},
    {"-1", false, 0},
    {" 1", false, 0},
  };
  for (const Case& c : cases)
  {
    client_t id = 4242;
    EXPECT_EQ(ValidateSelfCross::parseClientID(c.text, std::char_traits<char>::length(c.text), id), c.parses)
      << c.text;
    EXPECT_EQ(id, c.parses ? c.id : 4242u) << c.text;
  }
}

TEST(ValidateSelfCross, TradingNamesAndCrossTypes)
{
  struct Case
  {
    std::vector<Field> changes;
    const char* text; // "" when it passes
    client_t tnid;
    client_t tnlid;
    bool noSameTNID;
    bool noSameTNLID;
  };
  const Case cases[] = {
    {{}, "", 0, 123, false, false},
    {{{10197, "TNL0000000001"}}, "", 0, 1, false, false},
    {{{10197, "TNL0"}}, "", 0, 0, false, false},
    {{{10321, "TN0"}}, "", 0, 123, false, false},
    {{{10321, "TN00042"}}, "", 42, 123, false, false},
    {{{10705, "6"}}, "", 0, 123, false, false},
    {{{10705, "7"}}, "", 0, 123, false, false},
    {{{10705, "8"}}, "", 0, 123, false, true},
    {{{10321, "TN0"}, {10705, "5"}}, "", 0, 123, true, false},
    {{{10321, "TN9"}, {10705, "5"}}, "", 9, 123, true, false},
    {{{10705, "5"}}, "Invalid TradingNameID for AllowedCrossType", 0, 123, false, false},
    {{{10705, "9"}}, "Invalid AllowedCrossType", 0, 123, false, false},
    {{{10705, "55"}}, "Invalid AllowedCrossType", 0, 123, false, false},
    {{{10705, ""}}, "Invalid AllowedCrossType", 0, 123, false, false},
    {{{10197, Erase}}, "Invalid TradingNameLocID", 0, 0, false, false},
    {{{10197, "TNL"}}, "Invalid TradingNameLocID", 0, 0, false, false},
    {{{10197, "TN123"}}, "Invalid TradingNameLocID", 0, 0, false, false},
    {{{10197, "tnl123"}}, "Invalid TradingNameLocID", 0, 0, false, false},
    {{{10197, "TNL1234567890"}}, "Invalid TradingNameLocID", 0, 0, false, false},
    {{{10321, "TN"}}, "Invalid TradingNameID", 0, 0, false, false},
    {{{10321, "TNL1"}}, "Invalid TradingNameID", 0, 0, false, false},
    {{{10321, "XY1"}}, "Invalid TradingNameID", 0, 0, false, false},
    {{{10321, ""}}, "Invalid TradingNameID", 0, 0, false, false},
  };
  for (const Case& c : cases)
  {
    const Outcome out = run(c.changes);
    EXPECT_EQ(out.reason, c.text) << describe(c.changes);
    EXPECT_EQ(out.entry.tnid(), c.tnid) << describe(c.changes);
    EXPECT_EQ(out.entry.tnlid(), c.tnlid) << describe(c.changes);
    EXPECT_EQ(out.entry.noSelfCrossTNID(), c.noSameTNID) << describe(c.changes);
    EXPECT_EQ(out.entry.noSelfCrossTNLID(), c.noSameTNLID) << describe(c.changes);
  }
}

TEST(ValidateSelfCross, ABadLocationKeepsTheTradingNameAlreadyRead)
{
  Entry<EntryDataUS> stale;
  stale.setTNID(5);
  stale.setTNLID(6);
  const Outcome out = run({{10321, "TN77"}, {10197, "TNLx"}}, lot(), stale);
  EXPECT_EQ(out.reason, "Invalid TradingNameLocID");
  EXPECT_EQ(out.entry.tnid(), 77u);
  EXPECT_EQ(out.entry.tnlid(), 6u);
}

TEST(ValidateSettings, LockedMarketMinimumExecuteWithRestrictionBuyback)
{
  expectAll({
    {{{13108, "2"}}, false, "Invalid CrossInLockedMarketInd"},
    {{{13108, "Y"}}, false, "Invalid CrossInLockedMarketInd"},
    {{{13108, "10"}}, false, "Invalid CrossInLockedMarketInd"},
    {{{110, "-5"}}, false, "Invalid MinQty"},
    {{{110, "10.5"}}, false, "Invalid MinQty"},
    {{{110, "2147483648"}}, false, "Invalid MinQty"},
    {{{110, "1e12"}}, false, "Invalid MinQty"},
    {{{110, "inf"}}, false, "Invalid MinQty"},
    {{{110, "nan"}}, false, "Invalid MinQty"},
    {{{10302, "P"}}, false, "Invalid ExecuteAsCapacity"},
    {{{10302, "a"}}, false, "Invalid ExecuteAsCapacity"},
    {{{10302, "AE"}}, false, "Invalid ExecuteAsCapacity"},
    {{{10729, "X"}}, false, "Invalid AuthForRestrictedInd"},
    {{{10729, "YY"}}, false, "Invalid AuthForRestrictedInd"},
    {{{10729, ""}, {10095, "CF"}}, false, "Invalid AuthForRestrictedInd"},
    {{{10407, "Y"}}, false, "Invalid RepurchaseIssuer"},
    {{{10407, "N"}}, false, "Invalid RepurchaseIssuer"},
    {{{10407, ""}}, false, "Invalid RepurchaseIssuer"},
  });

  Entry<EntryDataUS> stale;
  stale.setNoLockedCross(true);
  stale.setMinQuantity(9);
  stale.setExecuteWith(ExecuteWithPrincipalOnly);
  stale.setIsRestrictionOverride(true);
  Outcome out = run({}, lot(), stale);
  ASSERT_TRUE(out.passed) << out.reason;
  EXPECT_FALSE(out.entry.noLockedCross());
  EXPECT_EQ(out.entry.minQuantity(), 0u);
  EXPECT_EQ(out.entry.executeWith(), ExecuteWithEither);
  EXPECT_FALSE(out.entry.isRestrictionOverride());

  out = run({{13108, "1"}, {110, "300"}, {10302, "A"}, {10729, "Y"}, {10095, "XX"}});
  ASSERT_TRUE(out.passed) << out.reason;
  EXPECT_TRUE(out.entry.noLockedCross());
  EXPECT_EQ(out.entry.minQuantity(), 300u);
  EXPECT_EQ(out.entry.executeWith(), ExecuteWithAgencyOnly);
  EXPECT_TRUE(out.entry.isRestrictionOverride());

  out = run({{13108, "0"}, {110, "0"}, {10302, "E"}, {10729, "N"}, {10095, "CF"}}, lot(), stale);
  ASSERT_TRUE(out.passed) << out.reason;
  EXPECT_FALSE(out.entry.noLockedCross());
  EXPECT_EQ(out.entry.minQuantity(), 0u);
  EXPECT_EQ(out.entry.executeWith(), ExecuteWithEither);
  EXPECT_TRUE(out.entry.isRestrictionOverride());

  for (const char* strategy : {"CFX", "cf", "C"})
    EXPECT_FALSE(run({{10095, strategy}}, lot(), stale).entry.isRestrictionOverride()) << strategy;
  EXPECT_TRUE(run({{10095, "CF"}}).entry.isRestrictionOverride());
}

TEST(ValidateMinQuantity, WholeAndInRangeOrNone)
{
  struct Case
  {
    const char* text;
    quantity_t minimum;
  };
  const Case cases[] = {
    {"0", 0},
    {"100", 100},
    {"100.0", 100},
    {"2147483647", 2147483647u},
    {"lots", 0}, // not a number: no minimum
    {Erase, 0},
  };
  Entry<EntryDataUS> stale;
  stale.setMinQuantity(55);
  for (const Case& c : cases)
  {
    const Outcome out = run({{110, c.text}}, lot(), stale);
    ASSERT_TRUE(out.passed) << (c.text ? c.text : "erased") << out.reason;
    EXPECT_EQ(out.entry.minQuantity(), c.minimum) << (c.text ? c.text : "erased");
  }
}

} // namespace
