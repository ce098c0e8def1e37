#include <oom/Wire.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace kre::oom;

// One closed id and one order, byte for byte.
TEST(Wire, AnAnswerByteForByte)
{
    wire::AnswerWriter w;
    w.add("c", 7, {"e"});
    wire::Order o;
    o.uuid = "u";
    o.requestTopic = "R";
    o.flags = wire::PendingCancelFlag;
    o.status = OrderState::New;
    o.fields[Current] = {{35, "8"}};
    w.add(o);
    const std::vector<std::string> responses = w.finish(ReturnCode::Success);
    using namespace std::string_literals;
    const std::string items = "OOMA\x01\x00\x01"s + "\x00\x00\x00\x00"s + "\x02\x00\x00\x00"s  // items 0, two records
                              + "\x02"s + "\x01\x00\x00\x00" "c"s + "\x07\x00\x00\x00"s + "\x01\x00\x00\x00"s
                              + "\x01\x00\x00\x00" "e"s                                      // the closed id
                              + "\x01"s + "\x01\x00\x00\x00" "u"s + "\x01\x00\x00\x00" "R"s + "\x04\x09"s
                              + "\x01\x00\x00\x00"s + "\x23\x00\x00\x00"s + "\x01\x00\x00\x00" "8"s
                              + "\x00\x00\x00\x00"s + "\x00\x00\x00\x00"s;                   // the order
    const std::string end = "OOMA\x01\x00\x02"s + "\x01\x00\x00\x00"s + "\x00\x00\x00\x00"s + "\x01\x00\x00\x00"s
                            + "\x01\x00\x00\x00"s + "\x01\x00\x00\x00"s;
    EXPECT_EQ(responses, (std::vector<std::string>{items, end}));
}

// An answer past one response's size: each response numbered in turn and
// cut once it holds about ChunkBytes, every record read back as written.
TEST(Wire, ALargeAnswerComesInNumberedResponses)
{
    wire::AnswerWriter w;
    std::vector<wire::Order> written;
    for (int i = 0; i < 3000; ++i) {
        wire::Order o;
        o.uuid = "u" + std::to_string(i);
        o.requestTopic = "REQ/AtoM";
        o.flags = static_cast<std::uint8_t>(i % 32);
        o.status = static_cast<std::uint8_t>(i % 10);
        o.fields[Current] = {{35, "8"}, {58, std::string(200, char('a' + i % 26))}, {38, std::to_string(i)}};
        if (i % 3 == 0) o.fields[Target] = {{35, "G"}, {38, std::to_string(i + 1)}};
        written.push_back(o);
        w.add(o);
        if (i % 100 == 0) w.add("c" + std::to_string(i), static_cast<std::uint32_t>(i), {"x", "y"});
    }
    const std::vector<std::string> responses = w.finish(ReturnCode::Success);
    ASSERT_GE(responses.size(), 4u);
    for (size_t r = 0; r + 1 < responses.size(); ++r) {
        EXPECT_LT(responses[r].size(), wire::ChunkBytes + 400) << r;
        if (r + 2 < responses.size()) {
            EXPECT_GE(responses[r].size(), wire::ChunkBytes) << r;
        }
    }
    wire::AnswerReader reader;
    RecoveryResult result;
    std::vector<wire::Order> read;
    wire::AnswerReader::State state = wire::AnswerReader::More;
    for (const std::string& r : responses) {
        ASSERT_EQ(state, wire::AnswerReader::More);
        state = reader.take(r, result, read);
    }
    ASSERT_EQ(state, wire::AnswerReader::Done);
    EXPECT_TRUE(static_cast<bool>(result.code));
    ASSERT_EQ(read.size(), written.size());
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].uuid, written[i].uuid);
        EXPECT_EQ(read[i].requestTopic, written[i].requestTopic);
        EXPECT_EQ(read[i].flags, written[i].flags);
        EXPECT_EQ(read[i].status, written[i].status);
        for (int k = Current; k <= Cancel; ++k) EXPECT_EQ(read[i].fields[k], written[i].fields[k]) << i;
    }
    EXPECT_EQ(result.evictedOrderIds.size(), 30u);
    EXPECT_EQ(result.evictedOrderIds.at("c2900").first, 2900u);
}

}
