// Copying, renaming and erasing tags between groups.
#include "BinTestUtil.h"

#include <ZV/fixMessage/fixBinMessage/TagTransfer.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

using kre::fix::bin::ContentTransfer;
using kre::fix::bin::TagValueGroup;
using kre::fix::bin::TagValuePair;
using TagSet = TagValueGroup::TagSet;
using namespace bfixtest;

// 11 and 44 are common tags; 41, 58, 1000 and 1001 are not.

namespace {

std::string text(const TagValueGroup& g, int tag)
{
    std::string s;
    return g.getPair(tag, s) ? s : "<none>";
}

std::set<int> tagsOf(const TagValueGroup& g)
{
    std::set<int> t;
    g.getTags(t);
    return t;
}

// A request as the order path receives it: read from the wire, lazily.
struct Request {
    Request()
    {
        TagValueGroup src;
        src.setPair(11, "CLORD-1");
        src.setPair(44, 10.5);
        src.setPair(58, "free text");
        src.setPair(1000, 42);
        src.setPair(1001, 'Y');
        g.setBinBuffer(src.asBinBuffer(), true, true);
    }
    TagValueGroup g{true, TagValueGroup::DEFAULT_RESERVED_BUFF_LEN, TagValueGroup::DEFAULT_NON_COMMON_TAGS_NUM};
};

}

TEST(TagTransfer, SingleTags)
{
    TagValueGroup src, dest;
    src.setPair(11, "CLORD-1");
    src.setPair(44, 10.5);
    src.setPair(1000, 42);

    // A missing source changes nothing and creates nothing.
    dest.setPair(58, "kept");
    EXPECT_FALSE(src.copyTag(dest, 58, true));
    EXPECT_EQ(text(dest, 58), "kept");
    EXPECT_FALSE(src.copyTag(dest, 1001, true));
    EXPECT_EQ(dest.getTVPairPointer(1001), nullptr);

    // A present value is protected unless overwriting; in place when it fits.
    dest.setPair(44, 1.0);
    EXPECT_FALSE(src.copyTag(dest, 44, false));
    const size_t length = dest.getTagsBuffLen();
    EXPECT_TRUE(src.copyTag(dest, 44, true));
    EXPECT_EQ(dest.getTagsBuffLen(), length);
    double px = 0;
    EXPECT_TRUE(dest.getPair(44, px));
    EXPECT_EQ(px, 10.5);

    // Renaming carries the source's type.
    EXPECT_TRUE(src.transferTag(dest, 11, 41, false));
    EXPECT_EQ(text(dest, 41), "CLORD-1");
    EXPECT_EQ(dest.getTVPairPointer(41)->type(), TagValuePair::String);
    EXPECT_TRUE(ContentTransfer::transferTag(src, dest, 1000, 1001, false));
    int n = 0;
    EXPECT_TRUE(dest.getPair(1001, n));
    EXPECT_EQ(n, 42);

    // An Int32 into a Double's room is written in place with the new type; a
    // Double into an Int32's room is appended.
    TagValueGroup ints;
    ints.setPair(1000, 7);
    ints.setPair(44, 3.5);
    EXPECT_TRUE(ints.transferTag(dest, 1000, 44, true));
    EXPECT_EQ(dest.getTVPairPointer(44)->type(), TagValuePair::Int32);
    EXPECT_EQ(dest.getTVPairPointer(44)->_header._capacity, 8);
    const size_t before = dest.getTagsBuffLen();
    EXPECT_TRUE(ints.transferTag(dest, 44, 1001, true));
    EXPECT_EQ(dest.getTagsBuffLen(), before + 4 + 8); // a 2-byte tag in the header
    EXPECT_TRUE(dest.getPair(1001, px));
    EXPECT_EQ(px, 3.5);

    // Within one group.
    EXPECT_TRUE(src.transferTag(src, 11, 58, false));
    EXPECT_EQ(text(src, 58), "CLORD-1");
}

TEST(TagTransfer, TextsKeepTheDestinationsPrefix)
{
    TagValueGroup src, dest;
    src.setPair(58, "0123456789");
    dest.setPair(58, "abc");
    const size_t length = dest.getTagsBuffLen();
    EXPECT_TRUE(src.copyTag(dest, 58, true));
    EXPECT_EQ(text(dest, 58), "0123456789");
    EXPECT_EQ(dest.getTagsBuffLen(), length + 3 + 11); // appended; the old pair is erased
    EXPECT_EQ(tagsOf(dest), std::set<int>({58}));

    // Back onto a 300-character text: in place, with its 2-byte prefix.
    src.setPair(58, std::string(300, 'x'));
    EXPECT_TRUE(dest.copyTag(src, 58, true));
    EXPECT_EQ(text(src, 58), "0123456789");
    const TagValuePair* p = src.getTVPairPointer(58);
    EXPECT_EQ(p->_header._capacity, 302);
    EXPECT_EQ(p->_header._valuep[0], 10);
    EXPECT_EQ(p->_header._valuep[1], 0);
    TagValueGroup back;
    ASSERT_TRUE(back.setBinBuffer(src.asBinBuffer(), true, true));
    EXPECT_EQ(text(back, 58), "0123456789");
}

TEST(TagTransfer, TagSets)
{
    struct Case {
        const char* name;
        void (*copy)(const TagValueGroup&, TagValueGroup&);
        std::set<int> tags;
    };
    const Case cases[] = {
        {"all", [](const TagValueGroup& s, TagValueGroup& d) { ContentTransfer::copyTags(s, d, false); },
         {11, 44, 58, 1000, 1001}},
        {"in set", [](const TagValueGroup& s, TagValueGroup& d) { ContentTransfer::copyTagsInSet(s, d, TagSet{44, 1000, 7}, false); },
         {44, 1000}},
        {"not in set", [](const TagValueGroup& s, TagValueGroup& d) { ContentTransfer::copyTagsNotInSet(s, d, TagSet{44, 1000}, false); },
         {11, 58, 1001}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Request request; // its non-common tags are not parsed yet
        TagValueGroup report;
        c.copy(request.g, report);
        EXPECT_EQ(tagsOf(report), c.tags);
        TagValueGroup wire;
        ASSERT_TRUE(wire.setBinBuffer(report.asBinBuffer(), true, true));
        EXPECT_EQ(tagsOf(wire), c.tags);
        if (c.tags.count(58)) {
            EXPECT_EQ(text(wire, 58), "free text");
        }
        if (c.tags.count(1000)) {
            int n = 0;
            EXPECT_TRUE(wire.getPair(1000, n));
            EXPECT_EQ(n, 42);
        }
    }

    // Without overwrite the report's own values stay.
    Request request;
    TagValueGroup report;
    report.setPair(58, "report text");
    request.g.copyTags(report, false);
    EXPECT_EQ(text(report, 58), "report text");
    request.g.copyTags(report, true);
    EXPECT_EQ(text(report, 58), "free text");
}

TEST(TagTransfer, Erasing)
{
    {
        Request request;
        request.g.eraseTagsNotInSet(TagSet{11, 58});
        EXPECT_EQ(tagsOf(request.g), std::set<int>({11, 58}));
        TagValueGroup wire;
        ASSERT_TRUE(wire.setBinBuffer(request.g.asBinBuffer(), true, true));
        EXPECT_EQ(tagsOf(wire), std::set<int>({11, 58}));
    }
    {
        Request request;
        ContentTransfer::eraseTagsNotInSet(request.g, TagSet{});
        EXPECT_TRUE(tagsOf(request.g).empty());
    }
    {
        Request request;
        ContentTransfer::eraseTagsInSet(request.g, TagSet{44, 1001, 7});
        request.g.parseNonCommonTags();
        EXPECT_EQ(tagsOf(request.g), std::set<int>({11, 58, 1000}));
    }
}
