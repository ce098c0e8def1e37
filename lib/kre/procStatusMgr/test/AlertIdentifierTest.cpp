#include <kre/procStatusMgr/FixMessageIdentifier.h>
#include <kre/procStatusMgr/SensorTypeTraits.h>

#include <ZV/fixMessage/fixBinMessage/TagValueGroup.h>
#include <app/base/ProcAlert.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

using namespace kre::app::proc;
using kre::fix::bin::TagValueGroup;
using FixId = alert::FixMessageIdentifier<TagValueGroup>;

namespace {

TagValueGroup fixOf(std::initializer_list<std::pair<int, const char*>> pairs)
{
    TagValueGroup g;
    for (const auto& [tag, text] : pairs) g.setPair(tag, std::string(text));
    return g;
}

std::string keyOf(const TagValueGroup& fix, int tag)
{
    return FixId("zarnEngine", "Issue", "desc", Constants::NO_DOC_LINK, fix, boost::none, boost::none, tag)
        .secondaryKey();
}

TEST(FixMessageIdentifier, SecondaryKeyRules)
{
    const TagValueGroup only11 = fixOf({{11, "CL-1"}});
    const TagValueGroup both = fixOf({{11, "CL-2"}, {10914, "UUID-2"}});
    const TagValueGroup only10914 = fixOf({{10914, "UUID-3"}});
    const TagValueGroup neither = fixOf({{55, "IBM"}});
    struct Case {
        const TagValueGroup& fix;
        int tag;
        std::string key;
    } cases[] = {
        {only11, 10914, "CL-1"},                     // falls back to ClOrdID
        {both, 11, "CL-2"},                          // the asked tag first
        {both, 10914, "UUID-2"},
        {only10914, 11, "UUID-3"},                   // ClOrdID missing: OrderUUId
        {neither, 10914, alert::Identifier::NULL_DATA},
        {neither, 11, alert::Identifier::NULL_DATA},
        {neither, 38, ""},                           // another tag: empty, no fallback
        {both, 38, ""},
        {neither, 55, "IBM"},
    };
    for (const Case& c : cases) EXPECT_EQ(keyOf(c.fix, c.tag), c.key) << "tag " << c.tag;
}

TEST(FixMessageIdentifier, KeepsTextsAndTag)
{
    const TagValueGroup fix = fixOf({{10914, "U"}});
    const FixId id("zarnEngine", "RejectedOrder", "desc", Constants::KREPARTS_DOC_LINK, fix);
    EXPECT_EQ(id.componentName(), "zarnEngine");
    EXPECT_EQ(id.issueName(), "RejectedOrder");
    EXPECT_EQ(id.monDesc(), "desc");
    EXPECT_EQ(id.docLink(), Constants::KREPARTS_DOC_LINK);
    EXPECT_EQ(id.tagForSecondaryKey(), 10914);
    EXPECT_EQ(id.secondaryKey(), "U");
}

TEST(FixMessageIdentifier, UserDataWithReferenceMessage)
{
    const TagValueGroup fix = fixOf({{44, "10.5"}, {38, "100"}, {10914, "U1"}});
    const TagValueGroup ref = fixOf({{44, "10.25"}, {38, "100"}, {54, "1"}});
    const alert::FixMessageTagSet tags{38, 44, 54, 55, 10914};
    const FixId id("zarnEngine", "Replace", "desc", Constants::NO_DOC_LINK, fix, tags, ref, 10914);
    Message m(Message::Major);
    id.enrichAlertInfo(m);
    const Message::UserData& u = m.userData();
    ASSERT_EQ(u.size(), tags.size());
    EXPECT_EQ(u.at(FixId::tagName(44)), "10.5(10.25)");  // differs: reference value in parentheses
    EXPECT_EQ(u.at(FixId::tagName(38)), "100");           // equal: the message's value alone
    EXPECT_EQ(u.at(FixId::tagName(54)), alert::Identifier::NULL_DATA + "(1)");
    EXPECT_EQ(u.at(FixId::tagName(55)), alert::Identifier::NULL_DATA);
    EXPECT_EQ(u.at(FixId::tagName(10914)), "U1");  // reference lacks it: nothing added
}

TEST(FixMessageIdentifier, TagNamesFromTheFixLibrary)
{
    EXPECT_EQ(FixId::tagName(44), "Price");
    EXPECT_EQ(FixId::tagName(11), "ClOrdID");
    EXPECT_EQ(FixId::tagName(10914), ZVFixTagBase::lookupUserEntry(10914)._stringValue);
    EXPECT_FALSE(FixId::tagName(10914).empty());
    EXPECT_EQ(FixId::tagName(987654), "987654");  // unknown to the library: its number
}

TEST(FixMessageIdentifier, WithoutTagSetNoUserData)
{
    const TagValueGroup fix = fixOf({{44, "1"}});
    Message m;
    FixId("c", "i", "d", Constants::NO_DOC_LINK, fix).enrichAlertInfo(m);
    EXPECT_TRUE(m.userData().empty());
}

TEST(FixMessageIdentifier, PublishedAlertCarriesUserData)
{
    Manager& service = Manager::instance();
    service.reset();
    const TagValueGroup fix = fixOf({{11, "C"}, {55, "IBM"}, {10914, "U"}});
    const FixId id("zarnEngine", "OrderReject", "desc", Constants::NO_DOC_LINK, fix, alert::defaultEnrichFixTags());
    service.publish(Message::Warning, id, SensorType(SensorTypeTraits::Business));
    service.clear(id, SensorType(SensorTypeTraits::Business));
    const auto records = service.records("OrderReject");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].secondaryKey, "U");
    EXPECT_EQ(records[0].sensorType, SensorTypeTraits::Business);
    EXPECT_EQ(records[0].userData.size(), alert::defaultEnrichFixTags().size());
    EXPECT_EQ(records[0].userData.at("Symbol"), "IBM");
    EXPECT_EQ(records[0].userData.at("Price"), alert::Identifier::NULL_DATA);
    EXPECT_FALSE(records[1].raised);
    service.reset();
}

TEST(AlertIdentifiers, HandlerAndSymbolKeys)
{
    const alert::HandlerIdentifier h("zarnEngine", "RecoveryAlert", 7, "desc", Constants::NO_DOC_LINK);
    EXPECT_EQ(h.handlerID(), 7);
    EXPECT_EQ(h.secondaryKey(), "7");
    EXPECT_EQ(h.issueName(), "RecoveryAlert");
    EXPECT_EQ(h.monDesc(), "desc");
    const alert::SymbolIdentifier s("zarnEngine", "MarketDataDisconnect", "IBM.US", "desc", Constants::NO_DOC_LINK);
    EXPECT_EQ(s.mdSymbol(), "IBM.US");
    EXPECT_EQ(s.secondaryKey(), "IBM.US");
    EXPECT_EQ(s.docLink(), Constants::NO_DOC_LINK);
    const alert::Identifier plain("c", "i", "d", Constants::NO_DOC_LINK, alert::Identifier::NULL_DATA);
    Message m;
    plain.enrichAlertInfo(m);
    EXPECT_TRUE(m.userData().empty());
}

TEST(SensorType, NameTable)
{
    kre::utility::EnumBase::EnumValueToStringMap map;
    SensorTypeTraits::getMapping(map);
    EXPECT_EQ(map[-1], "Invalid");
    EXPECT_EQ(map[6], "** Invalid **");
    const char* names[] = {"Generic", "Business", "Heartbeat", "ProcUnavailable", "ConnStatus",
                           "ZuvEvozorConnStatus", "** Invalid **"};
    for (int v = 0; v <= SensorTypeTraits::NumOfPredefinedEnums; ++v) {
        EXPECT_EQ(map[v], names[v]);
        EXPECT_EQ(SensorType(v).asString(), names[v]);
    }
    // The registry keeps no negative values: -1 is never a valid sensor type.
    EXPECT_FALSE(SensorType(SensorTypeTraits::Invalid).isValid());
}

} // namespace
