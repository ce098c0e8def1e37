#include <kre/appKernel/ProductAttributes.h>

#include <ZV/utility/core/BufferT.h>

#include <gtest/gtest.h>

using namespace kre::appKernel::product;
using kre::product::AttributeEnumTraits;
using kre::product::Data;

namespace {

const std::string DataDir = std::string(ZV_TEST_DATA_DIR) + "/refdata/";

using ProductBuffer = kre::utility::BufferT<attribute::LotSize, attribute::BlockCrossOnlySymbol>;

Data product(const char* symbol, const char* lotSize)
{
    Data d{RWCString(symbol)};
    if (lotSize) d.setAttribute(AttributeEnumTraits::LotSize, lotSize);
    return d;
}

struct NoCache {
    ~NoCache() { attribute::BlockCrossOnlySymbol::dbCachePtr(attribute::BlockCrossOnlySymbol::DbCachePtr()); }
};

} // namespace

TEST(ProductAttributesTest, BufferFromAProduct)
{
    NoCache restore;
    const ProductBuffer empty;
    EXPECT_EQ(empty.get<attribute::LotSize>(), 0);
    EXPECT_FALSE(empty.get<attribute::BlockCrossOnlySymbol>());

    ProductBuffer b;
    b.initialize(product("IBM.N", "100"));
    EXPECT_EQ(b.get<attribute::LotSize>(), 100);
    EXPECT_FALSE(b.get<attribute::BlockCrossOnlySymbol>());

    const std::pair<const char*, int> lots[] = {{"200", 200}, {"", 0}, {"lots", 0}, {nullptr, 0}};
    for (const auto& [text, expected] : lots) {
        b.initialize(product("IBM.N", text));
        EXPECT_EQ(b.get<attribute::LotSize>(), expected) << (text ? text : "(none)");
    }
}

TEST(ProductAttributesTest, BlockCrossOnlyComesFromTheCache)
{
    NoCache restore;
    bool value = true;
    attribute::BlockCrossOnlySymbol::get(product("BRK.A.N", "1"), value);
    EXPECT_FALSE(value);  // no cache: no symbol

    const BlockCrossOnlyCache::Ptr cache(new BlockCrossOnlyCache, QVExplicitInit());
    std::string error;
    ASSERT_TRUE(cache->load(DataDir + "blockcrossonly.txt", error)) << error;
    attribute::BlockCrossOnlySymbol::dbCachePtr(cache);
    EXPECT_EQ(attribute::BlockCrossOnlySymbol::dbCachePtr().get(), cache.get());

    ProductBuffer b;
    b.initialize(product("BRK.A.N", "1"));
    EXPECT_TRUE(b.get<attribute::BlockCrossOnlySymbol>());
    EXPECT_EQ(b.get<attribute::LotSize>(), 1);
    b.initialize(product("IBM.N", "100"));
    EXPECT_FALSE(b.get<attribute::BlockCrossOnlySymbol>());

    cache->add("IBM.N");
    b.initialize(product("IBM.N", "100"));
    EXPECT_TRUE(b.get<attribute::BlockCrossOnlySymbol>());
    EXPECT_TRUE(cache->remove("IBM.N"));
    EXPECT_FALSE(cache->remove("IBM.N"));
}

TEST(ProductAttributesTest, BlockCrossOnlyFileErrors)
{
    BlockCrossOnlyCache cache;
    std::string error;
    EXPECT_FALSE(cache.load(DataDir + "no-such-file.txt", error));
    EXPECT_EQ(error, "cannot read {" + DataDir + "no-such-file.txt}");
    EXPECT_FALSE(cache.load(DataDir + "buckets.txt", error));
    EXPECT_EQ(error, "{" + DataDir + "buckets.txt} line 2: one md symbol a line");
    EXPECT_FALSE(cache.contains("AtoM"));
}
