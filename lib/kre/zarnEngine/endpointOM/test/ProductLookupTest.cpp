// Products by market-data symbol and the primary listing of a product.
#include <kre/zarnEngine/endpointOM/ProductLookup.h>

#include <product/Manager.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace kre::pool::OM;
using kre::product::Data;
using kre::product::Manager;
using kre::product::ProductPtr;

namespace {

ProductPtr product(const std::string& line)
{
    Data d;
    std::string error;
    if (!Data::parse(line, d, error)) ADD_FAILURE() << error;
    return Data::make(d);
}

// IBM listed on N (primary) and on O and P; the issue XYZ has no primary
// listing; MSFT.O is only in the database.
class ProductLookup : public ::testing::Test {
protected:
    void SetUp() override
    {
        Manager& m = Manager::instance();
        m.reset();
        for (const char* line : {"IBM.O issueID=IBM marketID=IBM.O marketPrimaryFlag=N",
                                 "IBM.N issueID=IBM marketID=IBM.N marketPrimaryFlag=Y",
                                 "IBM.P issueID=IBM marketID=IBM.P marketPrimaryFlag=N",
                                 "XYZ.O issueID=XYZ marketID=XYZ.O marketPrimaryFlag=N"})
            ASSERT_TRUE(m.insertProduct(product(line)));
        _db = ::testing::TempDir() + "products_db_" + std::to_string(getpid()) + ".txt";
        std::ofstream(_db) << "MSFT.O issueID=MSFT marketID=MSFT.O marketPrimaryFlag=Y\n";
        std::string error;
        ASSERT_TRUE(m.load(_db, error, Manager::Store::Database)) << error;
    }
    void TearDown() override
    {
        Manager::instance().reset();
        std::remove(_db.c_str());
    }

    std::string _db;
};

TEST_F(ProductLookup, ByMarketDataSymbolAsksTheDatabaseOnlyWhenTold)
{
    const ProductPtr ibm = getProductByMDSymbol("IBM.P", false);
    ASSERT_TRUE(ibm.isValid());
    EXPECT_EQ(ibm->marketID(), "IBM.P");
    EXPECT_FALSE(getProductByMDSymbol("NONE.N", true).isValid());
    EXPECT_FALSE(getProductByMDSymbol("MSFT.O", false).isValid()) << "a cache miss stays one";
    const ProductPtr msft = getProductByMDSymbol("MSFT.O", true);
    ASSERT_TRUE(msft.isValid());
    EXPECT_EQ(msft->issueID(), "MSFT");
}

struct PrimaryCase {
    const char* symbol;  // null: a null product
    const char* primary; // null: none
};

TEST_F(ProductLookup, PrimaryListingOfTheIssue)
{
    const PrimaryCase cases[] = {
        {"IBM.O", "IBM.N"}, // the first primary listing, past a non-primary one
        {"IBM.P", "IBM.N"},
        {"IBM.N", "IBM.N"},
        {"XYZ.O", nullptr}, // the issue has no primary listing
        {nullptr, nullptr},
    };
    for (const PrimaryCase& c : cases) {
        SCOPED_TRACE(c.symbol ? c.symbol : "null");
        const ProductPtr p = c.symbol ? getProductByMDSymbol(c.symbol, false) : ProductPtr();
        const ProductPtr primary = getPrimaryProduct(p, false);
        if (!c.primary) {
            EXPECT_FALSE(primary.isValid());
            continue;
        }
        ASSERT_TRUE(primary.isValid());
        EXPECT_EQ(primary->mdSymbol(), c.primary);
    }
}

// A primary listing is its own answer: the manager, which does not hold
// this one, is not asked.
TEST_F(ProductLookup, APrimaryListingIsReturnedItself)
{
    const ProductPtr own = product("AAPL.O issueID=AAPL marketID=AAPL.O marketPrimaryFlag=Y");
    EXPECT_EQ(getPrimaryProduct(own, false).get(), own.get());
    const ProductPtr orphan = product("ORCL.P issueID=ORCL marketID=ORCL.P marketPrimaryFlag=N");
    EXPECT_FALSE(getPrimaryProduct(orphan, true).isValid());
}

}
