#include <ZV/utility/core/Factory.h>

#include <QVBase/QVHash.h>
#include <rw/RWCString.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace kre::utility;

namespace {

struct Product {
    virtual ~Product() = default;
};
struct First : Product {};
struct Second : Product {};

using ProductFactory = Factory<RWCString, Product, QVHash<std::string>>;

// A creator other than the default one, counting its calls.
class CountingCreator : public RWTFunctorR0Imp<Product*> {
public:
    explicit CountingCreator(int& calls) : _calls(calls) {}
    Product* run() const override
    {
        ++_calls;
        return new Second;
    }

private:
    int& _calls;
};

TEST(FactoryTest, SecondRegistrationReplacesTheCreator)
{
    ProductFactory factory;
    const ProductFactory::Creator& first = ProductFactory::DefaultCreator<First>::value();
    const long firstRefs = first.body()->references();

    EXPECT_TRUE(factory.registerCreator("FixMsgEvent", first));
    EXPECT_EQ(first.body()->references(), firstRefs + 1);
    std::unique_ptr<Product> a(factory.allocate("FixMsgEvent"));
    EXPECT_NE(dynamic_cast<First*>(a.get()), nullptr);

    // The same handle again: nothing changes.
    EXPECT_FALSE(factory.registerCreator("FixMsgEvent", first));
    EXPECT_EQ(first.body()->references(), firstRefs + 1);

    int calls = 0;
    const ProductFactory::Creator second(new CountingCreator(calls));
    EXPECT_FALSE(factory.registerCreator("FixMsgEvent", second));
    EXPECT_EQ(factory.size(), 1u);
    EXPECT_EQ(first.body()->references(), firstRefs);
    EXPECT_EQ(second.body()->references(), 2);

    std::unique_ptr<Product> b(factory.allocate("FixMsgEvent"));
    EXPECT_NE(dynamic_cast<Second*>(b.get()), nullptr);
    EXPECT_EQ(calls, 1);
}

TEST(FactoryTest, UnknownNameOrEmptyCreatorGivesNull)
{
    ProductFactory factory;
    EXPECT_EQ(factory.allocate("FixMsgEvent"), nullptr);
    EXPECT_TRUE(factory.registerCreator("FixMsgEvent", ProductFactory::DefaultCreator<First>::value()));
    EXPECT_EQ(factory.allocate("FixMsgEven"), nullptr);
    EXPECT_EQ(factory.allocate("fixmsgevent"), nullptr);
    EXPECT_EQ(factory.allocate(""), nullptr);

    EXPECT_TRUE(factory.registerCreator("Empty", ProductFactory::Creator()));
    EXPECT_EQ(factory.allocate("Empty"), nullptr);
}

TEST(FactoryTest, DefaultCreatorIsOneHandleMakingDistinctObjects)
{
    const ProductFactory::Creator& a = ProductFactory::DefaultCreator<First>::value();
    const ProductFactory::Creator& b = ProductFactory::DefaultCreator<First>::value();
    EXPECT_EQ(&a, &b);
    EXPECT_TRUE(a.isValid());
    EXPECT_NE(a.body(), ProductFactory::DefaultCreator<Second>::value().body());

    ProductFactory factory;
    factory.registerCreator("First", a);
    std::unique_ptr<Product> x(factory.allocate("First"));
    std::unique_ptr<Product> y(factory.allocate("First"));
    ASSERT_NE(x, nullptr);
    ASSERT_NE(y, nullptr);
    EXPECT_NE(x.get(), y.get());
    EXPECT_NE(dynamic_cast<First*>(y.get()), nullptr);
}

TEST(FactoryTest, DeregisterAndClearReleaseCreators)
{
    using WriterLikeFactory = Factory<std::string, Product, QVHash<std::string>>;
    WriterLikeFactory factory;
    const WriterLikeFactory::Creator& first = WriterLikeFactory::DefaultCreator<First>::value();
    const long refs = first.body()->references();
    factory.registerCreator("csv", first);
    factory.registerCreator("table", first);
    EXPECT_EQ(factory.size(), 2u);
    EXPECT_EQ(factory.creatorMap().count("csv"), 1u);
    EXPECT_EQ(first.body()->references(), refs + 2);

    EXPECT_TRUE(factory.deregister("csv"));
    EXPECT_FALSE(factory.deregister("csv"));
    EXPECT_EQ(factory.allocate("csv"), nullptr);
    EXPECT_EQ(first.body()->references(), refs + 1);

    factory.clear();
    EXPECT_EQ(factory.size(), 0u);
    EXPECT_EQ(first.body()->references(), refs);
    EXPECT_TRUE(factory.registerCreator("csv", first));
}

}
