#include <kre/appKernel/FilterCache.h>

#include "FilterTestSupport.h"

#include <app/filter/Manager.h>
#include <toolkit/QVLog.h>

#include <set>

#include <gtest/gtest.h>

using namespace kre::appKernel::filter;
using namespace kre::appKernel::filter::attribute;
using kre::app::filter::Attributes;
using kre::app::filter::Data;
using kre::app::filter::DataEvent;

namespace {

using kerneltest::FilterBuffer;
using FilterCache = FilterCacheT<FilterBuffer, kre::app::filter::Manager>;

const std::set<std::string> AllNames{"ssr", "r", "rt", "pop", "th", "uipl", "lipl"};

std::set<std::string> names(const Attributes& a)
{
    return std::set<std::string>(a.begin(), a.end());
}

using kerneltest::changedEvent;

// A filter service that knows one cache and may refuse the selection.
struct FakeManager {
    struct Caches {
        bool cacheExists(const RWCString& name) const { return name == "known"; }
    };
    Caches& cacheMgr() { return caches; }
    bool select(const RWCString&, const Attributes& set)
    {
        selected = names(set);
        return selectOk;
    }
    void requestEvents(const RWCString&, const Attributes& set) { requested = names(set); }

    Caches caches;
    bool selectOk = true;
    std::set<std::string> selected;
    std::set<std::string> requested;
};

class FilterCacheTest : public ::testing::Test {
protected:
    void SetUp() override { mgr.reset(); }
    void TearDown() override { mgr.reset(); }
    kre::app::filter::Manager& mgr = kre::app::filter::Manager::instance();
};

} // namespace

TEST_F(FilterCacheTest, RegistrationSelectsExactlyTheSevenAttributes)
{
    ASSERT_TRUE(mgr.addCache("USEQ"));
    EXPECT_TRUE(FilterCache::registerCache("USEQ", mgr));
    EXPECT_EQ(names(mgr.selectedAttributes("USEQ")), AllNames);
    EXPECT_EQ(names(mgr.requestedAttributes("USEQ")), AllNames);
    EXPECT_EQ(names(FilterCache::AttributeSelector().attrSet), AllNames);
    EXPECT_EQ(names(FilterCache(mgr).attributeSet()), AllNames);
}

TEST_F(FilterCacheTest, UnknownCacheIsRefusedWithoutSelectingOrLogging)
{
    QVScopedLogCapture log(QVLog::Debug);
    EXPECT_FALSE(FilterCache::registerCache("USEQ", mgr));
    EXPECT_EQ(log.size(), 0u);

    FakeManager fake;
    EXPECT_FALSE((FilterCacheT<FilterBuffer, FakeManager>::registerCache("unknown", fake)));
    EXPECT_TRUE(fake.selected.empty());
    EXPECT_TRUE(fake.requested.empty());
}

TEST_F(FilterCacheTest, RefusedSelectionRequestsNoEvents)
{
    FakeManager fake;
    fake.selectOk = false;
    EXPECT_FALSE((FilterCacheT<FilterBuffer, FakeManager>::registerCache("known", fake)));
    EXPECT_EQ(fake.selected, AllNames);
    EXPECT_TRUE(fake.requested.empty());
    fake.selectOk = true;
    EXPECT_TRUE((FilterCacheT<FilterBuffer, FakeManager>::registerCache("known", fake)));
    EXPECT_EQ(fake.requested, AllNames);
}

TEST_F(FilterCacheTest, UpdateTakesOnlyTheChangedAttributes)
{
    FilterCache cache(mgr);
    EXPECT_FALSE(cache.hasData());
    EXPECT_TRUE(cache.update(changedEvent(
        {{"ssr", "y"}, {"r", "P"}, {"rt", "SHO"}, {"pop", "10.5"}, {"th", "Off"}, {"uipl", "11"}, {"lipl", "9"}})));
    const FilterBuffer& b = cache.store();
    EXPECT_TRUE(b.get<ShortSellRestriction>());
    EXPECT_TRUE(b.get<Restriction>());
    EXPECT_EQ(b.get<RestrictionType>(), "SHO");
    EXPECT_DOUBLE_EQ(b.get<PrimaryOpeningPrice>(), 10.5);
    EXPECT_FALSE(b.get<TradeHalt>());
    EXPECT_DOUBLE_EQ(b.get<UpperBand>(), 11.0);
    EXPECT_DOUBLE_EQ(b.get<LowerBand>(), 9.0);

    const FilterBuffer before = cache.store();
    EXPECT_TRUE(cache.update(changedEvent({{"th", "ON"}})));
    FilterBuffer expected = before;
    expected.get<TradeHalt>() = true;
    EXPECT_EQ(cache.store(), expected);
    // By position, as the context adapter reads them.
    EXPECT_TRUE(cache.store().at<4>());
    EXPECT_DOUBLE_EQ(cache.store().at<5>(), 11.0);
}

TEST_F(FilterCacheTest, EmptyBandIsNoBand)
{
    FilterCache cache(mgr);
    EXPECT_TRUE(cache.update(changedEvent({{"uipl", "11"}, {"lipl", "9"}})));
    EXPECT_TRUE(cache.update(changedEvent({{"uipl", ""}, {"lipl", ""}})));
    EXPECT_DOUBLE_EQ(cache.store().get<UpperBand>(), 0.0);
    EXPECT_DOUBLE_EQ(cache.store().get<LowerBand>(), 0.0);
    EXPECT_TRUE(cache.hasData());
}

// A band text that is not a number must not turn into 0.0 (no band).
TEST_F(FilterCacheTest, BadBandKeepsThePreviousBand)
{
    QVScopedLogCapture log(QVLog::Error);
    FilterCache cache(mgr);
    ASSERT_TRUE(cache.update(changedEvent({{"uipl", "152.50"}, {"lipl", "148.25"}, {"th", "Off"}})));
    EXPECT_TRUE(cache.update(changedEvent({{"uipl", "garbage"}, {"th", "On"}})));
    EXPECT_DOUBLE_EQ(cache.store().get<UpperBand>(), 152.5);
    EXPECT_DOUBLE_EQ(cache.store().get<LowerBand>(), 148.25);
    EXPECT_TRUE(cache.store().get<TradeHalt>());  // the event's other attributes are taken
    EXPECT_TRUE(cache.hasData());
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(FilterCacheTest, SymbolWithoutAGoodBandHasNoFilterDataYet)
{
    QVScopedLogCapture log(QVLog::Error);
    FilterCache cache(mgr);
    EXPECT_FALSE(cache.update(changedEvent({{"ssr", "N"}, {"uipl", "n/a"}, {"lipl", "148.25"}})));
    EXPECT_FALSE(cache.hasData());
    EXPECT_DOUBLE_EQ(cache.store().get<UpperBand>(), 0.0);
    // Other attributes do not make up for the band.
    EXPECT_FALSE(cache.update(changedEvent({{"th", "Off"}})));
    EXPECT_FALSE(cache.update(changedEvent({{"uipl", "still bad"}})));
    // The first good band completes the data.
    EXPECT_TRUE(cache.update(changedEvent({{"uipl", "152.50"}})));
    EXPECT_DOUBLE_EQ(cache.store().get<UpperBand>(), 152.5);
    // From then on a bad text keeps the good value and the data.
    EXPECT_TRUE(cache.update(changedEvent({{"uipl", "bad again"}})));
    EXPECT_DOUBLE_EQ(cache.store().get<UpperBand>(), 152.5);
    EXPECT_EQ(log.size(), 3u);
}

TEST_F(FilterCacheTest, KeysAndNames)
{
    FilterCache cache(mgr);
    EXPECT_FALSE(cache.initialize("USEQ", FilterCache::filterKey("IBM.US")));
    ASSERT_TRUE(mgr.addCache("USEQ"));
    EXPECT_TRUE(cache.initialize("USEQ", FilterCache::filterKey("IBM.US")));
    EXPECT_EQ(cache.cacheName(), "USEQ");
    EXPECT_EQ(cache.key(), "IBM.US.1.1");
}
