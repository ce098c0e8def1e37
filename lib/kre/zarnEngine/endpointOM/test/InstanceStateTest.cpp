#include <kre/zarnEngine/endpointOM/InstanceState.h>

#include <gtest/gtest.h>

#include <string>

using namespace kre::pool::OM;

namespace {

TEST(InstanceState, BitsOfTheLevels)
{
    using instanceState::Bits;
    static_assert(sizeof(Bits::word_type) == 2 && Bits::size() == 16);
    EXPECT_EQ(Bits::bit<instanceState::suspended>(), 0x01);
    EXPECT_EQ(Bits::bit<instanceState::mkt_closed>(), 0x02);
    EXPECT_EQ(Bits::bit<instanceState::filter_conn>(), 0x04);
    EXPECT_EQ(Bits::bit<instanceState::exegy_conn>(), 0x08);
    EXPECT_EQ(Bits::bit<instanceState::msg_send_failed>(), 0x10);
}

TEST(InstanceState, Renderings)
{
    const struct {
        uint16_t set;
        bool stripped;
        const char* text;
    } cases[] = {
        {0x0000, true, ""},
        {0x0000, false, ""},
        {0x0003, true, "suspended mkt_closed"},
        {0x0018, true, "exegy_conn msg_send_failed"},
        {0x001F, true, "suspended mkt_closed filter_conn exegy_conn msg_send_failed"},
        {0x0001, false, "kre::pool::OM::instanceState::suspended"},
        {0x0012, false, "kre::pool::OM::instanceState::mkt_closed kre::pool::OM::instanceState::msg_send_failed"},
        {0x0003, true, "suspended mkt_closed"},  // a second rendering reads the same tables
    };
    for (const auto& c : cases) {
        const std::string text = c.stripped ? instanceState::Names::asStr<true>(c.set)
                                            : instanceState::Names::asStr<false>(c.set);
        EXPECT_EQ(text, c.text) << std::hex << c.set << " stripped " << c.stripped;
    }
    instanceState::Bits bits;
    bits.set<instanceState::exegy_conn>().set<instanceState::msg_send_failed>();
    EXPECT_EQ(bits.to_string(), "exegy_conn msg_send_failed");
    // The fillers have empty names in both tables.
    using Table = instanceState::Bits::name_tables;
    ASSERT_EQ(Table::_strippedMap.size(), 16u);
    EXPECT_EQ(Table::_strippedMap.at(4), "msg_send_failed");
    EXPECT_EQ(Table::_strippedMap.at(5), "");
    EXPECT_EQ(Table::_qualifiedMap.at(15), "");
}

}
