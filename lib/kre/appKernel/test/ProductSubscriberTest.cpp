#include <kre/appKernel/subscriber/Product.h>

#include "FilterTestSupport.h"

#include <product/Manager.h>
#include <product/ProductChangeEvent.h>
#include <toolkit/QVLog.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using kre::app::core::EventDispatcherPtr;
using kre::app::core::EventPtr;
using kre::product::Data;
using kre::product::Manager;
using kre::product::ProductChangeEvent;
using kerneltest::RecordingDispatcher;

namespace {

struct Row {
    std::string symbol;
};
using ProductSubscriber = kre::appKernel::subscriber::ProductT<Row>;

Data::Ptr product(const std::string& symbol, const char* lotSize = "100")
{
    Data d{RWCString(symbol)};
    d.setAttribute(kre::product::AttributeEnumTraits::LotSize, lotSize);
    return Data::make(d);
}

const ProductChangeEvent& changeAt(const std::vector<EventPtr>& events, size_t i)
{
    return dynamic_cast<const ProductChangeEvent&>(*events.at(i));
}

class ProductSubscriberTest : public ::testing::Test {
protected:
    void SetUp() override { mgr.reset(); }
    void TearDown() override { mgr.reset(); }

    Manager& mgr = Manager::instance();
    RecordingDispatcher* recording = new RecordingDispatcher("handler1");
    const EventDispatcherPtr dispatcher{recording, QVExplicitInit()};
};

TEST_F(ProductSubscriberTest, RegistersOnceAndKeepsTheFirstRowOfASymbol)
{
    ProductSubscriber sub;
    Row ibm{"IBM.N"}, ibm2{"IBM.N"}, brk{"BRK.A.N"};
    EXPECT_FALSE(sub.subscribe("IBM.N", nullptr, dispatcher));
    EXPECT_EQ(mgr.callbackCount(), 0u);  // a null row changes nothing
    EXPECT_EQ(sub.size(), 0u);
    EXPECT_TRUE(sub.subscribe("IBM.N", &ibm, dispatcher));
    EXPECT_FALSE(sub.subscribe("IBM.N", &ibm2, dispatcher));
    EXPECT_TRUE(sub.subscribe("BRK.A.N", &brk, dispatcher));
    EXPECT_EQ(mgr.callbackCount(), 1u);
    EXPECT_EQ(sub.size(), 2u);

    ASSERT_TRUE(mgr.insertProduct(product("IBM.N")));
    ASSERT_TRUE(mgr.updateProduct(product("IBM.N", "200")));
    ASSERT_TRUE(mgr.deleteProduct("IBM.N"));
    const std::vector<EventPtr> events = recording->events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(changeAt(events, 0).changeType(), Manager::INSERT);
    EXPECT_EQ(sub.getContext(changeAt(events, 0)), nullptr);  // an insert names no row
    EXPECT_EQ(changeAt(events, 1).changeType(), Manager::UPDATE);
    EXPECT_EQ(sub.getContext(changeAt(events, 1)), &ibm);
    EXPECT_EQ(changeAt(events, 2).changeType(), Manager::DELETE);
    EXPECT_EQ(sub.getContext(changeAt(events, 2)), &ibm);
}

TEST_F(ProductSubscriberTest, InsertTwiceOfOneSymbol)
{
    ProductSubscriber sub;
    Row ibm{"IBM.N"};
    ASSERT_TRUE(sub.subscribe("IBM.N", &ibm, dispatcher));
    ASSERT_TRUE(mgr.insertProduct(product("IBM.N")));
    EXPECT_FALSE(mgr.insertProduct(product("IBM.N")));  // the service refuses it: nothing posted
    // Reported twice anyway (a service that reports both), both are posted.
    const Manager::ProductChangeInfo insert{Data::Ptr(), product("IBM.N"), Manager::INSERT};
    sub.productChangeCallBack(insert);
    const std::vector<EventPtr> events = recording->events();
    ASSERT_EQ(events.size(), 2u);
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(changeAt(events, i).changeType(), Manager::INSERT);
        EXPECT_EQ(changeAt(events, i).newProduct()->mdSymbol(), "IBM.N");
        EXPECT_EQ(sub.getContext(changeAt(events, i)), nullptr);
    }
}

TEST_F(ProductSubscriberTest, WhichChangesArePosted)
{
    ProductSubscriber sub;
    Row ibm{"IBM.N"};
    ASSERT_TRUE(sub.subscribe("IBM.N", &ibm, dispatcher));
    struct Case {
        Data::Ptr oldProduct;
        Data::Ptr newProduct;
        Manager::ProductChangeType type;
        bool posted;
        Row* row;
    } cases[] = {
        {Data::Ptr(), product("MSFT.O"), Manager::INSERT, true, nullptr},   // no row: still posted
        {Data::Ptr(), product("IBM.N"), Manager::UPDATE, true, &ibm},       // no old product: the new one's symbol
        {product("IBM.N"), product("MSFT.O"), Manager::UPDATE, true, &ibm}, // the old product decides
        {product("MSFT.O"), product("IBM.N"), Manager::UPDATE, false, nullptr},
        {product("MSFT.O"), Data::Ptr(), Manager::DELETE, false, nullptr},
        {Data::Ptr(), Data::Ptr(), Manager::DELETE, false, nullptr},
    };
    size_t expected = 0;
    for (const Case& c : cases) {
        sub.productChangeCallBack({c.oldProduct, c.newProduct, c.type});
        if (c.posted) ++expected;
        const std::vector<EventPtr> events = recording->events();
        ASSERT_EQ(events.size(), expected);
        if (c.posted) {
            EXPECT_EQ(sub.getContext(changeAt(events, expected - 1)), c.row);
        }
    }
}

TEST_F(ProductSubscriberTest, WithoutDispatcherTheChangeIsDropped)
{
    ProductSubscriber sub;
    Row ibm{"IBM.N"};
    ASSERT_TRUE(sub.subscribe("IBM.N", &ibm, EventDispatcherPtr()));
    QVScopedLogCapture log(QVLog::Error);
    ASSERT_TRUE(mgr.insertProduct(product("IBM.N")));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.texts()[0], "Invalid Dispatcher: ");
    // The last subscription's dispatcher serves every row.
    Row brk{"BRK.A.N"};
    ASSERT_TRUE(sub.subscribe("BRK.A.N", &brk, dispatcher));
    ASSERT_TRUE(mgr.updateProduct(product("IBM.N", "10")));
    ASSERT_EQ(recording->events().size(), 1u);
    EXPECT_EQ(sub.getContext(changeAt(recording->events(), 0)), &ibm);
}

// The service must not call a subscriber that is gone.
TEST_F(ProductSubscriberTest, DestructionTakesTheCallbackOff)
{
    {
        ProductSubscriber never;
    }
    EXPECT_EQ(mgr.callbackCount(), 0u);
    auto sub = std::make_unique<ProductSubscriber>();
    Row ibm{"IBM.N"};
    ASSERT_TRUE(sub->subscribe("IBM.N", &ibm, dispatcher));
    ASSERT_EQ(mgr.callbackCount(), 1u);
    sub.reset();
    EXPECT_EQ(mgr.callbackCount(), 0u);
    EXPECT_TRUE(mgr.insertProduct(product("IBM.N")));
    EXPECT_TRUE(mgr.updateProduct(product("IBM.N", "5")));
    EXPECT_TRUE(recording->events().empty());
}

// Changes arrive on the product service's thread while the handler thread
// still subscribes rows.
TEST(ProductSubscriberConcurrency, CallbacksWhileTheHandlerSubscribes)
{
    Manager& mgr = Manager::instance();
    mgr.reset();
    constexpr int Symbols = 400;
    std::vector<Row> rows(Symbols);
    for (int i = 0; i < Symbols; ++i) {
        rows[i].symbol = "S" + std::to_string(i) + ".N";
        ASSERT_TRUE(mgr.insertProduct(product(rows[i].symbol)));
    }
    auto* recording = new RecordingDispatcher("handler1");
    const EventDispatcherPtr dispatcher(recording, QVExplicitInit());
    {
        ProductSubscriber sub;
        Row first{"FIRST.N"};
        ASSERT_TRUE(sub.subscribe("FIRST.N", &first, dispatcher));  // the callback is live from here

        std::atomic<bool> go{false};
        std::thread service([&] {
            while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
            for (int round = 0; round < 3; ++round)
                for (int i = 0; i < Symbols; ++i) mgr.updateProduct(product(rows[i].symbol, round % 2 ? "1" : "2"));
        });
        go.store(true, std::memory_order_release);
        for (int i = 0; i < Symbols; ++i) ASSERT_TRUE(sub.subscribe(RWCString(rows[i].symbol), &rows[i], dispatcher));
        service.join();

        // Updates of symbols without a row yet are dropped; once every row
        // is in, each update is posted.
        const size_t during = recording->events().size();
        EXPECT_LE(during, static_cast<size_t>(3 * Symbols));
        for (int i = 0; i < Symbols; ++i) ASSERT_TRUE(mgr.updateProduct(product(rows[i].symbol, "3")));
        const std::vector<EventPtr> events = recording->events();
        EXPECT_EQ(events.size(), during + Symbols);
        for (size_t i = 0; i < events.size(); ++i) {
            const ProductChangeEvent& change = changeAt(events, i);
            Row* row = sub.getContext(change);
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(row->symbol, change.oldProduct()->mdSymbol().std());
        }
    }
    EXPECT_EQ(mgr.callbackCount(), 0u);
    mgr.reset();
}

} // namespace
