#include <product/Manager.h>
#include <product/ProductChangeEvent.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace kre::product;

namespace {

const std::string DataDir = std::string(ZV_TEST_DATA_DIR) + "/refdata/";

struct Recorder {
    std::vector<Manager::ProductChangeInfo> changes;
    Manager::ProductChangeCallback callback{[this](const Manager::ProductChangeInfo& info) { changes.push_back(info); }};
};

class ProductManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mgr.reset();
        std::string error;
        ASSERT_TRUE(mgr.load(DataDir + "products.txt", error)) << error;
        ASSERT_TRUE(mgr.load(DataDir + "products-database.txt", error, Manager::Store::Database)) << error;
    }
    void TearDown() override { mgr.reset(); }

    static std::vector<std::string> symbols(const Manager::ProductList& list)
    {
        std::vector<std::string> out;
        for (const auto& p : list) out.push_back(p->mdSymbol().std());
        return out;
    }

    std::string writeFile(const std::string& text)
    {
        const std::string path = ::testing::TempDir() + "products-" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
        std::ofstream(path) << text;
        return path;
    }

    Manager& mgr = Manager::instance();
};

} // namespace

TEST_F(ProductManagerTest, FindsProductsByIdentifierInFileOrder)
{
    EXPECT_EQ(mgr.size(), 5u);
    struct Case {
        SecurityIdType type;
        const char* id;
        std::vector<std::string> found;
    };
    const Case cases[] = {
        {SecurityIdType::MDSymbol, "IBM.N", {"IBM.N"}},
        {SecurityIdType::IssueID, "IBM", {"IBM.N", "IBM.P"}},
        {SecurityIdType::MarketID, "MSFT.P", {"MSFT.P"}},
        {SecurityIdType::MDSymbol, "ibm.n", {}},
        {SecurityIdType::MDSymbol, "NOPE", {}},
        {SecurityIdType::Cusip, "", {}},
        {SecurityIdType::Unknown, "IBM.N", {}},
    };
    for (const Case& c : cases) {
        Manager::ProductList list;
        EXPECT_EQ(mgr.getProduct(c.type, c.id, list, false), !c.found.empty()) << c.id;
        EXPECT_EQ(symbols(list), c.found) << c.id;
    }
    Manager::ProductList list;
    ASSERT_TRUE(mgr.getProduct(SecurityIdType::MDSymbol, "IBM.N", list, false));
    const Data& ibm = *list.front();
    EXPECT_TRUE(ibm.marketPrimaryFlag());
    EXPECT_EQ(ibm.lotSize(""), 100);
    EXPECT_EQ(ibm.consolidatedMdSymbol(), "IBM.US");
    EXPECT_EQ(ibm.fixExchange(), "N");
}

TEST_F(ProductManagerTest, FindsAppendedProductsByCriteria)
{
    FilterCriteria criteria;
    criteria.add(StringCriterion::make(AttributeEnumTraits::MdExchange, "P"));
    Manager::ProductList list{Data::make(Data(RWCString("kept")))};
    EXPECT_TRUE(mgr.getProduct(criteria, list, false));
    EXPECT_EQ(symbols(list), (std::vector<std::string>{"kept", "IBM.P", "MSFT.P"}));

    FilterCriteria unknown;
    unknown.add(StringCriterion::make(AttributeEnumTraits::MdExchange, "Q"));
    list.clear();
    EXPECT_FALSE(mgr.getProduct(unknown, list, false));
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(mgr.getProduct(FilterCriteria(), list, true));
}

TEST_F(ProductManagerTest, DatabaseOnlyOnACacheMissThatAllowsIt)
{
    Manager::ProductList list;
    EXPECT_FALSE(mgr.getProduct(SecurityIdType::MDSymbol, "ZVZZT.O", list, false));
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(mgr.getProduct(SecurityIdType::MDSymbol, "ZVZZT.O", list, true));
    EXPECT_EQ(symbols(list), std::vector<std::string>{"ZVZZT.O"});
    // Cached from then on.
    list.clear();
    EXPECT_TRUE(mgr.getProduct(SecurityIdType::MDSymbol, "ZVZZT.O", list, false));
    EXPECT_EQ(mgr.size(Manager::Store::Database), 0u);
    EXPECT_EQ(mgr.size(), 6u);
}

TEST_F(ProductManagerTest, BadFilesChangeNothing)
{
    struct Case {
        const char* text;
        const char* error;  // after the file name
    };
    const Case cases[] = {
        {"A.N lotSize=1\nB.N lotSize\n", " line 2: {lotSize} is not name=value"},
        {"# c\n\nA.N\nA.N\n", " line 4: md symbol {A.N} given twice"},
        {"IBM.N\n", " line 1: md symbol {IBM.N} given twice"},  // already in the cache
        {"A.N colour=red\n", " line 1: unknown product attribute {colour}"},
    };
    for (const Case& c : cases) {
        const std::string path = writeFile(c.text);
        std::string error;
        EXPECT_FALSE(mgr.load(path, error)) << c.text;
        EXPECT_EQ(error, "{" + path + "}" + c.error);
        EXPECT_EQ(mgr.size(), 5u) << c.text;
    }
    std::string error;
    EXPECT_FALSE(mgr.load(DataDir + "no-such-file.txt", error));
    EXPECT_EQ(error, "cannot read {" + DataDir + "no-such-file.txt}");
}

TEST_F(ProductManagerTest, InitializeReadsTheConfiguredFiles)
{
    mgr.reset();
    const auto doc = QVHDOMDocument::parseString("<ProductMgr><DataFile>" + DataDir +
                                                 "products.txt</DataFile><DatabaseFile>" + DataDir +
                                                 "products-database.txt</DatabaseFile></ProductMgr>");
    ASSERT_TRUE(doc);
    EXPECT_TRUE(mgr.initialize(doc->getRootElement()));
    EXPECT_EQ(mgr.size(), 5u);
    EXPECT_EQ(mgr.size(Manager::Store::Database), 1u);
    EXPECT_EQ(Manager::className(), "ProductMgr");

    const auto bad = QVHDOMDocument::parseString("<ProductMgr><DataFile>" + DataDir +
                                                 "no-such-file.txt</DataFile></ProductMgr>");
    EXPECT_FALSE(mgr.initialize(bad->getRootElement()));
    EXPECT_FALSE(mgr.initialize(QVHDOMElementPtr()));
}

TEST_F(ProductManagerTest, ChangesReachTheCallbacks)
{
    Recorder rec;
    mgr.addProductChangeCallback(rec.callback);

    Data aapl(RWCString("AAPL.O"));
    aapl.setAttribute(AttributeEnumTraits::LotSize, "100");
    const Data::Ptr inserted = Data::make(aapl);
    EXPECT_TRUE(mgr.insertProduct(inserted));
    // A second insert of the symbol is refused and reported to nobody.
    EXPECT_FALSE(mgr.insertProduct(Data::make(aapl)));
    EXPECT_TRUE(mgr.updateAttribute("AAPL.O", AttributeEnumTraits::LotSize, "200"));
    EXPECT_TRUE(mgr.deleteProduct("AAPL.O"));
    EXPECT_FALSE(mgr.deleteProduct("AAPL.O"));
    EXPECT_FALSE(mgr.updateAttribute("AAPL.O", AttributeEnumTraits::LotSize, "300"));
    EXPECT_FALSE(mgr.updateAttribute("IBM.N", AttributeEnumTraits::MdSymbol, "IBM.X"));
    EXPECT_FALSE(mgr.updateProduct(Data::make(Data(RWCString("NOPE")))));
    EXPECT_FALSE(mgr.insertProduct(Data::Ptr()));
    EXPECT_FALSE(mgr.insertProduct(Data::make(Data())));

    ASSERT_EQ(rec.changes.size(), 3u);
    EXPECT_EQ(rec.changes[0].changeType, Manager::INSERT);
    EXPECT_FALSE(rec.changes[0].oldProduct);
    EXPECT_EQ(rec.changes[0].newProduct.get(), inserted.get());
    EXPECT_EQ(rec.changes[1].changeType, Manager::UPDATE);
    EXPECT_EQ(rec.changes[1].oldProduct.get(), inserted.get());
    EXPECT_EQ(rec.changes[1].oldProduct->lotSize(""), 100);
    EXPECT_EQ(rec.changes[1].newProduct->lotSize(""), 200);
    EXPECT_EQ(rec.changes[2].changeType, Manager::DELETE);
    EXPECT_EQ(rec.changes[2].oldProduct->lotSize(""), 200);
    EXPECT_FALSE(rec.changes[2].newProduct);

    EXPECT_TRUE(mgr.removeProductChangeCallback(rec.callback));
    EXPECT_FALSE(mgr.removeProductChangeCallback(rec.callback));
    EXPECT_TRUE(mgr.insertProduct(inserted));
    EXPECT_EQ(rec.changes.size(), 3u);
}

TEST_F(ProductManagerTest, RemovingACallbackRemovesOnlyThatFunctor)
{
    Recorder a, b;
    mgr.addProductChangeCallback(a.callback);
    mgr.addProductChangeCallback(b.callback);
    mgr.addProductChangeCallback(a.callback);
    EXPECT_EQ(mgr.callbackCount(), 3u);
    // A copy of the functor is the same functor.
    const Manager::ProductChangeCallback copy = a.callback;
    EXPECT_TRUE(mgr.removeProductChangeCallback(copy));
    EXPECT_EQ(mgr.callbackCount(), 1u);
    EXPECT_TRUE(mgr.deleteProduct("IBM.P"));
    EXPECT_TRUE(a.changes.empty());
    EXPECT_EQ(b.changes.size(), 1u);
}

TEST_F(ProductManagerTest, ACallbackMayRemoveCallbacksWhileCalled)
{
    Recorder later;
    int calls = 0;
    Manager::ProductChangeCallback self;
    self = Manager::ProductChangeCallback([&](const Manager::ProductChangeInfo&) {
        ++calls;
        mgr.removeProductChangeCallback(self);
        mgr.removeProductChangeCallback(later.callback);
    });
    mgr.addProductChangeCallback(self);
    mgr.addProductChangeCallback(later.callback);
    EXPECT_TRUE(mgr.deleteProduct("IBM.P"));
    EXPECT_TRUE(mgr.deleteProduct("MSFT.P"));
    EXPECT_EQ(calls, 1);
    // Removed before its turn came: not called.
    EXPECT_TRUE(later.changes.empty());
    EXPECT_EQ(mgr.callbackCount(), 0u);
    self = Manager::ProductChangeCallback();
}

TEST_F(ProductManagerTest, ChangeEventCarriesTheChange)
{
    const Data::Ptr newer = Data::make(Data(RWCString("A.N")));
    const ProductChangeEvent event(newer, Data::Ptr(), Manager::INSERT);
    EXPECT_EQ(event.newProduct().get(), newer.get());
    EXPECT_FALSE(event.oldProduct());
    EXPECT_EQ(event.changeType(), Manager::INSERT);
    EXPECT_EQ(ProductChangeEvent::className(), "ProductChangeEvent");
    EXPECT_EQ(event.type().asString(), "ProductChangeEvent");
}

// After removeProductChangeCallback returns, the callback is not running on
// the thread that makes changes, and is not called again.
TEST(ProductManagerConcurrency, RemovedCallbackIsNotRunningAfterRemoval)
{
    Manager& mgr = Manager::instance();
    mgr.reset();
    std::atomic<bool> stop{false};
    std::thread changer([&] {
        for (int i = 0; !stop.load(); ++i) {
            const RWCString symbol("S" + std::to_string(i % 8));
            if (!mgr.insertProduct(Data::make(Data(symbol)))) mgr.deleteProduct(symbol);
        }
    });
    for (int round = 0; round < 200; ++round) {
        std::atomic<int> callsAfterRemoval{0};
        std::atomic<bool> removed{false};
        Manager::ProductChangeCallback cb([&removed, &callsAfterRemoval](const Manager::ProductChangeInfo&) {
            if (removed.load()) callsAfterRemoval.fetch_add(1);
        });
        mgr.addProductChangeCallback(cb);
        std::this_thread::yield();
        ASSERT_TRUE(mgr.removeProductChangeCallback(cb));
        removed.store(true);
        std::this_thread::yield();
        EXPECT_EQ(callsAfterRemoval.load(), 0);
    }
    stop.store(true);
    changer.join();
    mgr.reset();
}
