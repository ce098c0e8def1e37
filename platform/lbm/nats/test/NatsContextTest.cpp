// A NATS context that cannot start is refused with the reason, and the
// calling thread's earlier error survives a context that starts. A stored
// message that the store refuses never turns stable. Stored messages sent
// faster than the store answers go gathered, and arrive each once, in order.
// Sends the socket takes only in part still all arrive.
#include "../Wire.h"

#include <lbm/lbm.h>
#include <lbm/test-support/NatsServer.h>

#include <nats/nats.h>

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

int create(lbm_context_t** ctx, const std::vector<std::pair<const char*, std::string>>& options)
{
    lbm_context_attr_t* attr = nullptr;
    EXPECT_EQ(0, lbm_context_attr_create(&attr));
    EXPECT_EQ(0, lbm_context_attr_str_setopt(attr, "bus_transport", "nats"));
    for (const auto& o : options) EXPECT_EQ(0, lbm_context_attr_str_setopt(attr, o.first, o.second.c_str()));
    const int rc = lbm_context_create(ctx, attr);
    lbm_context_attr_delete(attr);
    return rc;
}

TEST(NatsContext, RefusedWithTheReason)
{
    lbm::testing::NatsServer gone;
    ASSERT_TRUE(gone.running()) << gone.log();
    const std::string closedUrl = gone.url();
    gone.stop(); // nobody listens there now
    lbm::testing::NatsServer server;
    ASSERT_TRUE(server.running()) << server.log();

    const struct {
        std::vector<std::pair<const char*, std::string>> options;
        int errnum;
        const char* text;
    } cases[] = {
        {{{"nats_url", closedUrl}}, LBM_EOP, "cannot connect to "},
        {{{"nats_url", server.url()}, {"nats_subject_prefix", "a b"}}, LBM_EINVAL, "invalid nats_subject_prefix"},
        {{{"nats_url", server.url()}, {"nats_subject_prefix", "a.>"}}, LBM_EINVAL, "invalid nats_subject_prefix"},
        {{{"nats_url", server.url()}, {"nats_subject_prefix", "a..b"}}, LBM_EINVAL, "invalid nats_subject_prefix"},
        {{{"nats_url", server.url()}, {"nats_presence_timeout_msec", "50"}}, LBM_EINVAL, "nats_presence_timeout_msec"},
    };
    for (const auto& c : cases) {
        lbm_context_t* ctx = nullptr;
        EXPECT_EQ(-1, create(&ctx, c.options));
        EXPECT_EQ(c.errnum, lbm_errnum());
        EXPECT_NE(std::string::npos, std::string(lbm_errmsg()).find(c.text)) << lbm_errmsg();
    }

    lbm_context_t* ctx = nullptr;
    ASSERT_EQ(0, create(&ctx, {{"nats_url", server.url()}, {"nats_subject_prefix", "zv.prod"}})) << lbm_errmsg();
    EXPECT_EQ(LBM_EINVAL, lbm_errnum()) << "a successful start leaves the last error";
    EXPECT_NE(std::string::npos, std::string(lbm_errmsg()).find("nats_presence_timeout_msec"));
    EXPECT_EQ(0, lbm_context_delete(ctx));
}

// The stable messages of one source, in the order heard.
struct Stable {
    std::mutex mutex;
    std::condition_variable cv;
    bool registered = false;
    std::vector<lbm_uint_t> seqs;
    static int onEvent(lbm_src_t*, int event, void* ed, void* clientd)
    {
        auto* self = static_cast<Stable*>(clientd);
        std::lock_guard<std::mutex> lock(self->mutex);
        if (event == LBM_SRC_EVENT_UME_REGISTRATION_COMPLETE_EX) self->registered = true;
        if (event == LBM_SRC_EVENT_UME_MESSAGE_STABLE_EX)
            self->seqs.push_back(static_cast<lbm_src_event_ume_ack_ex_info_t*>(ed)->sequence_number);
        self->cv.notify_all();
        return 0;
    }
    template <class F>
    bool waitUntil(F done)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(20), [&] { return done(); });
    }
};

lbm_src_t* storedSource(lbm_context_t* ctx, const std::string& topic, const std::string& store, Stable& stable,
                        const char* flightSize = "1000")
{
    lbm_src_topic_attr_t* attr = nullptr;
    EXPECT_EQ(0, lbm_src_topic_attr_create(&attr));
    EXPECT_EQ(0, lbm_src_topic_attr_str_setopt(attr, "ume_store_name", (store + ":0:0").c_str()));
    EXPECT_EQ(0, lbm_src_topic_attr_str_setopt(attr, "ume_flight_size", flightSize));
    lbm_topic_t* t = nullptr;
    EXPECT_EQ(0, lbm_src_topic_alloc(&t, ctx, topic.c_str(), attr));
    lbm_src_topic_attr_delete(attr);
    lbm_src_t* src = nullptr;
    EXPECT_EQ(0, lbm_src_create(&src, ctx, t, Stable::onEvent, &stable, nullptr)) << lbm_errmsg();
    EXPECT_TRUE(stable.waitUntil([&] { return stable.registered; }));
    return src;
}

// The store's stream is there already and takes at most 4 000 bytes, the
// new ones refused: A's big second message gets an error answer. The store
// answers in the order it took the messages, so once B's message, sent
// after it, is stable, A's refusal has been heard.
TEST(NatsContext, AMessageTheStoreRefusesNeverTurnsStable)
{
    lbm::testing::NatsServer server;
    ASSERT_TRUE(server.running()) << server.log();
    const std::string store = "refusing";
    {
        natsConnection* nc = nullptr;
        ASSERT_EQ(NATS_OK, natsConnection_ConnectTo(&nc, server.url().c_str()));
        jsCtx* js = nullptr;
        ASSERT_EQ(NATS_OK, natsConnection_JetStream(&js, nc, nullptr));
        const std::string name = lbm::nats::storeStream(store), subjects = lbm::nats::storeSubjects(store);
        const char* list[] = {subjects.c_str()};
        jsStreamConfig cfg;
        jsStreamConfig_Init(&cfg);
        cfg.Name = name.c_str();
        cfg.Subjects = list;
        cfg.SubjectsLen = 1;
        cfg.MaxBytes = 4000;
        cfg.Discard = js_DiscardNew;
        jsStreamInfo* info = nullptr;
        ASSERT_EQ(NATS_OK, js_AddStream(&info, js, &cfg, nullptr, nullptr));
        jsStreamInfo_Destroy(info);
        jsCtx_Destroy(js);
        natsConnection_Destroy(nc);
    }

    lbm_context_t* ctx = nullptr;
    ASSERT_EQ(0, create(&ctx, {{"nats_url", server.url()}})) << lbm_errmsg();
    Stable a, b;
    lbm_src_t* srcA = storedSource(ctx, "refused.a", store, a);
    lbm_src_t* srcB = storedSource(ctx, "refused.b", store, b);
    ASSERT_TRUE(srcA && srcB);
    const std::string small(10, 's'), big(5000, 'b');
    ASSERT_EQ(0, lbm_src_send(srcA, small.data(), small.size(), LBM_SRC_NONBLOCK)) << lbm_errmsg();
    ASSERT_EQ(0, lbm_src_send(srcA, big.data(), big.size(), LBM_SRC_NONBLOCK)) << lbm_errmsg();
    ASSERT_EQ(0, lbm_src_send(srcB, small.data(), small.size(), LBM_SRC_NONBLOCK)) << lbm_errmsg();
    ASSERT_TRUE(b.waitUntil([&] { return !b.seqs.empty(); }));
    ASSERT_TRUE(a.waitUntil([&] { return !a.seqs.empty(); }));
    {
        std::lock_guard<std::mutex> lock(a.mutex);
        EXPECT_EQ(std::vector<lbm_uint_t>{0}, a.seqs);
    }
    int inflight = -1;
    EXPECT_EQ(0, lbm_src_get_inflight(srcA, LBM_FLIGHT_SIZE_TYPE_UME, &inflight, nullptr, nullptr));
    EXPECT_EQ(1, inflight) << "the refused message stays in flight";

    EXPECT_EQ(0, lbm_src_delete(srcA));
    EXPECT_EQ(0, lbm_src_delete(srcB));
    EXPECT_EQ(0, lbm_context_delete(ctx));
}

// What a receiver heard: each data message's sequence number and bytes, in order.
struct Heard {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::pair<lbm_uint_t, std::string>> messages;
    static int onMessage(lbm_rcv_t*, lbm_msg_t* msg, void* clientd)
    {
        auto* self = static_cast<Heard*>(clientd);
        if (msg->type != LBM_MSG_DATA) return 0;
        std::lock_guard<std::mutex> lock(self->mutex);
        self->messages.emplace_back(msg->sequence_number, std::string(msg->data, msg->len));
        self->cv.notify_all();
        return 0;
    }
    bool waitFor(size_t n)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(60), [&] { return messages.size() >= n; });
    }
    std::vector<std::string> texts()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> t;
        for (const auto& m : messages) t.push_back(m.second);
        return t;
    }
};

std::uint64_t streamMessages(const std::string& url, const std::string& store)
{
    natsConnection* nc = nullptr;
    if (natsConnection_ConnectTo(&nc, url.c_str()) != NATS_OK) return 0;
    jsCtx* js = nullptr;
    natsConnection_JetStream(&js, nc, nullptr);
    jsStreamInfo* info = nullptr;
    std::uint64_t n = 0;
    if (js_GetStreamInfo(&info, js, lbm::nats::storeStream(store).c_str(), nullptr, nullptr) == NATS_OK)
        n = info->State.Msgs;
    jsStreamInfo_Destroy(info);
    jsCtx_Destroy(js);
    natsConnection_Destroy(nc);
    return n;
}

// Sent at once, far more than the store answers meanwhile: the store holds
// fewer messages than were sent. Among them one too big to be gathered,
// which goes alone between gathered ones.
TEST(NatsContext, StoredMessagesSentFasterThanTheStoreAnswersGoGatheredAndArriveOnceInOrder)
{
    lbm::testing::NatsServer server;
    ASSERT_TRUE(server.running()) << server.log();
    lbm_context_t* sending = nullptr;
    lbm_context_t* receiving = nullptr;
    ASSERT_EQ(0, create(&sending, {{"nats_url", server.url()}})) << lbm_errmsg();
    ASSERT_EQ(0, create(&receiving, {{"nats_url", server.url()}})) << lbm_errmsg();
    const std::string topic = "gathered.t", store = "gathering";
    Heard heard;
    lbm_topic_t* t = nullptr;
    ASSERT_EQ(0, lbm_rcv_topic_lookup(&t, receiving, topic.c_str(), nullptr));
    lbm_rcv_t* rcv = nullptr;
    ASSERT_EQ(0, lbm_rcv_create(&rcv, receiving, t, Heard::onMessage, &heard, nullptr)) << lbm_errmsg();
    Stable stable;
    lbm_src_t* src = storedSource(sending, topic, store, stable, "10000");
    ASSERT_TRUE(src);

    constexpr int Count = 4000, Big = 1500;
    std::vector<std::string> sent;
    for (int i = 0; i < Count; ++i) {
        std::string text = std::to_string(i);
        text.resize(i == Big ? 100000 : 100 + i % 200, static_cast<char>('a' + i % 26));
        ASSERT_EQ(0, lbm_src_send(src, text.data(), text.size(), LBM_SRC_NONBLOCK)) << i << ": " << lbm_errmsg();
        sent.push_back(std::move(text));
    }
    ASSERT_TRUE(stable.waitUntil([&] { return stable.seqs.size() >= Count; }));
    {
        std::unique_lock<std::mutex> lock(heard.mutex);
        ASSERT_TRUE(heard.cv.wait_for(lock, std::chrono::seconds(20), [&] { return heard.messages.size() >= Count; }));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // room for a message heard twice
    std::lock_guard<std::mutex> lock(heard.mutex);
    std::lock_guard<std::mutex> stableLock(stable.mutex);
    ASSERT_EQ(static_cast<size_t>(Count), heard.messages.size());
    for (int i = 0; i < Count; ++i) {
        EXPECT_EQ(static_cast<lbm_uint_t>(i), heard.messages[i].first);
        EXPECT_EQ(sent[i], heard.messages[i].second) << i;
        EXPECT_EQ(static_cast<lbm_uint_t>(i), stable.seqs[i]);
    }
    const std::uint64_t stored = streamMessages(server.url(), store);
    EXPECT_GT(stored, 0u);
    EXPECT_LT(stored, static_cast<std::uint64_t>(Count) / 2) << "stored one by one";

    EXPECT_EQ(0, lbm_src_delete(src));
    EXPECT_EQ(0, lbm_context_delete(sending));
    EXPECT_EQ(0, lbm_context_delete(receiving));
}

// While the server is stopped the socket fills: a send written on the
// sender's own thread then goes out only in part, and the connection's
// thread must write the rest, and what follows, once the server reads again.
TEST(NatsContext, SendsTheSocketTakesOnlyInPartAllArriveInOrder)
{
    lbm::testing::NatsServer server;
    ASSERT_TRUE(server.running()) << server.log();
    lbm_context_t* sender = nullptr;
    lbm_context_t* receiver = nullptr;
    ASSERT_EQ(0, create(&sender, {{"nats_url", server.url()}})) << lbm_errmsg();
    ASSERT_EQ(0, create(&receiver, {{"nats_url", server.url()}})) << lbm_errmsg();
    Heard heard;
    lbm_topic_t* t = nullptr;
    ASSERT_EQ(0, lbm_rcv_topic_lookup(&t, receiver, "big.sends", nullptr));
    lbm_rcv_t* rcv = nullptr;
    ASSERT_EQ(0, lbm_rcv_create(&rcv, receiver, t, Heard::onMessage, &heard, nullptr)) << lbm_errmsg();
    ASSERT_EQ(0, lbm_src_topic_alloc(&t, sender, "big.sends", nullptr));
    lbm_src_t* src = nullptr;
    ASSERT_EQ(0, lbm_src_create(&src, sender, t, nullptr, nullptr, nullptr)) << lbm_errmsg();
    ASSERT_EQ(0, lbm_src_send(src, "first", 5, LBM_SRC_NONBLOCK)) << lbm_errmsg();
    ASSERT_TRUE(heard.waitFor(1));

    // More than the socket's and the server's buffers hold; each send after
    // a pause, so that it finds the connection idle.
    constexpr int Sends = 16;
    std::vector<std::string> sent{"first"};
    ASSERT_EQ(0, ::kill(server.pid(), SIGSTOP));
    for (int i = 0; i < Sends; ++i) {
        sent.emplace_back(900 * 1024, static_cast<char>('a' + i));
        ASSERT_EQ(0, lbm_src_send(src, sent.back().data(), sent.back().size(), LBM_SRC_NONBLOCK)) << lbm_errmsg();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(0, ::kill(server.pid(), SIGCONT));
    ASSERT_TRUE(heard.waitFor(sent.size())) << heard.texts().size() << " of " << sent.size();
    EXPECT_TRUE(heard.texts() == sent);

    EXPECT_EQ(0, lbm_src_delete(src));
    EXPECT_EQ(0, lbm_rcv_delete(rcv));
    EXPECT_EQ(0, lbm_context_delete(sender));
    EXPECT_EQ(0, lbm_context_delete(receiver));
}

}
