#include <kre/kreAppFilter/filter/DataConfig.h>

#include <ZV/utility/core/EnumBase.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kre::app::filter::test {
// The field ids as the two other declaring units see them.
std::vector<int> idsOfUnitB();
std::vector<int> idsOfUnitC();
}

namespace {

using namespace kre::app::filter;
using kre::utility::EnumBase;

template <class Record>
int fieldEnum()
{
    return Record::field_type::enumType();
}

template <class Record>
void expectFields(const std::vector<std::string>& names)
{
    const int type = fieldEnum<Record>();
    for (size_t id = 0; id < names.size(); ++id) {
        EXPECT_EQ(EnumBase::lookupEnumValue(names[id], type), static_cast<int>(id)) << names[id];
        EXPECT_EQ(EnumBase::lookupString(static_cast<int>(id), type), names[id]);
    }
    EXPECT_EQ(EnumBase::cardinality(type), static_cast<int>(names.size()));
    EXPECT_EQ(Record::Factory::instance().maxFieldID(), static_cast<int>(names.size()) - 1);
    EXPECT_EQ(Record().maxFields(), static_cast<int>(names.size()));
}

TEST(FilterConfigRecords, FieldIdsAndClassNames)
{
    expectFields<DataCacheConfig>({"type", "FilterCache:primaryAddress", "FilterCache:secondaryAddress",
                                   "FilterCache:subscribeDelay", "FilterCache:skipUnchangedAttrs",
                                   "FilterCache:cacheless", "QVFStaticCache:filePath"});
    expectFields<DataPublisherConfig>({"type", "FilterPublisher:addresses", "FilterPublisher:maxNumOfQueuedMsgs",
                                       "FilterPublisher:lowWaterMarkOfQueuedMsgs",
                                       "FilterPublisher:highWaterMarkOfQueuedMsgs",
                                       "FilterPublisher:globalPublication"});
    expectFields<KeyGenerationParams>({"FullDepth:page", "OMPK:account", "OMPK:exchange"});
}

TEST(FilterConfigRecords, LookupsAreExact)
{
    EXPECT_EQ(EnumBase::lookupEnumValue("FilterCache:cacheless", fieldEnum<DataCacheConfig>()), 5);
    EXPECT_EQ(DataCacheOption::FilterCache::cacheless.value(), 5);
    EXPECT_EQ(EnumBase::lookupEnumValue("cacheless", fieldEnum<DataCacheConfig>()), -1);
    EXPECT_EQ(EnumBase::lookupEnumValue("filtercache:cacheless", fieldEnum<DataCacheConfig>()), -1);
    EXPECT_EQ(EnumBase::lookupEnumValue("type", fieldEnum<DataPublisherConfig>()), 0);
    EXPECT_EQ(EnumBase::lookupEnumValue("type", fieldEnum<KeyGenerationParams>()), -1);
    EXPECT_NE(fieldEnum<DataCacheConfig>(), fieldEnum<DataPublisherConfig>());
}

TEST(FilterConfigRecords, IdsAgreeAcrossThreeDeclaringUnits)
{
    const std::vector<int> expected = {0, 5, 6, 1, 5, 0, 2};
    EXPECT_EQ(kre::app::filter::test::idsOfUnitB(), expected);
    EXPECT_EQ(kre::app::filter::test::idsOfUnitC(), expected);
    EXPECT_TRUE(DataCacheConfig::Factory::instance().getCreator(6));
    EXPECT_FALSE(DataCacheConfig::Factory::instance().getCreator(7));
}

TEST(FilterConfigRecords, NewRecordsAndTheirDefaults)
{
    DataCacheConfig cache;
    for (const char* n : {"type", "FilterCache:subscribeDelay", "FilterCache:cacheless"}) EXPECT_FALSE(cache.has(n));
    int delay = 9;
    EXPECT_FALSE(cache.getAsInt("FilterCache:subscribeDelay", delay));
    cache.setAllFields();
    EXPECT_TRUE(cache.getAsInt("FilterCache:subscribeDelay", delay));
    EXPECT_EQ(delay, 0);
    bool cacheless = true;
    EXPECT_TRUE(cache.getAsBool("FilterCache:cacheless", cacheless));
    EXPECT_FALSE(cacheless);
    std::string path = "x";
    EXPECT_TRUE(cache.getAsString("QVFStaticCache:filePath", path));
    EXPECT_EQ(path, "");
    qorv::DynamicStructInterface::StringMap map;
    cache.asStringMap(map);
    EXPECT_EQ(map.size(), 7u);
    EXPECT_EQ(map["FilterCache:skipUnchangedAttrs"], "false");
}

TEST(FilterConfigRecords, PublisherAddressesFromText)
{
    DataPublisherConfig publisher;
    EXPECT_TRUE(publisher.setFromString("FilterPublisher:addresses", "lbm://a:1,lbm://b:2"));
    EXPECT_EQ(publisher.field(DataPublisherOption::FilterPublisher::addresses),
              (DataPublisherOption::FilterPublisher::AddressList{"lbm://a:1", "lbm://b:2"}));
    EXPECT_TRUE(publisher.setFromString("type", "umPublisher"));
    EXPECT_EQ(publisher.field(DataPublisherOption::type), "umPublisher");
    KeyGenerationParams key;
    EXPECT_TRUE(key.setFromString("OMPK:account", "ACC1"));
    EXPECT_EQ(key.field(KeyParameter::OMPK::account), "ACC1");
    EXPECT_FALSE(key.setFromString("type", "x"));
}

}
