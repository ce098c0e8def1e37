#include "ValidationTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <type_traits>
#include <vector>

using namespace kre::pool::OM;
using namespace kre::pool::OM::test;

namespace {

// ---------------------------------------------------------------- the list

typedef TypeList<ValidateApplicationUS, ValidateSideUS, ValidatePrice<PriceCheckSubPennyUS>, ValidatePeg,
                 ValidateQuantity<true, false>, ValidateExecInstUS, ValidateCategory, ValidateBandUS,
                 ValidateSelfCross, ValidateLockedCrossUS, ValidateMinQuantity, ValidateExecuteWith<false>,
                 ValidateRestrictionOverrideUS, ValidateCorpBuybackUS>
  PoolList;
static_assert(std::is_same_v<ValidationsFilter<ValidationsUSTable::IndexPool>::type, PoolList>);
static_assert(std::is_same_v<ConfigUS::ValidationsT, ValidationsT<PoolList>>);

// The other column keeps the rows marked for it, in table order.
static_assert(std::is_same_v<ValidationsFilter<ValidationsUSTable::IndexTrvn>::type,
                             TypeList<ValidateSideUS, ValidatePeg, ValidateExecInstUS, ValidateCategory,
                                      ValidateBandUS, ValidateSelfCross, ValidateLockedCrossUS,
                                      ValidateMinQuantity, ValidateExecuteWith<false>,
                                      ValidateRestrictionOverrideUS>>);

static_assert(std::is_same_v<ConfigUS::ValidationsT::FixTags,
                             FixTagList<59, 7203, 54, 1688, 40, 44, 15030, 38, 18, 47, 7558, 11981, 81, 10724,
                                        10725, 7536, 11973, 10321, 10197, 10705, 13108, 110, 10302, 10729,
                                        10095, 10407>>);
static_assert(std::is_same_v<ConfigUS::ValidationsT::VectorOfFixTagVectors,
                             TypeList<FixTagList<59, 7203>, FixTagList<54, 1688, 59>, FixTagList<40, 44>,
                                      FixTagList<15030>, FixTagList<38>, FixTagList<18, 59>,
                                      FixTagList<47, 7558, 11981, 81, 10724, 10725, 7536>, FixTagList<11973>,
                                      FixTagList<10321, 10197, 10705>, FixTagList<13108>, FixTagList<110>,
                                      FixTagList<10302>, FixTagList<10729, 10095>, FixTagList<10407>>>);

TEST(ValidationTable, EngineTagsAreTheEngineOwnThenTheValidationsNewOnes)
{
  const int added[] = {7203, 1688, 40, 44, 15030, 18, 7558, 11981, 81, 10724,
                       10725, 7536, 11973, 10321, 13108, 110, 10302, 10729, 10095, 10407};
  ASSERT_EQ(ConfigUS::FixTags::size, 89u);
  for (std::size_t i = 0; i < 20; ++i)
    EXPECT_EQ(ConfigUS::FixTags::tags[69 + i], added[i]) << i;
  // Every tag a validation reads has a slot.
  for (int t : ConfigUS::ValidationsT::FixTags::tags)
    EXPECT_TRUE(ConfigUS::FixTags::contains(t)) << t;
}

// ---------------------------------------------------------------- the run

// A stand-in validation that records that it ran and answers as told.
std::vector<int> g_ran;
template <int Id, bool Passes>
struct Probe : Validation
{
  typedef FixTagList<> FixTags;
  template <typename M, typename C, typename E>
  static bool apply(const M&, const C&, E&, bool, std::string& reason)
  {
    g_ran.push_back(Id);
    return Passes ? true : fail(reason, Id == 1 ? "first" : "third");
  }
};

TEST(ValidationTable, EveryValidationRunsAndTheLastFailureNamesTheReject)
{
  typedef ValidationsT<TypeList<Probe<1, false>, Probe<2, true>, Probe<3, false>, Probe<4, true>>> List;
  Order order;
  const TagAccess access(order.message());
  EntryDataUS entry;
  std::string reason = "untouched";
  g_ran.clear();
  EXPECT_FALSE(List::apply(access, lot(), entry, false, reason));
  EXPECT_EQ(g_ran, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(reason, "third");

  typedef ValidationsT<TypeList<Probe<2, true>, Probe<4, true>>> Passing;
  reason = "untouched";
  EXPECT_TRUE(Passing::apply(access, lot(), entry, false, reason));
  EXPECT_EQ(reason, "untouched") << "a pass leaves the reason alone";
}

// One failing change per validation, in list order, with its reject text.
struct Failure
{
  Field change;
  const char* text;
};
const Failure OnePerValidation[] = {
  {{59, "3"}, "Invalid TimeInForce"},
  {{54, "9"}, "Invalid Side"},
  {{40, "7"}, "Invalid OrdType"},
  {{15030, "MP"}, "Invalid TRVNPegPrice"},
  {{38, "0"}, "Invalid OrderQty"},
  {{18, "P"}, "Invalid ExecInst"},
  {{47, "G"}, "Invalid Rule80A"},
  {{11973, "pt"}, "Invalid ZavoraDomain"},
  {{10197, Erase}, "Invalid TradingNameLocID"},
  {{13108, "2"}, "Invalid CrossInLockedMarketInd"},
  {{110, "-5"}, "Invalid MinQty"},
  {{10302, "P"}, "Invalid ExecuteAsCapacity"},
  {{10729, "X"}, "Invalid AuthForRestrictedInd"},
  {{10407, "Y"}, "Invalid RepurchaseIssuer"},
};
constexpr std::size_t Validations = sizeof(OnePerValidation) / sizeof(OnePerValidation[0]);

TEST(ValidationTable, TheTypicalOrderPasses)
{
  Order order;
  const Outcome out = validate(order);
  EXPECT_TRUE(out.passed) << out.reason;
  EXPECT_EQ(out.reason, "");
}

TEST(ValidationTable, SeveralFailuresGiveTheTextOfTheLastInListOrder)
{
  static_assert(Validations == 14);
  // Every pair of failing validations: the later one names the reject.
  for (std::size_t i = 0; i < Validations; ++i)
    for (std::size_t j = i; j < Validations; ++j)
    {
      Order order({OnePerValidation[j].change, OnePerValidation[i].change});
      const Outcome out = validate(order);
      EXPECT_FALSE(out.passed);
      EXPECT_EQ(out.reason, OnePerValidation[j].text) << i << " and " << j;
    }
  // The first k failing together: the k-th names it.
  for (std::size_t k = 1; k <= Validations; ++k)
  {
    Order order;
    for (std::size_t i = 0; i < k; ++i)
      order.set(OnePerValidation[i].change.tag, OnePerValidation[i].change.value);
    const Outcome out = validate(order);
    EXPECT_FALSE(out.passed);
    EXPECT_EQ(out.reason, OnePerValidation[k - 1].text) << k;
  }
}

TEST(ValidationTable, AFailureDoesNotStopTheLaterValidations)
{
  // An invalid side and an invalid quantity: the quantity names the reject,
  // and everything after it was still written.
  Entry<EntryDataUS> stale;
  stale.setTNLID(999);
  stale.setMinQuantity(77);
  stale.setIsRestrictionOverride(true);
  const Outcome out = run({{54, "3"}, {38, "0"}, {110, "200"}, {10197, "TNL42"}}, lot(), stale);
  EXPECT_FALSE(out.passed);
  EXPECT_EQ(out.reason, "Invalid OrderQty");
  EXPECT_EQ(out.entry.tnlid(), 42u);
  EXPECT_EQ(out.entry.minQuantity(), 200u);
  EXPECT_FALSE(out.entry.isRestrictionOverride());

  // The first validation alone fails, then the buyback as well.
  Order ioc({{59, "3"}});
  EXPECT_EQ(validate(ioc).reason, "Invalid TimeInForce");
  ioc.set(10407, "N");
  EXPECT_EQ(validate(ioc).reason, "Invalid RepurchaseIssuer");
}

// ---------------------------------------------------------------- every reject text

struct Row
{
  const char* name;
  std::vector<Field> changes;
  quantity_t lotSize;
  const char* text;
};

const std::vector<Row>& rejectRows()
{
  static const std::vector<Row> rows = {
    // application, side, price, peg, quantity, instructions
    {"ioc from another application", {{59, "3"}, {7203, "ABCD"}}, 1, "Invalid TimeInForce"},
    {"side missing", {{54, Erase}}, 1, "Invalid Side"},
    {"side of two characters", {{54, "12"}}, 1, "Invalid Side"},
    {"sell short exempt for reason 2, day", {{54, "6"}, {1688, "2"}}, 1, "Invalid ShortSaleExemptionReason"},
    {"ordtype missing", {{40, Erase}}, 1, "Invalid OrdType"},
    {"stop order", {{40, "3"}}, 1, "Invalid OrdType"},
    {"price missing", {{44, Erase}}, 1, "Invalid Price"},
    {"price zero", {{44, "0"}}, 1, "Invalid Price"},
    {"price below one unit", {{44, "0.000004"}}, 1, "Invalid Price"},
    {"price beyond the range", {{44, "1.8446744073709552e14"}}, 1, "Invalid Price"},
    {"sub-penny above a dollar", {{44, "10.015"}}, 1, "Invalid Price: Too many decimal places"},
    {"peg in capitals", {{15030, "MP"}}, 1, "Invalid TRVNPegPrice"},
    {"fractional quantity", {{38, "100.5"}}, 1, "Invalid OrderQty"},
    {"quantity beyond 32 bits", {{38, "4294967396"}}, 1, "Invalid OrderQty"},
    {"odd lot", {{38, "99"}}, 100, "Invalid OrderQty (odd lot)"},
    {"unknown instruction", {{18, "P"}}, 1, "Invalid ExecInst"},
    {"mid instruction on a near peg", {{15030, "near"}, {18, "M"}}, 1, "Inconsistent pegging instructions"},
    // capacity, domain, self-cross, restrictions
    {"rule80a refused", {{47, "V"}}, 1, "Invalid Rule80A"},
    {"principal affiliate", {{47, "P"}, {7558, "Y"}}, 1, "Invalid Rule80A for affiliate order"},
    {"principal soft dollar", {{47, "P"}, {81, "1"}}, 1, "Invalid Rule80A for soft dollar order"},
    {"execution preference 4", {{11981, "4"}}, 1, "Invalid CommMgmtClExecutionPref"},
    {"sub-capacity 3", {{10724, "3"}}, 1, "Invalid OrderSubCapacity"},
    {"related entity without handling", {{10724, "2"}}, 1, "Invalid HandlingCapacity"},
    {"domain in lower case", {{11973, "pt"}}, 1, "Invalid ZavoraDomain"},
    {"trading name without prefix", {{10321, "XX12"}}, 1, "Invalid TradingNameID"},
    {"location of ten digits", {{10197, "TNL1234567890"}}, 1, "Invalid TradingNameLocID"},
    {"cross type 9", {{10705, "9"}}, 1, "Invalid AllowedCrossType"},
    {"cross type 5 without trading name", {{10705, "5"}}, 1, "Invalid TradingNameID for AllowedCrossType"},
    {"locked-market indicator Y", {{13108, "Y"}}, 1, "Invalid CrossInLockedMarketInd"},
    {"fractional minimum", {{110, "10.5"}}, 1, "Invalid MinQty"},
    {"principal only", {{10302, "P"}}, 1, "Invalid ExecuteAsCapacity"},
    {"restricted authorisation YY", {{10729, "YY"}}, 1, "Invalid AuthForRestrictedInd"},
    {"buyback", {{10407, "N"}}, 1, "Invalid RepurchaseIssuer"},
  };
  return rows;
}

TEST(ValidationTable, EveryRejectText)
{
  std::vector<std::string> texts;
  for (const Row& row : rejectRows())
  {
    const Outcome out = run(row.changes, lot(row.lotSize));
    EXPECT_FALSE(out.passed) << row.name;
    EXPECT_EQ(out.reason, row.text) << row.name;
    // A replace or a re-booked order gets the same answer.
    Order again(row.changes);
    const Outcome secondary = validate(again, lot(row.lotSize), true);
    EXPECT_EQ(secondary.passed, out.passed) << row.name;
    EXPECT_EQ(secondary.reason, out.reason) << row.name;
    texts.push_back(row.text);
  }
  // The rows cover every text of both halves of the list.
  for (const char* t :
       {"Invalid TimeInForce", "Invalid Side", "Invalid ShortSaleExemptionReason", "Invalid OrdType",
        "Invalid Price", "Invalid Price: Too many decimal places", "Invalid TRVNPegPrice", "Invalid OrderQty",
        "Invalid OrderQty (odd lot)", "Invalid ExecInst", "Inconsistent pegging instructions", "Invalid Rule80A",
        "Invalid Rule80A for affiliate order", "Invalid Rule80A for soft dollar order",
        "Invalid CommMgmtClExecutionPref", "Invalid OrderSubCapacity", "Invalid HandlingCapacity",
        "Invalid ZavoraDomain", "Invalid TradingNameID", "Invalid TradingNameLocID", "Invalid AllowedCrossType",
        "Invalid TradingNameID for AllowedCrossType", "Invalid CrossInLockedMarketInd", "Invalid MinQty",
        "Invalid ExecuteAsCapacity", "Invalid AuthForRestrictedInd", "Invalid RepurchaseIssuer"})
    EXPECT_NE(std::find(texts.begin(), texts.end(), std::string(t)), texts.end()) << t;
}

// ---------------------------------------------------------------- a passing run fills the record

TEST(ValidationTable, APassingRunWritesEveryFieldWhateverTheRecordHeld)
{
  const std::vector<std::vector<Field>> orders = {
    {},
    // sell short, pegged, IOC from TRVN, every option switched on
    {{54, "5"}, {59, "3"}, {7203, "TRVN"}, {15030, "bp"}, {18, "5 U"}, {47, "A"}, {10724, "2"}, {10725, "1"},
     {11973, "PT"}, {10321, "TN7"}, {10705, "5"}, {13108, "1"}, {110, "100"}, {10302, "A"}, {10729, "Y"}},
    // market sell, mid by instruction, retail, no professional cross, location self-cross
    {{54, "2"}, {40, "1"}, {18, "M"}, {7536, "R"}, {11973, "NoPT"}, {10705, "8"}, {10095, "CF"}},
  };
  Entry<EntryDataUS> garbage;
  garbage.setOrderQuantity(1);
  garbage.setLeavesQuantity(2);
  garbage.setLimitPrice(price_t::literal(3));
  garbage.setPeg(PegSize);
  garbage.setTNID(4);
  garbage.setTNLID(5);
  garbage.setMinQuantity(6);
  garbage.setFlags(0, ~std::size_t(0), ~flags_t(0));
  for (const std::vector<Field>& changes : orders)
  {
    const Outcome clean = run(changes);
    const Outcome dirty = run(changes, lot(), garbage);
    ASSERT_TRUE(clean.passed) << clean.reason;
    ASSERT_TRUE(dirty.passed) << dirty.reason;
    EXPECT_EQ(dirty.entry.orderQuantity(), clean.entry.orderQuantity());
    EXPECT_EQ(dirty.entry.leavesQuantity(), clean.entry.leavesQuantity());
    EXPECT_EQ(dirty.entry.limitPrice(), clean.entry.limitPrice());
    EXPECT_EQ(dirty.entry.peg(), clean.entry.peg());
    EXPECT_EQ(dirty.entry.tnid(), clean.entry.tnid());
    EXPECT_EQ(dirty.entry.tnlid(), clean.entry.tnlid());
    EXPECT_EQ(dirty.entry.minQuantity(), clean.entry.minQuantity());
    EXPECT_EQ(dirty.entry.flags() & 0x1FFFFu, clean.entry.flags() & 0x1FFFFu);
  }
}

TEST(ValidationTable, TheOptionsOrderIsReadAsSent)
{
  const Outcome out = run({{54, "5"}, {59, "3"}, {7203, "TRVN"}, {15030, "bp"}, {18, "5 U"}, {10724, "2"},
                           {10725, "1"}, {11973, "PT"}, {10321, "TN7"}, {10705, "5"}, {13108, "1"}, {110, "100"},
                           {10302, "A"}, {10729, "Y"}});
  ASSERT_TRUE(out.passed) << out.reason;
  const EntryDataUS& e = out.entry;
  EXPECT_TRUE(e.isSell());
  EXPECT_TRUE(e.isShortSell());
  EXPECT_EQ(e.peg(), PegFar) << "the bid is the far side of a sell";
  EXPECT_EQ(e.limitPrice(), price_t::literal(1001000));
  EXPECT_EQ(e.orderQuantity(), 500u);
  EXPECT_EQ(e.leavesQuantity(), 500u);
  EXPECT_EQ(e.category(), CategoryRelatedEntityProprietary);
  EXPECT_TRUE(e.isPrincipal());
  EXPECT_EQ(e.domain(), DomainProfessionalTrader);
  EXPECT_EQ(e.band(), 2u);
  EXPECT_EQ(e.tnid(), 7u);
  EXPECT_EQ(e.tnlid(), 123u);
  EXPECT_TRUE(e.noSelfCrossTNID());
  EXPECT_FALSE(e.noSelfCrossTNLID());
  EXPECT_TRUE(e.noLockedCross());
  EXPECT_EQ(e.minQuantity(), 100u);
  EXPECT_EQ(e.executeWith(), ExecuteWithAgencyOnly);
  EXPECT_TRUE(e.isRestrictionOverride());
}

} // namespace
