// The NATS transport's subjects and bytes: topics of any text make valid
// subjects and come back whole; a pattern's subscription never misses a
// topic the pattern matches; headers and identities read back as written.
#include "../Wire.h"

#include <ZV/utility/core/Regex.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace lbm::nats;

namespace {

bool validSubject(const std::string& s)
{
    if (s.empty() || s.front() == '.' || s.back() == '.' || s.find("..") != std::string::npos) return false;
    for (unsigned char c : s)
        if (c <= ' ' || c == '*' || c == '>' || c >= 0x7F) return false;
    return true;
}

TEST(NatsWire, TopicsOfAnyTextBecomeValidSubjectsAndComeBack)
{
    const std::string topics[] = {"ZV.ORDERS.AAPL", "a..b", ".lead", "trail.", ".", "with space*and>wild",
                                  "per%cent~tilde", "\xC3\xBCml\xC3\xA4ut", std::string("nul\0byte", 8), "x"};
    for (const auto& topic : topics) {
        const std::string subject = topicSubject("dom.prod", topic);
        EXPECT_TRUE(validSubject(subject)) << subject;
        EXPECT_EQ(std::string::npos, subject.find('%')) << subject;
        std::string back;
        ASSERT_TRUE(subjectTopic("dom.prod", subject.c_str(), back)) << subject;
        EXPECT_EQ(topic, back);
    }
    std::string t;
    EXPECT_FALSE(subjectTopic("dom.prod", "dom.production.x", t));
    EXPECT_FALSE(subjectTopic("dom.prod", "dom.prod", t)); // the control subject is no topic
    EXPECT_FALSE(subjectTopic("dom.prod", "dom.prod.a~4", t));
    EXPECT_EQ("ZV.ORDERS", (subjectTopic("p", "p.ZV.ORDERS", t), t));
}

// Every topic the expression finds must be under the pattern's subscription.
TEST(NatsWire, PatternSubscriptionCoversEveryTopicItMatches)
{
    const struct {
        const char* pattern;
        const char* filter;
        std::vector<std::string> matching;
    } cases[] = {
        {"^ZV\\.ORD", "p.ZV.>", {"ZV.ORD", "ZV.ORDERS.X"}},
        {"^ZV\\.ORD\\.", "p.ZV.ORD.>", {"ZV.ORD.A", "ZV.ORD."}},
        {"^a\\.b+\\.c", "p.a.>", {"a.bbb.c", "a.b.cd"}},
        {"^ab*\\.c", "p.>", {"a.c", "abb.c"}},
        {"^a\\.b?\\.c", "p.a.>", {"a..c", "a.b.c"}},
        {"^a.b\\.c", "p.>", {"axb.c", "a.b.c"}},
        {"^x|^y\\.z", "p.>", {"x", "y.z"}},
        {"^a\\d\\.b", "p.>", {"a1.b"}},
        {"ZV\\.ORD", "p.>", {"X.ZV.ORD"}},
        {"^(?i)zv\\.a", "p.>", {"ZV.A"}},
        {"^zv\\.[ab]$", "p.zv.>", {"zv.a", "zv.b"}},
    };
    for (const auto& c : cases) {
        const std::string filter = patternFilter("p", c.pattern);
        EXPECT_EQ(c.filter, filter) << c.pattern;
        kre::utility::Regex re(std::string("(?s:.*?)(?:") + c.pattern + ")(?s:.*)");
        for (const auto& topic : c.matching) {
            ASSERT_TRUE(re.match(topic)) << c.pattern << " " << topic;
            EXPECT_TRUE(filterMatches(filter, topicSubject("p", topic))) << c.pattern << " " << topic;
        }
    }
}

TEST(NatsWire, FilterMatchesAsTheServerDoes)
{
    EXPECT_TRUE(filterMatches("p.>", "p.a"));
    EXPECT_TRUE(filterMatches("p.>", "p.a.b"));
    EXPECT_FALSE(filterMatches("p.>", "p"));
    EXPECT_TRUE(filterMatches("p.*.c", "p.b.c"));
    EXPECT_FALSE(filterMatches("p.*.c", "p.b.c.d"));
    EXPECT_TRUE(filterMatches("p.a", "p.a"));
    EXPECT_FALSE(filterMatches("p.a", "p.ab"));
    EXPECT_FALSE(filterMatches("p.a.b", "p.a"));
}

TEST(NatsWire, HeaderAndIdentityReadBackAsWritten)
{
    const Header h{DataMsg, 0xFFFFFFFEu, 0x0123456789ABCDEFull, 77, 1};
    char bytes[HeaderSize + 3] = {};
    putHeader(bytes, h);
    Header back;
    ASSERT_TRUE(getHeader(bytes, sizeof bytes, back));
    EXPECT_EQ(h.kind, back.kind);
    EXPECT_EQ(h.seq, back.seq);
    EXPECT_EQ(h.session, back.session);
    EXPECT_EQ(h.index, back.index);
    EXPECT_EQ(h.value, back.value);
    EXPECT_FALSE(getHeader(bytes, HeaderSize - 1, back));
    bytes[1] = 9; // another version
    EXPECT_FALSE(getHeader(bytes, sizeof bytes, back));
    EXPECT_FALSE(getHeader("hello, this is no header at all", 31, back));

    lbm::core::Identity id;
    id.source = "TCP:10.0.0.1:42:0000002a[pub]";
    id.topic = "ZV.T";
    id.kind = LBM_TRANSPORT_STAT_LBTRM;
    id.stores = {"s1", "", "s3"};
    id.registrationId = 42;
    const std::string hex = toHex(encodeIdentity(id));
    EXPECT_EQ(std::string::npos, hex.find_first_not_of("0123456789ABCDEF"));
    std::string raw;
    ASSERT_TRUE(fromHex(hex.c_str(), raw));
    lbm::core::Identity got;
    ASSERT_TRUE(decodeIdentity(raw.data(), raw.size(), got));
    EXPECT_EQ(id.source, got.source);
    EXPECT_EQ(id.topic, got.topic);
    EXPECT_EQ(id.kind, got.kind);
    EXPECT_EQ(id.stores, got.stores);
    EXPECT_EQ(id.registrationId, got.registrationId);
    EXPECT_FALSE(decodeIdentity(raw.data(), raw.size() - 1, got));
    EXPECT_FALSE(fromHex("ABC", raw));
    EXPECT_FALSE(fromHex("zz", raw));
}

TEST(NatsWire, BatchEntriesReadBackInOrderAndATruncatedOneIsNone)
{
    std::string batch;
    const std::string big(70000, 'x');
    putBatchEntry(batch, 7, "abc", 3);
    putBatchEntry(batch, 8, "", 0);
    putBatchEntry(batch, 0xFFFFFFFFu, big.data(), big.size());
    const char* p = batch.data();
    const char* end = batch.data() + batch.size();
    std::vector<std::pair<std::uint32_t, std::string>> got;
    std::uint32_t seq;
    const char* data;
    size_t len;
    while (nextBatchEntry(p, end, seq, data, len)) got.emplace_back(seq, std::string(data, len));
    const std::vector<std::pair<std::uint32_t, std::string>> want{{7, "abc"}, {8, ""}, {0xFFFFFFFFu, big}};
    EXPECT_EQ(want, got);
    EXPECT_EQ(end, p);
    for (size_t cut : {size_t(1), size_t(4), size_t(9), big.size() + 8}) {
        p = batch.data();
        const char* shortEnd = batch.data() + batch.size() - cut;
        size_t n = 0;
        while (nextBatchEntry(p, shortEnd, seq, data, len)) ++n;
        EXPECT_EQ(2u, n) << cut;
    }
}

}
