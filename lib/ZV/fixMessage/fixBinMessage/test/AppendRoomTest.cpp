// Where appends go while the main buffer's room changes: after each step
// that changes it (extra buffers taken, merged into the main buffer, a
// received buffer copied in or taken over, compaction, reset), a new pair
// lands in the main buffer exactly when no extra buffer exists and the pair
// fits its capacity, never past it, and the message reads back as the
// values written, directly and through its binary form.
#include "BinTestUtil.h"

#include <ZV/fixMessage/fixBinMessage/TagValueGroup.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

using kre::fix::bin::TagValueBuffer;
using kre::fix::bin::TagValueGroup;

namespace {

enum class Step { Fill, Merge, CopyIn, TakeOver, Compact, Reset };

const char* name(Step s)
{
    const char* names[] = {"fill", "merge", "copy in", "take over", "compact", "reset"};
    return names[int(s)];
}

struct Tracked {
    TagValueGroup g{false, 160, 47};
    std::map<int, std::string> values;
    int next = 5000;

    void append(const std::string& v)
    {
        const int tag = next++;
        const size_t pair = 3 + 2 + v.size(); // indicator, capacity, 2-byte tag, prefix, text
        const size_t before = g.getBuffSize();
        const bool room = g.getExtraBuffers().empty() && before + pair <= g.getBuffCapacity();
        ASSERT_TRUE(g.setPair(tag, v));
        values[tag] = v;
        EXPECT_EQ(g.getBuffSize(), room ? before + pair : before) << tag;
        EXPECT_EQ(g.getTagsBuffLen(), bfixtest::message(g).size()) << tag;
    }

    void apply(Step s)
    {
        switch (s) {
        case Step::Fill:
            while (g.getExtraBuffers().empty()) append(std::string(30, 'f'));
            append("after");
            break;
        case Step::Merge: {
            TagValueBuffer view{};
            g.asBinBuffer(view);
            break;
        }
        case Step::CopyIn: ASSERT_TRUE(g.setBinBuffer(g.asBinBuffer(), true, true)); break;
        case Step::TakeOver: {
            const std::string bin = g.asBinBuffer();
            char* owned = new char[bin.size() + TagValueGroup::SPARE_BYTES];
            std::memcpy(owned, bin.data(), bin.size());
            ASSERT_TRUE(g.setBinBuffer(owned, bin.size() - 8, false, false));
            break;
        }
        case Step::Compact:
            if (!values.empty()) {
                ASSERT_TRUE(g.eraseTag(values.begin()->first));
                values.erase(values.begin());
            }
            g.compact();
            break;
        case Step::Reset:
            g.reset();
            values.clear();
            break;
        }
    }

    void check(const std::string& where)
    {
        TagValueGroup copy;
        ASSERT_TRUE(copy.setBinBuffer(g.asBinBuffer(), true, true)) << where;
        for (const auto& [tag, v] : values) {
            std::string got, again;
            EXPECT_TRUE(g.getPair(tag, got)) << where << " " << tag;
            EXPECT_EQ(got, v) << where << " " << tag;
            EXPECT_TRUE(copy.getPair(tag, again)) << where << " " << tag;
            EXPECT_EQ(again, v) << where << " " << tag;
        }
    }
};

TEST(AppendRoomTest, AppendsFollowTheMainBuffersRoomThroughEveryChange)
{
    const std::vector<std::vector<Step>> sequences = {
        {Step::Fill, Step::Merge},
        {Step::Fill, Step::Reset, Step::Fill},
        {Step::Fill, Step::CopyIn},
        {Step::CopyIn, Step::Fill, Step::Merge, Step::Fill},
        {Step::TakeOver},
        {Step::Fill, Step::TakeOver, Step::Merge},
        {Step::Fill, Step::Compact, Step::Merge, Step::Compact},
        {Step::TakeOver, Step::Reset, Step::CopyIn},
    };
    for (const auto& sequence : sequences) {
        Tracked t;
        t.append("first");
        t.append("second");
        std::string where;
        for (Step s : sequence) {
            where += std::string(name(s)) + ", ";
            t.apply(s);
            for (int i = 0; i < 3; ++i) t.append("v" + std::to_string(i));
            t.check(where);
        }
    }
}

}
