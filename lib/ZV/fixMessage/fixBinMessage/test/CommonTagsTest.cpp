#include "ChildTestUtil.h"

#include <ZV/fixMessage/fixBinMessage/CommonTags.h>
#include <ZV/fixMessage/fixBinMessage/TagValueGroup.h>
#include <fix/ZVFixNonASCIITag.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using kre::fix::bin::CommonTags;
using kre::fix::bin::TagValueBuffer;
using kre::fix::bin::TagValueGroup;
using bfixtest::inChild;

namespace {

// This program links no application registration: the default list is in force.
const int DefaultList[] = {8, 9, 35, 52, 37, 38, 39, 40, 44, 47, 54, 59, 11, 150, 20, 17, 32, 31, 22, 48, 7202, 7319, 10914, 10916, 34};

std::string checkDefaultTable()
{
    std::string f;
    unsigned char* idx = CommonTags::commonTagIndices();
    for (int i = 0; i < 25; ++i)
        if (idx[DefaultList[i]] != i + 1) f += "tag " + std::to_string(DefaultList[i]) + " not at slot " + std::to_string(i + 1) + "\n";
    int common = 0;
    for (int t = 0; t < CommonTags::TAG_INDEX_SIZE; ++t) common += idx[t] != 0;
    if (common != 25) f += "common tags: " + std::to_string(common) + "\n";
    if (CommonTags::numOfCommonTags() != 25) f += "count " + std::to_string(CommonTags::numOfCommonTags()) + "\n";
    if (CommonTags::indexInCommonTags() != 25) f += "counter " + std::to_string(CommonTags::indexInCommonTags()) + "\n";
    return f;
}

// The places of parsed text fields agree with the index for every tag they cover.
std::string checkTextPlaces()
{
    std::string f;
    const uint16_t* places = CommonTags::textPlaces();
    for (int t = 0; t < CommonTags::TEXT_PLACE_TAGS; ++t) {
        unsigned expected;
        if (t == 0 || ZVFixNonASCIITag::type(t) != ZVFixNonASCIITag::Ordinary)
            expected = 0;
        else if (t == 10)
            expected = CommonTags::SKIPPED_PLACE;
        else if (CommonTags::slotOf(t) != 0)
            expected = CommonTags::slotOf(t);
        else
            expected = CommonTags::MAX_COMMON_TAGS + 1 + unsigned(t) % CommonTags::UNSLOTTED_PLACES;
        if (places[t] != expected)
            f += "tag " + std::to_string(t) + " at place " + std::to_string(places[t]) + ", not " +
                 std::to_string(expected) + "\n";
    }
    return f;
}

}

TEST(CommonTagRegistry, DefaultRegistrationAtLoad)
{
    EXPECT_TRUE(CommonTags::defInit);
    EXPECT_FALSE(CommonTags::isCommonTagsRegistered());
    EXPECT_EQ(checkDefaultTable(), "");
    EXPECT_EQ(checkTextPlaces(), "");
    EXPECT_EQ(CommonTags::slotOf(10916), 24u);
    EXPECT_EQ(CommonTags::slotOf(34), 25u);
    EXPECT_EQ(CommonTags::slotOf(58), 0u);
    EXPECT_EQ(CommonTags::slotOf(100000), 0u);
    EXPECT_EQ(CommonTags::slotOf(-5), 0u);

    // Again: the same list, and still unmarked.
    EXPECT_TRUE(CommonTags::registerDefaultCommonTags());
    EXPECT_EQ(checkDefaultTable(), "");
    EXPECT_FALSE(CommonTags::isCommonTagsRegistered());

    // Additions extend only an application's list.
    EXPECT_FALSE(CommonTags::addCommonTag(58));
    EXPECT_EQ(CommonTags::slotOf(58), 0u);
}

TEST(CommonTagRegistry, ApplicationRegistrationReplacesTheDefault)
{
    inChild([] {
        std::string f;
        const int list[] = {34, 52, 35, 9, 8, 44, 58};
        REQUIRE(CommonTags::registerApplicationCommonTags(list, 7));
        REQUIRE(CommonTags::isCommonTagsRegistered());
        for (int i = 0; i < 7; ++i) REQUIRE(CommonTags::slotOf(list[i]) == unsigned(i + 1));
        REQUIRE(CommonTags::numOfCommonTags() == 7); // no forced slots: the list holds them
        REQUIRE(CommonTags::slotOf(38) == 0);        // the default list is gone
        f += checkTextPlaces();

        std::vector<unsigned char> before(CommonTags::commonTagIndices(), CommonTags::commonTagIndices() + 100000);
        REQUIRE(!CommonTags::registerDefaultCommonTags());
        const int other[] = {100, 200};
        REQUIRE(!CommonTags::registerApplicationCommonTags(other, 2));
        REQUIRE(CommonTags::addCommonTag(44)); // already common: nothing changes
        REQUIRE(std::memcmp(before.data(), CommonTags::commonTagIndices(), before.size()) == 0);
        REQUIRE(CommonTags::numOfCommonTags() == 7);

        TagValueGroup sized; // 7 slots
        REQUIRE(CommonTags::addCommonTag(7000));
        REQUIRE(CommonTags::slotOf(7000) == 8);
        REQUIRE(CommonTags::numOfCommonTags() == 8);
        REQUIRE(CommonTags::indexInCommonTags() == 8);
        f += checkTextPlaces();
        // A group sized before the addition keeps the tag in its pair set.
        REQUIRE(sized.setPair(7000, 5));
        REQUIRE(sized.getPairSet().size() == 1);
        int v = 0;
        REQUIRE(sized.getPair(7000, v) && v == 5);
        TagValueGroup grown;
        REQUIRE(grown.getNumCommonPairs() == 8);
        REQUIRE(grown.setPair(7000, 6));
        REQUIRE(grown.getPairSet().size() == 0);
        return f;
    });
}

TEST(CommonTagRegistry, HeaderTagsAreForcedInOrder)
{
    inChild([] {
        std::string f;
        const int list[] = {100, 200};
        REQUIRE(CommonTags::registerApplicationCommonTags(list, 2));
        const int expected[][2] = {{100, 1}, {200, 2}, {8, 3}, {9, 4}, {35, 5}, {52, 6}, {34, 7}};
        for (const auto& e : expected) REQUIRE(CommonTags::slotOf(e[0]) == unsigned(e[1]));
        REQUIRE(CommonTags::numOfCommonTags() == 7);
        return f;
    });
}

TEST(CommonTagRegistry, TextPlacesFollowEveryRegistration)
{
    inChild([] {
        std::string f;
        // A length tag, a data tag and the CheckSum tag with slots keep the
        // places of their kind; a tag past the places has a slot all the same.
        const int list[] = {95, 96, 10, 58, 20000};
        REQUIRE(CommonTags::registerApplicationCommonTags(list, 5));
        f += checkTextPlaces();
        REQUIRE(CommonTags::textPlaces()[58] == 4);
        REQUIRE(CommonTags::textPlaces()[49] == CommonTags::MAX_COMMON_TAGS + 1 + 49 % CommonTags::UNSLOTTED_PLACES);
        REQUIRE(CommonTags::slotOf(20000) == 5);
        REQUIRE(CommonTags::addCommonTag(49));
        REQUIRE(CommonTags::addCommonTag(16383));
        REQUIRE(CommonTags::addCommonTag(355));
        f += checkTextPlaces();
        REQUIRE(CommonTags::textPlaces()[49] == CommonTags::slotOf(49));
        return f;
    });
}

// The text parse keeps what it learnt of the tags it met; a slot given
// after that must still be where the next parse keeps the tag.
TEST(CommonTagRegistry, TextParseFollowsSlotsGivenLater)
{
    inChild([] {
        std::string f;
        const int list[] = {58};
        REQUIRE(CommonTags::registerApplicationCommonTags(list, 1));
        const std::string text = "35=D\x01" "7000=abc\x01" "20000=de\x01" "58=x\x01";
        auto check = [&](unsigned slots) {
            TagValueGroup g;
            REQUIRE(g.getNumCommonPairs() == slots);
            REQUIRE(g.setAsciiBuffer(text.data(), text.size(), '=', '\x01', false));
            TagValueBuffer v{};
            REQUIRE(g.getPair(7000, v) && std::string(v._start, v._size) == "abc");
            REQUIRE(g.getPair(20000, v) && std::string(v._start, v._size) == "de");
            REQUIRE(g.getPair(58, v) && std::string(v._start, v._size) == "x");
            return g.getPairSet().size();
        };
        REQUIRE(check(6) == 2);
        REQUIRE(CommonTags::addCommonTag(7000));
        REQUIRE(CommonTags::addCommonTag(20000));
        REQUIRE(check(8) == 0);
        return f;
    });
}

// A group made before a tag got its slot keeps the tag as one without a
// slot: a lazy group drops it, a full one reads it from a parsed text,
// typed or as text, before and after the pairs are built.
TEST(CommonTagRegistry, GroupsOlderThanASlotReadItsTagAsOneWithout)
{
    inChild([] {
        std::string f;
        const int list[] = {58};
        REQUIRE(CommonTags::registerApplicationCommonTags(list, 1));
        TagValueGroup full;
        TagValueGroup lazy(true, TagValueGroup::DEFAULT_RESERVED_BUFF_LEN, TagValueGroup::DEFAULT_NON_COMMON_TAGS_NUM);
        REQUIRE(CommonTags::addCommonTag(7000));
        REQUIRE(CommonTags::addCommonTag(7001));
        const std::string text = "35=D\x01" "7000=123\x01" "7001=ab\x01" "58=45\x01";
        for (TagValueGroup* g : {&full, &lazy}) {
            const bool kept = g == &full;
            for (int round = 0; round < 2; ++round) {
                REQUIRE(g->setAsciiBufferLite(text.data(), text.size(), '=', '\x01'));
                for (bool built : {false, true}) {
                    if (built) REQUIRE(g->getBuffSize() > TagValueGroup::MAGIC_NUM_AND_VERSION_SIZE);
                    int v = 0;
                    TagValueBuffer t{};
                    REQUIRE(g->getPair(7000, v) == kept && v == (kept ? 123 : 0));
                    REQUIRE(g->getPair(7001, t) == kept && std::string(t._start, t._size) == (kept ? "ab" : ""));
                    REQUIRE(g->getPair(58, v) && v == 45);
                    REQUIRE(!g->getPair(7002, v) && !g->getPair(7002, t));
                }
            }
        }
        return f;
    });
}

TEST(CommonTagRegistry, ListsThatCannotBeIndexedAreRefused)
{
    inChild([] {
        std::string f;
        const int tooHigh[] = {100, 100000};
        REQUIRE(!CommonTags::registerApplicationCommonTags(tooHigh, 2));
        const int zero[] = {0};
        REQUIRE(!CommonTags::registerApplicationCommonTags(zero, 1));
        std::vector<int> tooMany;
        for (int t = 1000; t < 1251; ++t) tooMany.push_back(t); // 251 + 5 header tags
        REQUIRE(!CommonTags::registerApplicationCommonTags(tooMany.data(), tooMany.size()));
        f += checkDefaultTable();
        REQUIRE(!CommonTags::isCommonTagsRegistered());

        tooMany.pop_back(); // 250 + 5 = 255 slots: the most there are
        REQUIRE(CommonTags::registerApplicationCommonTags(tooMany.data(), tooMany.size()));
        REQUIRE(CommonTags::numOfCommonTags() == 255);
        REQUIRE(CommonTags::slotOf(34) == 255);
        f += checkTextPlaces();
        REQUIRE(!CommonTags::addCommonTag(5000));
        REQUIRE(!CommonTags::addCommonTag(100000));
        REQUIRE(CommonTags::slotOf(5000) == 0);
        return f;
    });
}
