#include <fix/ZVFixGroupMetaData.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Group {
    const char* messageType;
    int noTag;
    int firstTag;
    const char* entryType;
};

TEST(ZVFixGroupMetaData, GroupsByCountTagAndFirstTag)
{
    const Group groups[] = {
        {"D", 78, 79, "UOAE"},   {"D", 386, 336, "UOSE"}, {"D", 453, 448, "UPE"}, {"G", 78, 79, "UOAE"},
        {"8", 382, 375, "CBE"},  {"8", 453, 448, "UPE"},  {"V", 267, 269, "UMDTE"}, {"V", 146, 55, "UMDRIE"},
        {"W", 268, 269, "UMDSE"}, {"X", 268, 279, "UMDE"}, {"B", 33, 58, "UTE"},   {"UPE", 802, 523, "UPSIDE"},
    };
    for (const auto& g : groups) {
        const ZVFixGroupMetaDataImpl* impl = ZVFixGroupMetaData::lookupImpl(g.messageType);
        ASSERT_NE(impl, nullptr) << g.messageType;
        EXPECT_TRUE(impl->hasCollections()) << g.messageType;
        const ZVFixRepeatingGroupMetaData* byNo = impl->getRepeatingGroupMetaDataByNoTag(g.noTag);
        ASSERT_NE(byNo, nullptr) << g.messageType << " " << g.noTag;
        EXPECT_EQ(byNo, impl->getRepeatingGroupMetaData(g.firstTag)) << g.messageType << " " << g.noTag;
        EXPECT_EQ(byNo->noTag(), g.noTag);
        EXPECT_EQ(byNo->firstTag(), g.firstTag);
        EXPECT_EQ(byNo->entryMessageType(), g.entryType);
        EXPECT_TRUE(byNo->isStandard());
        const ZVFixEntryCollectionInfo& info = byNo->entryInfo();
        EXPECT_EQ(info._tag, g.firstTag);
        EXPECT_EQ(info._noTag, g.noTag);
        EXPECT_TRUE(info._isStandard);
        EXPECT_FALSE(info._isExtension);
        EXPECT_EQ(info._noTagStr, std::to_string(g.noTag));
        // Every entry type has metadata of its own.
        EXPECT_NE(ZVFixGroupMetaData::lookupImpl(byNo->entryMessageType()), nullptr) << g.entryType;
    }
}

TEST(ZVFixGroupMetaData, UnknownTypesAndTags)
{
    EXPECT_EQ(ZVFixGroupMetaData::lookupImpl("F"), nullptr);
    EXPECT_EQ(ZVFixGroupMetaData::lookupImpl(""), nullptr);
    EXPECT_EQ(ZVFixGroupMetaData::lookupImpl("d"), nullptr);
    const ZVFixGroupMetaDataImpl* order = ZVFixGroupMetaData::lookupImpl("D");
    ASSERT_NE(order, nullptr);
    EXPECT_EQ(order->getRepeatingGroupMetaDataByNoTag(79), nullptr) << "a first tag is no count tag";
    EXPECT_EQ(order->getRepeatingGroupMetaData(78), nullptr) << "a count tag is no first tag";
    EXPECT_EQ(order->getRepeatingGroupMetaDataByNoTag(0), nullptr);
    EXPECT_FALSE(order->onlyAttributes());
    EXPECT_TRUE(order->_attributeList.empty());
}

TEST(ZVFixGroupMetaData, EntryAttributes)
{
    const ZVFixGroupMetaDataImpl* parties = ZVFixGroupMetaData::lookupImpl("UPE");
    ASSERT_NE(parties, nullptr);
    EXPECT_TRUE(parties->onlyAttributes());
    EXPECT_EQ(parties->_attributeList, (std::vector<int>{448, 447, 452}));
    EXPECT_TRUE(parties->isAttribute(448));
    EXPECT_TRUE(parties->isAttribute(452));
    EXPECT_FALSE(parties->isAttribute(55));
    EXPECT_FALSE(parties->isAttribute(0));
    EXPECT_FALSE(parties->isAttribute(-448));
}

struct FakeMessageType {
    std::string _value;
    const std::string& fixValue() const { return _value; }
};

TEST(ZVFixGroupMetaData, RegisteredTypeWithLargeAttributesAndEntriesFirst)
{
    ZVFixGroupMetaDataImpl entry({7227, 10, 11999, 12000, 15030, 7227}, true);
    EXPECT_EQ(entry._attributeList, (std::vector<int>{7227, 10, 11999, 12000, 15030})) << "duplicates dropped";
    for (int tag : {10, 7227, 11999, 12000, 15030}) EXPECT_TRUE(entry.isAttribute(tag)) << tag;
    for (int tag : {11, 11998, 12001, 100000}) EXPECT_FALSE(entry.isAttribute(tag)) << tag;

    ZVFixGroupMetaDataImpl message;
    EXPECT_FALSE(message.hasCollections());
    EXPECT_TRUE(message.addRepeatingGroup({12001, 7227, "UZVGE1", false}));
    EXPECT_FALSE(message.addRepeatingGroup({12002, 7227, "UZVGE2"})) << "first tag taken";
    EXPECT_FALSE(message.addRepeatingGroup({12001, 7228, "UZVGE2"})) << "count tag taken";

    ASSERT_TRUE(ZVFixGroupMetaData::registerImpl("UZVG1", message));
    ASSERT_TRUE(ZVFixGroupMetaData::registerImpl("UZVGE1", entry));
    EXPECT_FALSE(ZVFixGroupMetaData::registerImpl("UZVG1", ZVFixGroupMetaDataImpl()));

    const ZVFixGroupMetaDataImpl* found = ZVFixGroupMetaData::lookupImpl(FakeMessageType{"UZVG1"});
    ASSERT_NE(found, nullptr);
    const ZVFixRepeatingGroupMetaData* g = found->getRepeatingGroupMetaDataByNoTag(12001);
    ASSERT_NE(g, nullptr);
    EXPECT_FALSE(g->isStandard());
    EXPECT_EQ(g->entryInfo()._noTagStr, "12001");
    const ZVFixGroupMetaDataImpl* e = ZVFixGroupMetaData::lookupImpl(ZVFixBuffer(g->entryMessageType()));
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->isAttribute(15030));
}

}
