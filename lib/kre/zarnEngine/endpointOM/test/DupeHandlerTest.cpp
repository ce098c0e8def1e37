#include <kre/zarnEngine/endpointOM/DupeHandler.h>

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using Types = kre::pool::OM::DupeHandlerTypes;

QVUuid uuidOf(unsigned char first, unsigned char last)
{
    unsigned char raw[16] = {};
    for (int i = 0; i < 16; ++i) raw[i] = static_cast<unsigned char>(i * 17);
    raw[0] = first;
    raw[15] = last;
    return QVUuid(raw);
}

uint64_t combine(uint64_t seed, uint64_t v)
{
    return seed ^ (v + 0x9e3779b9ULL + (seed << 6) + (seed >> 2));
}

uint64_t expectedHash(const QVUuid& u, uint32_t version)
{
    uint64_t uuidHash = 0;
    for (unsigned char b : u.data) uuidHash = combine(uuidHash, b);
    return combine(combine(0, uuidHash), version);
}

TEST(DupeHandlerTest, PairHashCombinesUuidHashThenVersion)
{
    const struct {
        QVUuid uuid;
        uint32_t version;
    } cases[] = {
        {QVUuid(), 0},
        {uuidOf(1, 2), 1},
        {uuidOf(0xff, 0xfe), 0xffffffffu},
    };
    for (const auto& c : cases) {
        const Types::UuidVidPair p(c.uuid, c.version);
        EXPECT_EQ(Types::QVHashPair()(p), expectedHash(c.uuid, c.version)) << c.version;
    }
    const Types::UuidVidPair p(uuidOf(1, 2), 7);
    EXPECT_NE(Types::QVHashPair()(p), Types::QVHashPair()({uuidOf(1, 2), 8}));
    EXPECT_NE(Types::QVHashPair()(p), Types::QVHashPair()({uuidOf(2, 1), 7}));
}

TEST(DupeHandlerTest, ContainerMatchesUuidAndVersion)
{
    Types::UuidVidContainer seen;
    EXPECT_TRUE(seen.insert({uuidOf(1, 2), 3}).second);
    EXPECT_FALSE(seen.insert({uuidOf(1, 2), 3}).second);
    EXPECT_TRUE(seen.insert({uuidOf(1, 2), 4}).second);
    EXPECT_TRUE(seen.insert({uuidOf(1, 3), 3}).second);
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen.count({uuidOf(1, 2), 4}), 1u);
    EXPECT_EQ(seen.count({uuidOf(1, 2), 5}), 0u);
    EXPECT_EQ(seen.erase({uuidOf(1, 2), 3}), 1u);
    EXPECT_EQ(seen.count({uuidOf(1, 2), 3}), 0u);
}

} // namespace

#include <kre/zarnEngine/endpointOM/test/OMTestSupport.h>

#include <app/base/ProcAlert.h>
#include <dmc/Resource.h>
#include <toolkit/QVLog.h>

namespace {

using namespace kre::pool::OM;
using namespace kre::pool::OM::test;

// Every drop the screen reports, in order.
struct RecordingPolicy {
    struct Drop {
        std::string reason, text;
    };
    static std::vector<Drop>& drops()
    {
        static std::vector<Drop> d;
        return d;
    }
    static void handle(const std::string& reason, const std::string& text, const kre::fix::bin::TagValueGroup&)
    {
        drops().push_back({reason, text});
    }
};

using Store = OM::OrderStore;
using Screen = DupeHandler<Store, RecordingPolicy>;

struct DupeScreen : ::testing::Test {
    void SetUp() override { RecordingPolicy::drops().clear(); }
    Store store;
    Screen screen{store};
    Store::iterator it;
};

QVUuid uuidIn(const kre::fix::bin::MessagePtr& m)
{
    QVUuid u;
    TagAccess(*m).getPair<10914>(u);
    return u;
}

TEST_F(DupeScreen, DropsTable)
{
    auto live = request();
    ASSERT_TRUE(screen.processNewOrder(TagAccess(*live), it));
    const std::string liveUuid = field(*live, 10914);

    struct Case {
        const char* what;
        char msgType;
        std::vector<Field> changes;
        bool passes;
        const char* reason;
        const char* text;
    };
    const Case cases[] = {
        {"new without 10914", 'D', {{10914, nullptr}}, false, "InvalidMessage", "Missing mandatory tag OrderUUId(10914)"},
        {"new with 10914 not a UUID", 'D', {{10914, "nope"}}, false, "InvalidMessage", "Missing mandatory tag OrderUUId(10914)"},
        {"new without 10916", 'D', {{10916, nullptr}}, false, "InvalidMessage", "Missing mandatory tag OrderVId(10916)"},
        {"new with 10916 not a number", 'D', {{10916, "x"}}, false, "InvalidMessage", "Missing mandatory tag OrderVId(10916)"},
        {"new without both: one drop", 'D', {{10914, nullptr}, {10916, nullptr}}, false, "InvalidMessage", "Missing mandatory tag OrderUUId(10914)"},
        {"new repeating a live UUID", 'D', {{10914, liveUuid.c_str()}}, false, "DUPE", "Duplicate new request"},
        {"new repeating a live UUID, higher version", 'D', {{10914, liveUuid.c_str()}, {10916, "9"}}, false, "DUPE", "Duplicate new request"},
        {"replace at the stored version", 'G', {{10914, liveUuid.c_str()}}, false, "DUPE", "Duplicate replace request"},
        {"replace without 10916", 'G', {{10914, liveUuid.c_str()}, {10916, nullptr}}, false, "InvalidMessage", "Missing mandatory tag OrderVId(10916)"},
        {"cancel without 10914", 'F', {{10914, nullptr}}, false, "InvalidMessage", "Missing mandatory tag OrderUUId(10914)"},
        {"cancel without 10916 passes", 'F', {{10914, liveUuid.c_str()}, {10916, nullptr}}, true, "", ""},
        {"new with a fresh UUID passes", 'D', {}, true, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingPolicy::drops().clear();
        auto m = request(c.changes);
        const TagAccess t(*m);
        const bool passed = c.msgType == 'D' ? screen.processNewOrder(t, it)
                          : c.msgType == 'F' ? screen.processCancel(t, it)
                                             : screen.processReplace(t, it);
        EXPECT_EQ(passed, c.passes);
        if (c.passes) {
            EXPECT_TRUE(RecordingPolicy::drops().empty());
            continue;
        }
        ASSERT_EQ(RecordingPolicy::drops().size(), 1u);
        EXPECT_EQ(RecordingPolicy::drops()[0].reason, c.reason);
        EXPECT_EQ(RecordingPolicy::drops()[0].text, c.text);
    }
}

TEST_F(DupeScreen, VersionsOnlyRise)
{
    auto m = request({{10916, "5"}});
    const std::string u = field(*m, 10914);
    ASSERT_TRUE(screen.processNewOrder(TagAccess(*m), it));
    EXPECT_EQ(it->second.first, 5u);
    EXPECT_EQ(it->second.second, nullptr);

    ASSERT_TRUE(screen.processCancel(TagAccess(*request({{10914, u.c_str()}, {10916, "7"}})), it));
    EXPECT_EQ(it->second.first, 7u);
    ASSERT_TRUE(screen.processCancel(TagAccess(*request({{10914, u.c_str()}, {10916, "6"}})), it));
    EXPECT_EQ(it->second.first, 7u) << "a lower cancel version leaves the stored one";
    EXPECT_FALSE(screen.processReplace(TagAccess(*request({{10914, u.c_str()}, {10916, "7"}})), it));
    EXPECT_TRUE(screen.processReplace(TagAccess(*request({{10914, u.c_str()}, {10916, "8"}})), it));
    EXPECT_EQ(it->second.first, 8u);
    EXPECT_FALSE(screen.processReplace(TagAccess(*request({{10914, u.c_str()}, {10916, "8"}})), it))
        << "the same replace twice is accepted once";

    // Unknown UUIDs: cancel (version 0 without 10916) and replace leave an entry; a later new is a duplicate.
    auto c = request({{10916, nullptr}});
    ASSERT_TRUE(screen.processCancel(TagAccess(*c), it));
    EXPECT_EQ(it->second.first, 0u);
    auto r = request({{10916, "3"}});
    ASSERT_TRUE(screen.processReplace(TagAccess(*r), it));
    EXPECT_EQ(it->second.first, 3u);
    EXPECT_FALSE(screen.processNewOrder(TagAccess(*request({{10914, field(*c, 10914).c_str()}})), it));
    EXPECT_FALSE(screen.processNewOrder(TagAccess(*request({{10914, field(*r, 10914).c_str()}})), it));
    EXPECT_EQ(store.size(), 3u);
}

TEST_F(DupeScreen, RedeliveriesAfterRecoveryAreLoggedNotDropped)
{
    screen.initialize(7);
    auto n = request();
    auto g = request({{10916, "4"}});
    auto f = request();
    // Recovery re-runs the pending new request, then notes it.
    ASSERT_TRUE(screen.processNewOrder(TagAccess(*n), it));
    screen.recoveredPendingNew(uuidIn(n));
    screen.recoveredPendingReplace(uuidIn(g), 4);
    screen.recoveredPendingCancel(uuidIn(f));
    QVScopedLogCapture log(QVLog::Info);
    screen.recoveryComplete();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.texts()[0],
              " HandlerID=7 expecting [1] new, [1] replace and [1] dupe cancel requests. Expecting these dupes due to "
              "re-delivery of these messages from 29R store while they are already recovered and processed from quelm.");
    log.clear();

    // A replace of the same UUID with another version is not the re-delivery.
    EXPECT_TRUE(screen.processReplace(TagAccess(*request({{10914, field(*g, 10914).c_str()}, {10916, "5"}})), it));
    EXPECT_EQ(screen.pendingReplaceCount(), 1u);
    EXPECT_EQ(log.size(), 0u);

    EXPECT_FALSE(screen.processNewOrder(TagAccess(*n), it));
    EXPECT_FALSE(screen.processReplace(TagAccess(*g), it));
    EXPECT_FALSE(screen.processCancel(TagAccess(*f), it));
    EXPECT_TRUE(RecordingPolicy::drops().empty());
    const auto texts = log.texts();
    ASSERT_EQ(texts.size(), 6u);
    EXPECT_EQ(texts[0], " HandlerID=7; Recd a 35=D Fix msg from 29R which is already processed during recovery from quelm."
                        " Recd Fix:[" + n->asString() + "]");
    EXPECT_EQ(texts[1], " HandlerID=7; Received all expected dupe new requests.");
    EXPECT_EQ(texts[3], " HandlerID=7; Received all expected dupe replace requests.");
    EXPECT_EQ(texts[5], " HandlerID=7; Received all expected dupe cancel requests.");

    // The second copy of the new request is a plain duplicate now.
    EXPECT_FALSE(screen.processNewOrder(TagAccess(*n), it));
    ASSERT_EQ(RecordingPolicy::drops().size(), 1u);
    EXPECT_EQ(RecordingPolicy::drops()[0].reason, "DUPE");
}

// The engine's policy: one alert keyed by the message, the message to the
// collector, empty values and all.
TEST(MessageDropPolicyTest, AlertThenCollector)
{
    auto& alerts = kre::app::proc::Manager::instance();
    auto& dmc = kre::dmc::Resource::instance();
    struct Case {
        std::vector<Field> changes;
        std::vector<std::string> issues;
        size_t kept;
        const char* key;  // null: the message's OrderUUId
    };
    const Case cases[] = {
        {{}, {"DUPE"}, 1, nullptr},
        {{{10914, nullptr}}, {"DUPE"}, 1, "CL1"},
        {{{7202, ""}}, {"DUPE"}, 1, nullptr},
    };
    for (const Case& c : cases) {
        alerts.reset();
        dmc.clear();
        auto m = request(c.changes);
        MessageDropPolicy::handle("DUPE", "Duplicate new request", *m);
        const auto records = alerts.records();
        ASSERT_EQ(records.size(), c.issues.size());
        for (size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i].issueName, c.issues[i]);
            EXPECT_EQ(records[i].componentName, "zarnEngine");
            EXPECT_EQ(records[i].severity, kre::app::proc::Message::Major);
            EXPECT_EQ(records[i].sensorType, 1);
            EXPECT_EQ(records[i].secondaryKey, c.key ? std::string(c.key) : field(*m, 10914));
        }
        EXPECT_EQ(records[0].description, "Duplicate new request");
        if (records.size() > 1) {
            EXPECT_EQ(records[1].description, "Conversion to ascii fix failed");
        }
        const auto drops = dmc.drops();
        ASSERT_EQ(drops.size(), c.kept);
        if (c.kept) {
            EXPECT_EQ(drops[0].reason, "DUPE");
            std::string v;
            ASSERT_TRUE(drops[0].message->getField(11, v));
            EXPECT_EQ(v, "CL1");
            ASSERT_TRUE(drops[0].message->getField(7202, v)) << "empty values kept";
            EXPECT_EQ(v, field(*m, 7202));
        }
    }
}

}
