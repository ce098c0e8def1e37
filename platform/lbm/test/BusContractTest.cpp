// The bus's contract, run on every transport (one parameter per transport).
#include "BusTestSupport.h"

#include <lbm/test-support/NatsServer.h>

#include <chrono>
#include <cstring>
#include <future>
#include <set>
#include <thread>

using namespace lbmtest;

namespace {

// Codes the notification and wildcard callbacks record under, beside the
// bus's own event codes and message types.
constexpr int NotifyCreate = 1000;
constexpr int NotifyDelete = 1001;
constexpr int TopicCreate = 1002;
constexpr int TopicDelete = 1003;

using Options = std::vector<std::pair<std::string, std::string>>;

bool isData(const Seen& s) { return s.code == LBM_MSG_DATA; }

// The source-notification functions of a receiver: they record, and answer
// their own address as the source's client data.
struct Notify {
    Record* record;
    static void* create(const char* source, void* clientd)
    {
        auto* self = static_cast<Notify*>(clientd);
        Seen s;
        s.code = NotifyCreate;
        s.text = source;
        self->record->add(s);
        return self;
    }
    static int remove(const char* source, void* clientd, void* sourceClientd)
    {
        auto* self = static_cast<Notify*>(clientd);
        Seen s;
        s.code = NotifyDelete;
        s.text = source;
        s.clientd = sourceClientd;
        self->record->add(s);
        return 0;
    }
};

int topicCreated(const char* topic, lbm_rcv_topic_attr_t*, void* clientd)
{
    Seen s;
    s.code = TopicCreate;
    s.text = topic;
    static_cast<Record*>(clientd)->add(s);
    return 0;
}

int topicDeleted(const char* topic, void* clientd)
{
    Seen s;
    s.code = TopicDelete;
    s.text = topic;
    static_cast<Record*>(clientd)->add(s);
    return 0;
}

class BusContractConcurrency : public ::testing::TestWithParam<TransportCase> {
protected:
    void SetUp() override
    {
        if (!GetParam().natsServer) return;
        _server = std::make_unique<lbm::testing::NatsServer>();
        ASSERT_TRUE(_server->running()) << _server->log();
    }

    void TearDown() override
    {
        for (auto* c : _contexts) EXPECT_EQ(0, lbm_context_delete(c));
        lbm_test_fail_clear();
        lbm_test_set_stability_delay(nullptr, 0);
    }

    lbm_context_t* context(const std::string& name = "")
    {
        lbm_context_attr_t* attr = nullptr;
        EXPECT_EQ(0, lbm_context_attr_create(&attr));
        EXPECT_EQ(0, lbm_context_attr_str_setopt(attr, "bus_transport", GetParam().name));
        for (auto& o : GetParam().contextOptions)
            EXPECT_EQ(0, lbm_context_attr_str_setopt(attr, o.first.c_str(), o.second.c_str()));
        if (_server) {
            EXPECT_EQ(0, lbm_context_attr_str_setopt(attr, "nats_url", _server->url().c_str()));
        }
        if (!name.empty()) {
            EXPECT_EQ(0, lbm_context_attr_str_setopt(attr, "context_name", name.c_str()));
        }
        lbm_context_t* ctx = nullptr;
        EXPECT_EQ(0, lbm_context_create(&ctx, attr)) << lbm_errmsg();
        lbm_context_attr_delete(attr);
        _contexts.push_back(ctx);
        return ctx;
    }

    // Names of this test's own, so that runs on a shared server do not meet.
    static std::string name(const std::string& suffix)
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string n = std::string("lbmtest.") + info->name() + "." + suffix;
        for (char& c : n)
            if (c == '/') c = '.';
        return n;
    }

    lbm_src_t* source(lbm_context_t* ctx, const std::string& topic, Record& record, const Options& options = {})
    {
        lbm_src_topic_attr_t* attr = nullptr;
        EXPECT_EQ(0, lbm_src_topic_attr_create(&attr));
        for (auto& o : options) EXPECT_EQ(0, lbm_src_topic_attr_str_setopt(attr, o.first.c_str(), o.second.c_str()));
        lbm_topic_t* t = nullptr;
        EXPECT_EQ(0, lbm_src_topic_alloc(&t, ctx, topic.c_str(), attr));
        lbm_src_topic_attr_delete(attr);
        lbm_src_t* src = nullptr;
        EXPECT_EQ(0, lbm_src_create(&src, ctx, t, sourceEvents, &record, nullptr)) << lbm_errmsg();
        return src;
    }

    lbm_rcv_t* receiver(lbm_context_t* ctx, const std::string& topic, Record& record, Notify* notify = nullptr)
    {
        lbm_rcv_topic_attr_t* attr = nullptr;
        EXPECT_EQ(0, lbm_rcv_topic_attr_create(&attr));
        if (notify) {
            lbm_rcv_src_notification_func_t f{Notify::create, Notify::remove, notify};
            EXPECT_EQ(0, lbm_rcv_topic_attr_setopt(attr, "source_notification_function", &f, sizeof f));
        }
        lbm_rcv_t* rcv = receiver(ctx, topic, receivedMessages, &record, attr);
        lbm_rcv_topic_attr_delete(attr);
        return rcv;
    }

    static lbm_rcv_t* receiver(lbm_context_t* ctx, const std::string& topic, lbm_rcv_cb_proc proc, void* clientd,
                               const lbm_rcv_topic_attr_t* attr = nullptr)
    {
        lbm_topic_t* t = nullptr;
        EXPECT_EQ(0, lbm_rcv_topic_lookup(&t, ctx, topic.c_str(), attr));
        lbm_rcv_t* rcv = nullptr;
        EXPECT_EQ(0, lbm_rcv_create(&rcv, ctx, t, proc, clientd, nullptr)) << lbm_errmsg();
        return rcv;
    }

    static void send(lbm_src_t* src, const std::string& text, void* clientd = nullptr)
    {
        lbm_src_send_ex_info_t info{};
        info.flags = clientd ? LBM_SRC_SEND_EX_FLAG_UME_CLIENTD : 0;
        info.ume_msg_clientd = clientd;
        ASSERT_EQ(0, lbm_src_send_ex(src, text.data(), text.size(), LBM_MSG_FLUSH | LBM_SRC_NONBLOCK, &info))
            << lbm_errmsg();
    }

    // A source's statistics once one receiver counts as its client (or, for
    // LBT-RM, which counts none, at once): a receiver of another process
    // becomes one when the source hears from it.
    static bool statsWithClients(lbm_src_t* src, int kind, lbm_src_transport_stats_t& st)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            if (lbm_src_retrieve_transport_stats(src, &st) != 0) return false;
            lbm_ulong_t clients = 1;
            switch (kind) {
            case LBM_TRANSPORT_STAT_TCP: clients = st.transport.tcp.num_clients; break;
            case LBM_TRANSPORT_STAT_LBTRU: clients = st.transport.lbtru.num_clients; break;
            case LBM_TRANSPORT_STAT_LBTRDMA: clients = st.transport.lbtrdma.num_clients; break;
            case LBM_TRANSPORT_STAT_LBTIPC: clients = st.transport.lbtipc.num_clients; break;
            default: break;
            }
            if (clients >= 1 || std::chrono::steady_clock::now() > until) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Something callbacks use, living until the contexts are gone.
    template <class T, class... Args>
    T& keep(Args&&... args)
    {
        auto p = std::make_shared<T>(std::forward<Args>(args)...);
        _kept.push_back(p);
        return *p;
    }

    // A source in one context heard by a receiver with notification
    // functions in another, on the topic "T".
    struct Heard {
        lbm_src_t* src;
        lbm_rcv_t* rcv;
        Notify* notify;
    };
    Heard heard(const std::string& pubName = "", const std::string& subName = "")
    {
        lbm_context_t* a = context(pubName);
        lbm_context_t* b = context(subName);
        Notify& notify = keep<Notify>(Notify{&sub});
        lbm_rcv_t* rcv = receiver(b, name("T"), sub, &notify);
        return Heard{source(a, name("T"), pub), rcv, &notify};
    }

    Record pub, sub, sub2;

private:
    std::vector<std::shared_ptr<void>> _kept; // freed after TearDown has deleted the contexts
    std::vector<lbm_context_t*> _contexts;
    std::unique_ptr<lbm::testing::NatsServer> _server; // stopped after the contexts are gone
};

// Source notification and BOS before the first message, every message in
// sequence order with the notification's client data, EOS when the source
// is deleted and then the notification's delete; all on the receiving
// context's thread, one at a time.
TEST_P(BusContractConcurrency, BosBeforeFirstMessageSequenceInOrderEosOnDelete)
{
    const Heard h = heard("pub", "sub");
    lbm_src_t* src = h.src;
    const Notify& notify = *h.notify;
    constexpr int N = 200;
    for (int i = 0; i < N; ++i) send(src, "m" + std::to_string(i));
    ASSERT_TRUE(sub.waitFor(N, isData));
    ASSERT_EQ(0, lbm_src_delete(src));
    ASSERT_TRUE(sub.waitForCode(1, NotifyDelete));

    const auto seen = sub.all();
    ASSERT_EQ(N + 4u, seen.size());
    EXPECT_EQ(NotifyCreate, seen[0].code);
    EXPECT_EQ(LBM_MSG_BOS, seen[1].code);
    EXPECT_EQ(&notify, seen[1].clientd);
    for (int i = 0; i < N; ++i) {
        const Seen& m = seen[2 + i];
        EXPECT_EQ(LBM_MSG_DATA, m.code);
        EXPECT_EQ(lbm_uint_t(i), m.seq);
        EXPECT_EQ("m" + std::to_string(i), m.text);
        EXPECT_EQ(&notify, m.clientd);
        EXPECT_EQ(name("T"), m.topic);
        EXPECT_EQ(seen[0].text, m.source);
    }
    EXPECT_EQ(LBM_MSG_EOS, seen[N + 2].code);
    EXPECT_EQ(NotifyDelete, seen[N + 3].code);
    EXPECT_EQ(&notify, seen[N + 3].clientd);
    std::set<std::thread::id> threads;
    for (auto& s : seen) threads.insert(s.thread);
    EXPECT_EQ(1u, threads.size());
    EXPECT_EQ(0u, threads.count(std::this_thread::get_id()));
    EXPECT_EQ(0, sub.overlaps.load());
}

// A receiver that comes after the source hears its BOS before its next
// message; a message sent before it existed does not reach it.
TEST_P(BusContractConcurrency, LateReceiverHearsBosBeforeNextMessage)
{
    lbm_context_t* a = context();
    lbm_context_t* b = context();
    lbm_src_t* src = source(a, name("T"), pub);
    receiver(b, name("T"), sub);
    send(src, "first");
    ASSERT_TRUE(sub.waitFor(1, isData));
    receiver(b, name("T"), sub2);
    ASSERT_TRUE(sub2.waitForCode(1, LBM_MSG_BOS));
    send(src, "second");
    ASSERT_TRUE(sub2.waitFor(1, isData));
    const auto late = sub2.all();
    ASSERT_EQ(2u, late.size());
    EXPECT_EQ(LBM_MSG_BOS, late[0].code);
    EXPECT_EQ("second", late[1].text);
    EXPECT_EQ(1u, late[1].seq);
}

// Senders on several threads at once: every receiver still sees one
// sequence, without gaps or repeats, each thread's messages in its order.
TEST_P(BusContractConcurrency, ConcurrentSendersKeepOneSequence)
{
    lbm_context_t* a = context();
    lbm_context_t* b = context();
    receiver(b, name("T"), sub);
    receiver(b, name("T"), sub2);
    lbm_src_t* src = source(a, name("T"), pub);
    constexpr int Threads = 4, Each = 500;
    std::vector<std::thread> senders;
    for (int t = 0; t < Threads; ++t)
        senders.emplace_back([&, t] {
            for (int i = 0; i < Each; ++i) {
                const std::string text = std::to_string(t) + ":" + std::to_string(i);
                EXPECT_EQ(0, lbm_src_send(src, text.data(), text.size(), LBM_SRC_NONBLOCK));
            }
        });
    for (auto& s : senders) s.join();
    for (Record* r : {&sub, &sub2}) {
        ASSERT_TRUE(r->waitFor(Threads * Each, isData));
        const auto data = r->where(isData);
        std::vector<int> next(Threads, 0);
        for (size_t i = 0; i < data.size(); ++i) {
            EXPECT_EQ(lbm_uint_t(i), data[i].seq);
            const int t = std::stoi(data[i].text);
            EXPECT_EQ(std::to_string(t) + ":" + std::to_string(next[t]), data[i].text);
            ++next[t];
        }
    }
}

// A wildcard receiver: the topic callback before the first BOS of a
// matching topic, the matched topic on every message, nothing of others,
// and the topic's delete callback after its last source's EOS.
TEST_P(BusContractConcurrency, WildcardTopicCreateAndDeleteCallbacks)
{
    lbm_context_t* a = context();
    lbm_context_t* b = context();
    lbm_wildcard_rcv_attr_t* wattr = nullptr;
    ASSERT_EQ(0, lbm_wildcard_rcv_attr_create(&wattr));
    lbm_wildcard_rcv_create_func_t create{topicCreated, &sub};
    lbm_wildcard_rcv_delete_func_t remove{topicDeleted, &sub};
    ASSERT_EQ(0, lbm_wildcard_rcv_attr_setopt(wattr, "receiver_create_callback", &create, sizeof create));
    ASSERT_EQ(0, lbm_wildcard_rcv_attr_setopt(wattr, "receiver_delete_callback", &remove, sizeof remove));
    const std::string prefix = name("W");
    const std::string pattern = "^" + prefix + "\\.[ab]$";
    lbm_wildcard_rcv_t* wrcv = nullptr;
    ASSERT_EQ(0, lbm_wildcard_rcv_create(&wrcv, b, pattern.c_str(), nullptr, wattr, receivedMessages, &sub, nullptr));
    lbm_wildcard_rcv_attr_delete(wattr);

    lbm_src_t* sa = source(a, prefix + ".a", pub);
    lbm_src_t* sa2 = source(a, prefix + ".a", pub);
    lbm_src_t* sb = source(a, prefix + ".b", pub);
    lbm_src_t* sc = source(a, prefix + ".c", pub);
    send(sa, "a1");
    send(sa2, "a2");
    send(sb, "b1");
    send(sc, "c1");
    ASSERT_TRUE(sub.waitFor(3, isData));
    ASSERT_EQ(0, lbm_src_delete(sa));
    ASSERT_TRUE(sub.waitForCode(1, LBM_MSG_EOS));
    EXPECT_EQ(0u, sub.count(TopicDelete)); // a has another source
    ASSERT_EQ(0, lbm_src_delete(sa2));
    ASSERT_TRUE(sub.waitForCode(1, TopicDelete));

    const auto seen = sub.all();
    auto first = [&](int code, const std::string& text) {
        for (size_t i = 0; i < seen.size(); ++i)
            if (seen[i].code == code && (text.empty() || seen[i].text == text || seen[i].topic == text)) return i;
        return seen.size();
    };
    EXPECT_LT(first(TopicCreate, prefix + ".a"), first(LBM_MSG_BOS, prefix + ".a"));
    EXPECT_LT(first(TopicCreate, prefix + ".b"), first(LBM_MSG_BOS, prefix + ".b"));
    EXPECT_EQ(seen.size(), first(TopicCreate, prefix + ".c"));
    EXPECT_EQ(2u, sub.count(TopicCreate));
    const auto data = sub.where(isData);
    ASSERT_EQ(3u, data.size());
    std::multiset<std::string> texts, topics;
    for (auto& d : data) {
        texts.insert(d.text);
        topics.insert(d.topic);
    }
    EXPECT_EQ((std::multiset<std::string>{"a1", "a2", "b1"}), texts);
    EXPECT_EQ((std::multiset<std::string>{prefix + ".a", prefix + ".a", prefix + ".b"}), topics);
    const auto deleted = sub.where([](const Seen& s) { return s.code == TopicDelete; });
    ASSERT_EQ(1u, deleted.size());
    EXPECT_EQ(prefix + ".a", deleted[0].text);
    EXPECT_LT(first(LBM_MSG_EOS, ""), first(TopicDelete, ""));
}

// A pattern matches where it is found in a topic; one that does not
// compile is refused.
TEST_P(BusContractConcurrency, WildcardPatternFoundAnywhere)
{
    lbm_context_t* a = context();
    lbm_context_t* b = context();
    lbm_wildcard_rcv_t* wrcv = nullptr;
    EXPECT_EQ(-1, lbm_wildcard_rcv_create(&wrcv, b, "(", nullptr, nullptr, receivedMessages, &sub, nullptr));
    EXPECT_EQ(LBM_EINVAL, lbm_errnum());
    const std::string middle = name("mid");
    ASSERT_EQ(0, lbm_wildcard_rcv_create(&wrcv, b, (middle + "\\.[0-9]+").c_str(), nullptr, nullptr,
                                         receivedMessages, &sub, nullptr));
    send(source(a, "x." + middle + ".42.y", pub), "in");
    send(source(a, "x." + middle + ".y", pub), "out");
    send(source(a, middle + ".7", pub), "in too");
    ASSERT_TRUE(sub.waitFor(2, isData));
    std::multiset<std::string> texts;
    for (auto& d : sub.where(isData)) texts.insert(d.text);
    EXPECT_EQ((std::multiset<std::string>{"in", "in too"}), texts);
}

// Properties travel with a message; requests reach receivers with a
// response handle, and responses reach the request's callback until the
// request is deleted.
TEST_P(BusContractConcurrency, PropertiesRequestAndResponse)
{
    lbm_context_t* a = context();
    lbm_context_t* b = context();
    struct Responder {
        Record* record = nullptr;
        std::atomic<int> properties{-1};
        static int onMessage(lbm_rcv_t* rcv, lbm_msg_t* msg, void* clientd)
        {
            auto* self = static_cast<Responder*>(clientd);
            if (msg->type == LBM_MSG_DATA && msg->properties) {
                int value = 0, type = 0;
                size_t size = sizeof value;
                if (lbm_msg_properties_get(msg->properties, "msg_t", &value, &type, &size) == 0
                    && type == LBM_MSG_PROPERTY_INT && size == 4)
                    self->properties = value;
            }
            if (msg->type == LBM_MSG_REQUEST) {
                const std::string answer = "re:" + std::string(msg->data, msg->len);
                lbm_send_response(msg->response, answer.data(), answer.size(), 0);
                lbm_send_response(msg->response, "again", 5, 0);
            }
            return receivedMessages(rcv, msg, self->record);
        }
    };
    Responder& responder = keep<Responder>();
    responder.record = &sub;
    lbm_topic_t* t = nullptr;
    ASSERT_EQ(0, lbm_rcv_topic_lookup(&t, b, name("T").c_str(), nullptr));
    lbm_rcv_t* rcv = nullptr;
    ASSERT_EQ(0, lbm_rcv_create(&rcv, b, t, Responder::onMessage, &responder, nullptr));
    lbm_src_t* src = source(a, name("T"), pub);

    lbm_msg_properties_t* props = nullptr;
    ASSERT_EQ(0, lbm_msg_properties_create(&props));
    const int two = 2;
    ASSERT_EQ(0, lbm_msg_properties_set(props, "msg_t", &two, LBM_MSG_PROPERTY_INT, sizeof two));
    lbm_src_send_ex_info_t info{};
    info.flags = LBM_SRC_SEND_EX_FLAG_PROPERTIES;
    info.properties = props;
    ASSERT_EQ(0, lbm_src_send_ex(src, nullptr, 0, LBM_MSG_FLUSH | LBM_SRC_NONBLOCK, &info));
    ASSERT_EQ(0, lbm_msg_properties_delete(props)); // the message has its own copy
    send(src, "plain");

    Record& responses = keep<Record>();
    auto onResponse = [](lbm_request_t*, lbm_msg_t* msg, void* clientd) -> int {
        return receivedMessages(nullptr, msg, clientd);
    };
    lbm_request_t* req = nullptr;
    ASSERT_EQ(0, lbm_send_request(&req, src, "q", 1, onResponse, &responses, nullptr, LBM_SRC_NONBLOCK));
    ASSERT_TRUE(responses.waitForCode(2, LBM_MSG_RESPONSE));
    ASSERT_TRUE(sub.waitForCode(1, LBM_MSG_REQUEST));

    const auto data = sub.where(isData);
    ASSERT_EQ(2u, data.size());
    EXPECT_TRUE(data[0].hasProperties);
    EXPECT_EQ("", data[0].text);
    EXPECT_FALSE(data[1].hasProperties);
    EXPECT_EQ(2, responder.properties.load());
    const auto requests = sub.where([](const Seen& s) { return s.code == LBM_MSG_REQUEST; });
    EXPECT_EQ("q", requests[0].text);
    EXPECT_EQ(2u, requests[0].seq); // requests take their place in the source's sequence
    const auto answers = responses.all();
    EXPECT_EQ("re:q", answers[0].text);
    EXPECT_EQ("again", answers[1].text);
    EXPECT_EQ(name("T"), answers[0].topic);

    // A retained request can still be answered, until the request goes.
    struct Keep {
        Record record;
        std::atomic<lbm_msg_t*> msg{nullptr};
        static int onMessage(lbm_rcv_t* rcv, lbm_msg_t* msg, void* clientd)
        {
            auto* self = static_cast<Keep*>(clientd);
            if (msg->type == LBM_MSG_REQUEST && lbm_msg_retain(msg) == 0) self->msg = msg;
            return receivedMessages(rcv, msg, &self->record);
        }
    };
    ASSERT_EQ(0, lbm_rcv_delete(rcv));
    Keep& kept = keep<Keep>();
    ASSERT_EQ(0, lbm_rcv_topic_lookup(&t, b, name("T").c_str(), nullptr));
    ASSERT_EQ(0, lbm_rcv_create(&rcv, b, t, Keep::onMessage, &kept, nullptr));
    Record& late = keep<Record>();
    lbm_request_t* req2 = nullptr;
    ASSERT_EQ(0, lbm_send_request(&req2, src, "q2", 2, onResponse, &late, nullptr, 0));
    ASSERT_TRUE(kept.record.waitForCode(1, LBM_MSG_REQUEST));
    ASSERT_NE(nullptr, kept.msg.load());
    ASSERT_EQ(0, lbm_send_response(kept.msg.load()->response, "r", 1, 0));
    ASSERT_TRUE(late.waitForCode(1, LBM_MSG_RESPONSE));
    ASSERT_EQ(0, lbm_request_delete(req2));
    EXPECT_EQ(-1, lbm_send_response(kept.msg.load()->response, "r", 1, 0));
    EXPECT_EQ(LBM_EOP, lbm_errnum());
    lbm_msg_delete(kept.msg.load());
    ASSERT_EQ(0, lbm_request_delete(req));
}

// A persistent source: registration with each store, then complete; every
// message stable (with its client data) and confirmed, in order. Its
// receiver hears the stores' registrations before BOS.
TEST_P(BusContractConcurrency, StoreRegistrationThenStabilityPerMessage)
{
    lbm_context_t* a = context();
    lbm_context_t* b = context();
    const std::string s1 = name("s1"), s2 = name("s2"), s3 = name("s3");
    receiver(b, name("T"), sub);
    lbm_src_t* src = source(a, name("T"), pub,
                            {{"ume_store_name", s1 + ":0:0"}, {"ume_store_name", s2 + ":0:0"},
                             {"ume_store_name", s3 + ":0:0"}, {"ume_store_group", "0:3"}});
    ASSERT_TRUE(pub.waitForCode(1, LBM_SRC_EVENT_UME_REGISTRATION_COMPLETE_EX));
    int clientd[5];
    for (int i = 0; i < 5; ++i) send(src, "m" + std::to_string(i), &clientd[i]);
    ASSERT_TRUE(pub.waitForCode(5, LBM_SRC_EVENT_UME_DELIVERY_CONFIRMATION_EX));
    ASSERT_TRUE(sub.waitFor(5, isData));

    const auto events = pub.all();
    ASSERT_EQ(4u + 10u, events.size());
    const std::string stores[] = {s1, s2, s3};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(LBM_SRC_EVENT_UME_REGISTRATION_SUCCESS_EX, events[i].code);
        EXPECT_EQ(i, events[i].state);
        EXPECT_EQ(stores[i], events[i].text);
    }
    EXPECT_EQ(LBM_SRC_EVENT_UME_REGISTRATION_COMPLETE_EX, events[3].code);
    for (int i = 0; i < 5; ++i) {
        const Seen& stable = events[4 + 2 * i];
        const Seen& confirmed = events[5 + 2 * i];
        EXPECT_EQ(LBM_SRC_EVENT_UME_MESSAGE_STABLE_EX, stable.code);
        EXPECT_TRUE(stable.flags & LBM_SRC_EVENT_UME_MESSAGE_STABLE_EX_FLAG_STABLE);
        EXPECT_EQ(lbm_uint_t(i), stable.seq);
        EXPECT_EQ(&clientd[i], stable.clientd);
        EXPECT_EQ(LBM_SRC_EVENT_UME_DELIVERY_CONFIRMATION_EX, confirmed.code);
        EXPECT_EQ(lbm_uint_t(i), confirmed.seq);
        EXPECT_EQ(&clientd[i], confirmed.clientd);
    }
    const auto heard = sub.all();
    ASSERT_GE(heard.size(), 5u + 5u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(LBM_MSG_UME_REGISTRATION_SUCCESS_EX, heard[i].code);
        EXPECT_EQ(stores[i], heard[i].text);
        EXPECT_EQ(i, heard[i].state);
    }
    EXPECT_EQ(LBM_MSG_UME_REGISTRATION_COMPLETE_EX, heard[3].code);
    EXPECT_EQ(LBM_MSG_BOS, heard[4].code);
    int inflight = -1;
    ASSERT_EQ(0, lbm_src_get_inflight(src, LBM_FLIGHT_SIZE_TYPE_UME, &inflight, nullptr, nullptr));
    EXPECT_EQ(0, inflight);
}

// The in-flight count: sent and not yet stable. Held messages raise it over
// ume_flight_size (one OVER notice), their stability brings it back (one
// UNDER notice); a count set by hand crosses the same way.
TEST_P(BusContractConcurrency, InflightCountWithFlightSizeOverAndUnder)
{
    lbm_context_t* a = context();
    const std::string store = name("s");
    lbm_src_t* src = source(a, name("T"), pub, {{"ume_store_name", store}, {"ume_flight_size", "3"}});
    ASSERT_TRUE(pub.waitForCode(1, LBM_SRC_EVENT_UME_REGISTRATION_COMPLETE_EX));
    ASSERT_EQ(0, lbm_test_set_stability_delay(src, LBM_TEST_STABILITY_HOLD));
    for (int i = 0; i < 3; ++i) send(src, "m");
    int inflight = -1;
    ASSERT_EQ(0, lbm_src_get_inflight(src, LBM_FLIGHT_SIZE_TYPE_UME, &inflight, nullptr, nullptr));
    EXPECT_EQ(3, inflight);
    for (int i = 0; i < 2; ++i) send(src, "m");
    ASSERT_TRUE(pub.waitForCode(1, LBM_SRC_EVENT_FLIGHT_SIZE_NOTIFICATION));
    ASSERT_EQ(0, lbm_src_get_inflight(src, LBM_FLIGHT_SIZE_TYPE_UME, &inflight, nullptr, nullptr));
    EXPECT_EQ(5, inflight);
    EXPECT_EQ(0u, pub.count(LBM_SRC_EVENT_UME_MESSAGE_STABLE_EX));

    ASSERT_EQ(0, lbm_test_set_stability_delay(src, 0));
    ASSERT_TRUE(pub.waitForCode(5, LBM_SRC_EVENT_UME_DELIVERY_CONFIRMATION_EX));
    ASSERT_TRUE(pub.waitForCode(2, LBM_SRC_EVENT_FLIGHT_SIZE_NOTIFICATION));
    ASSERT_EQ(0, lbm_src_get_inflight(src, LBM_FLIGHT_SIZE_TYPE_UME, &inflight, nullptr, nullptr));
    EXPECT_EQ(0, inflight);

    ASSERT_EQ(0, lbm_test_set_inflight(src, 10));
    ASSERT_TRUE(pub.waitForCode(3, LBM_SRC_EVENT_FLIGHT_SIZE_NOTIFICATION));
    // The reset of a registration-complete handler: the answer becomes the count.
    auto lower = [](int count, void*) { return count - 8; };
    ASSERT_EQ(0, lbm_src_get_inflight(src, LBM_FLIGHT_SIZE_TYPE_UME, &inflight, lower, nullptr));
    EXPECT_EQ(2, inflight);
    ASSERT_TRUE(pub.waitForCode(4, LBM_SRC_EVENT_FLIGHT_SIZE_NOTIFICATION));

    const auto notices = pub.where([](const Seen& s) { return s.code == LBM_SRC_EVENT_FLIGHT_SIZE_NOTIFICATION; });
    ASSERT_EQ(4u, notices.size());
    const int states[] = {LBM_SRC_EVENT_FLIGHT_SIZE_NOTIFICATION_STATE_OVER,
                          LBM_SRC_EVENT_FLIGHT_SIZE_NOTIFICATION_STATE_UNDER,
                          LBM_SRC_EVENT_FLIGHT_SIZE_NOTIFICATION_STATE_OVER,
                          LBM_SRC_EVENT_FLIGHT_SIZE_NOTIFICATION_STATE_UNDER};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(states[i], notices[i].state) << i;
        EXPECT_EQ(LBM_SRC_EVENT_FLIGHT_SIZE_NOTIFICATION_TYPE_UME, notices[i].flags);
    }
    // The first stability came after the OVER notice, the UNDER after the third.
    const auto all = pub.all();
    std::vector<int> order;
    for (auto& s : all)
        if (s.code == LBM_SRC_EVENT_FLIGHT_SIZE_NOTIFICATION || s.code == LBM_SRC_EVENT_UME_MESSAGE_STABLE_EX)
            order.push_back(s.code);
    const int N = LBM_SRC_EVENT_FLIGHT_SIZE_NOTIFICATION, S = LBM_SRC_EVENT_UME_MESSAGE_STABLE_EX;
    EXPECT_EQ((std::vector<int>{N, S, S, N, S, S, S, N, N}), order);
}

// A source without stores has nothing in flight and no stability events.
TEST_P(BusContractConcurrency, SourceWithoutStoresHasNothingInFlight)
{
    lbm_context_t* a = context();
    lbm_src_t* src = source(a, name("T"), pub);
    send(src, "m");
    int inflight = -1;
    ASSERT_EQ(0, lbm_src_get_inflight(src, LBM_FLIGHT_SIZE_TYPE_UME, &inflight, nullptr, nullptr));
    EXPECT_EQ(0, inflight);
    ASSERT_EQ(0, lbm_src_delete(src));
    EXPECT_TRUE(pub.all().empty());
}

// A message retained in its callback stays whole after the callback; each
// retention is undone by one delete.
TEST_P(BusContractConcurrency, RetainedMessageValidAfterCallback)
{
    lbm_context_t* a = context();
    lbm_context_t* b = context();
    struct Keeper {
        std::mutex mutex;
        std::vector<lbm_msg_t*> kept;
        static int onMessage(lbm_rcv_t*, lbm_msg_t* msg, void* clientd)
        {
            auto* self = static_cast<Keeper*>(clientd);
            if (msg->type != LBM_MSG_DATA) return 0;
            lbm_msg_retain(msg);
            lbm_msg_retain(msg); // twice: two deletes to come
            std::lock_guard<std::mutex> lock(self->mutex);
            self->kept.push_back(msg);
            return 0;
        }
    };
    Keeper& keeper = keep<Keeper>();
    lbm_topic_t* t = nullptr;
    ASSERT_EQ(0, lbm_rcv_topic_lookup(&t, b, name("T").c_str(), nullptr));
    lbm_rcv_t* rcv = nullptr;
    ASSERT_EQ(0, lbm_rcv_create(&rcv, b, t, Keeper::onMessage, &keeper, nullptr));
    lbm_rcv_t* other = receiver(b, name("T"), sub);
    (void)other;
    lbm_src_t* src = source(a, name("T"), pub);
    const std::string big(200, 'x');
    send(src, big);
    send(src, "short");
    ASSERT_TRUE(sub.waitFor(2, isData));
    // Each receiver hears the bus on its own: the keeper's copies may still be
    // on their way when the other receiver has both.
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(std::chrono::milliseconds(1))) {
        std::lock_guard<std::mutex> lock(keeper.mutex);
        if (keeper.kept.size() >= 2) break;
    }
    ASSERT_EQ(0, lbm_src_delete(src)); // the source's going does not take the messages
    ASSERT_TRUE(sub.waitForCode(1, LBM_MSG_EOS));
    ASSERT_EQ(0, lbm_rcv_delete(rcv));
    std::vector<lbm_msg_t*> kept;
    {
        std::lock_guard<std::mutex> lock(keeper.mutex);
        kept = keeper.kept;
    }
    ASSERT_EQ(2u, kept.size());
    EXPECT_EQ(big, std::string(kept[0]->data, kept[0]->len));
    EXPECT_EQ("short", std::string(kept[1]->data, kept[1]->len));
    EXPECT_EQ(name("T"), kept[0]->topic_name);
    EXPECT_EQ(sub.all()[1].source, kept[0]->source);
    EXPECT_EQ(1u, kept[1]->sequence_number);
    for (auto* m : kept) {
        EXPECT_EQ(0, lbm_msg_delete(m));
        EXPECT_EQ(big.size() == m->len ? big : std::string("short"), std::string(m->data, m->len));
        EXPECT_EQ(0, lbm_msg_delete(m));
    }
}

// An injected failure is the failing thread's error alone.
TEST_P(BusContractConcurrency, InjectedErrorSeenOnlyByFailingThread)
{
    lbm_context_t* a = context();
    lbm_src_t* src = source(a, name("T"), pub);
    // Another thread's own earlier error stays its own.
    std::promise<void> armed, failedDone;
    int otherErrnum = 0;
    std::string otherText;
    std::thread other([&] {
        lbm_src_topic_attr_t* attr = nullptr;
        lbm_src_topic_attr_create(&attr);
        lbm_src_topic_attr_str_setopt(attr, "ume_flight_size", "many");
        lbm_src_topic_attr_delete(attr);
        armed.get_future().wait();
        failedDone.get_future().wait();
        otherErrnum = lbm_errnum();
        otherText = lbm_errmsg();
    });
    const int before = lbm_errnum();
    const std::string beforeText = lbm_errmsg();
    ASSERT_EQ(0, lbm_test_fail_next("lbm_src_send", 1, 77, "injected failure"));
    armed.set_value();
    int failed = 0, failedErrnum = 0;
    std::string failedText;
    std::thread failing([&] {
        failed = lbm_src_send(src, "x", 1, 0);
        failedErrnum = lbm_errnum();
        failedText = lbm_errmsg();
    });
    failing.join();
    failedDone.set_value();
    other.join();
    EXPECT_EQ(-1, failed);
    EXPECT_EQ(77, failedErrnum);
    EXPECT_EQ("injected failure", failedText);
    EXPECT_EQ(LBM_EINVAL, otherErrnum);
    EXPECT_NE(std::string::npos, otherText.find("ume_flight_size"));
    EXPECT_EQ(before, lbm_errnum());
    EXPECT_EQ(beforeText, lbm_errmsg());
    EXPECT_EQ(0, lbm_src_send(src, "x", 1, 0)) << "one call only";
}

// The next N calls of a function fail, then it works again; "*" fails any.
TEST_P(BusContractConcurrency, InjectedFailuresCountDown)
{
    lbm_context_t* a = context();
    lbm_src_t* src = source(a, name("T"), pub);
    ASSERT_EQ(0, lbm_test_fail_next("lbm_src_send", 2, 5, "busy"));
    EXPECT_EQ(-1, lbm_src_send(src, "x", 1, 0));
    EXPECT_EQ(-1, lbm_src_send(src, "x", 1, 0));
    EXPECT_EQ(0, lbm_src_send(src, "x", 1, 0));
    ASSERT_EQ(0, lbm_test_fail_next("*", 1, 6, "anything"));
    lbm_msg_properties_t* props = nullptr;
    EXPECT_EQ(-1, lbm_msg_properties_create(&props));
    EXPECT_EQ(6, lbm_errnum());
    EXPECT_EQ(0, lbm_msg_properties_create(&props));
    lbm_msg_properties_delete(props);
    ASSERT_EQ(0, lbm_test_fail_next("lbm_src_topic_attr_str_setopt", 1, 9, "refused"));
    lbm_src_topic_attr_t* attr = nullptr;
    ASSERT_EQ(0, lbm_src_topic_attr_create(&attr));
    EXPECT_EQ(-1, lbm_src_topic_attr_str_setopt(attr, "ume_flight_size", "10"));
    EXPECT_EQ(9, lbm_errnum());
    lbm_src_topic_attr_delete(attr);
}

// The call log keeps every send while it is on, refused ones included.
TEST_P(BusContractConcurrency, CallLogOfTheSends)
{
    lbm_context_t* a = context();
    lbm_src_t* src = source(a, name("T"), pub);
    EXPECT_EQ(0, lbm_src_send(src, "before", 6, 4));
    lbm_test_call_log(1);
    EXPECT_EQ(0, lbm_src_send(src, "abc", 3, 12));
    ASSERT_EQ(0, lbm_test_fail_next("lbm_src_send_ex", 1, 5, "busy"));
    int mark = 0;
    lbm_src_send_ex_info_t info{LBM_SRC_SEND_EX_FLAG_UME_CLIENTD, nullptr, &mark};
    EXPECT_EQ(-1, lbm_src_send_ex(src, "de", 2, 8, &info));
    lbm_request_t* req = nullptr;
    EXPECT_EQ(0, lbm_send_request(&req, src, "r", 1, nullptr, nullptr, nullptr, 12));
    lbm_test_call_log(0);
    EXPECT_EQ(0, lbm_src_send(src, "after", 5, 4));
    lbm_test_call_t calls[4];
    ASSERT_EQ(3u, lbm_test_calls(calls, 4));
    EXPECT_STREQ(calls[0].function, "lbm_src_send");
    EXPECT_EQ(calls[0].src, src);
    EXPECT_EQ(calls[0].len, 3u);
    EXPECT_EQ(calls[0].flags, 12);
    EXPECT_STREQ(calls[1].function, "lbm_src_send_ex");
    EXPECT_EQ(calls[1].info_flags, LBM_SRC_SEND_EX_FLAG_UME_CLIENTD);
    EXPECT_EQ(calls[1].ume_msg_clientd, &mark);
    EXPECT_STREQ(calls[2].function, "lbm_send_request");
    EXPECT_EQ(calls[2].info_flags, 0);
    lbm_request_delete(req);
    lbm_test_call_log(1);
    EXPECT_EQ(0u, lbm_test_calls(nullptr, 0));
    lbm_test_call_log(0);
}

// Injected source events and messages reach the callbacks as the bus's own.
TEST_P(BusContractConcurrency, InjectedEventsAndMessages)
{
    const Heard h = heard();
    lbm_src_t* src = h.src;
    lbm_rcv_t* rcv = h.rcv;
    const Notify& notify = *h.notify;
    ASSERT_TRUE(sub.waitForCode(1, LBM_MSG_BOS));
    const std::string source = sub.all()[0].text;

    lbm_src_event_flight_size_notification_t n{LBM_SRC_EVENT_FLIGHT_SIZE_NOTIFICATION_TYPE_UME, 3};
    ASSERT_EQ(0, lbm_test_src_event(src, LBM_SRC_EVENT_FLIGHT_SIZE_NOTIFICATION, &n));
    ASSERT_EQ(0, lbm_test_src_event(src, LBM_SRC_EVENT_CONNECT, nullptr));
    ASSERT_EQ(0, lbm_test_src_event(src, LBM_SRC_EVENT_UME_STORE_UNRESPONSIVE, "store 4 gone"));
    auto events = pub.all(); // injection waits for the callback
    ASSERT_EQ(3u, events.size());
    EXPECT_EQ(3, events[0].state);
    EXPECT_EQ(LBM_SRC_EVENT_CONNECT, events[1].code);
    EXPECT_EQ("store 4 gone", events[2].text);

    lbm_test_msg_t loss{};
    loss.type = LBM_MSG_UNRECOVERABLE_LOSS;
    loss.sequence_number = 42;
    loss.source = source.c_str();
    ASSERT_EQ(0, lbm_test_rcv_msg(rcv, &loss));
    lbm_msg_ume_registration_ex_t reg{LBM_MSG_UME_REGISTRATION_SUCCESS_EX_FLAG_OLD, 1, 2, 3, 1, "storeX"};
    lbm_test_msg_t regMsg{};
    regMsg.type = LBM_MSG_UME_REGISTRATION_SUCCESS_EX;
    regMsg.data = &reg;
    regMsg.len = sizeof reg;
    ASSERT_EQ(0, lbm_test_rcv_msg(rcv, &regMsg));
    lbm_test_msg_t retransmit{};
    retransmit.type = LBM_MSG_DATA;
    retransmit.flags = LBM_MSG_FLAG_RETRANSMIT;
    retransmit.data = "again";
    retransmit.len = 5;
    retransmit.source = source.c_str();
    ASSERT_EQ(0, lbm_test_rcv_msg(rcv, &retransmit));
    const auto seen = sub.all();
    ASSERT_EQ(5u, seen.size());
    EXPECT_EQ(LBM_MSG_UNRECOVERABLE_LOSS, seen[2].code);
    EXPECT_EQ(42u, seen[2].seq);
    EXPECT_EQ(&notify, seen[2].clientd); // a source the receiver knows
    EXPECT_EQ(name("T"), seen[2].topic);
    EXPECT_EQ("storeX", seen[3].text);
    EXPECT_EQ(LBM_MSG_UME_REGISTRATION_SUCCESS_EX_FLAG_OLD, seen[3].flags);
    EXPECT_EQ("injected", seen[3].source);
    EXPECT_EQ(nullptr, seen[3].clientd);
    EXPECT_EQ(LBM_MSG_FLAG_RETRANSMIT, seen[4].flags);
    EXPECT_EQ("again", seen[4].text);
}

// A store taken down: unresponsive, then registration error, each "store N
// ..."; without a majority messages stay in flight; back up, the store
// registers again, registration completes and the held messages turn stable.
TEST_P(BusContractConcurrency, StoreDownAndUpAgain)
{
    lbm_context_t* a = context();
    const std::string s1 = name("s1"), s2 = name("s2");
    lbm_src_t* src = source(a, name("T"), pub, {{"ume_store_name", s1}, {"ume_store_name", s2 + ":0:0"}});
    ASSERT_TRUE(pub.waitForCode(1, LBM_SRC_EVENT_UME_REGISTRATION_COMPLETE_EX));
    ASSERT_EQ(0, lbm_test_store_down(s2.c_str()));
    ASSERT_TRUE(pub.waitForCode(1, LBM_SRC_EVENT_UME_REGISTRATION_ERROR));
    send(src, "held");
    int inflight = 0;
    ASSERT_EQ(0, lbm_src_get_inflight(src, LBM_FLIGHT_SIZE_TYPE_UME, &inflight, nullptr, nullptr));
    EXPECT_EQ(1, inflight);
    // A source made while the store is down hears of it at registration.
    Record& pub2 = keep<Record>();
    lbm_src_topic_attr_t* attr = nullptr;
    ASSERT_EQ(0, lbm_src_topic_attr_create(&attr));
    ASSERT_EQ(0, lbm_src_topic_attr_str_setopt(attr, "ume_store_name", s2.c_str()));
    lbm_topic_t* t = nullptr;
    ASSERT_EQ(0, lbm_src_topic_alloc(&t, a, name("T2").c_str(), attr));
    lbm_src_topic_attr_delete(attr);
    lbm_src_t* src2 = nullptr;
    ASSERT_EQ(0, lbm_src_create(&src2, a, t, sourceEvents, &pub2, nullptr));
    ASSERT_TRUE(pub2.waitForCode(1, LBM_SRC_EVENT_UME_REGISTRATION_ERROR));

    ASSERT_EQ(0, lbm_test_store_up(s2.c_str()));
    ASSERT_TRUE(pub.waitForCode(1, LBM_SRC_EVENT_UME_DELIVERY_CONFIRMATION_EX));
    ASSERT_TRUE(pub2.waitForCode(1, LBM_SRC_EVENT_UME_REGISTRATION_COMPLETE_EX));

    const auto events = pub.all();
    std::vector<int> codes;
    for (auto& e : events) codes.push_back(e.code);
    EXPECT_EQ((std::vector<int>{11, 11, 12, 9, 5, 11, 12, 13, 14}), codes);
    EXPECT_EQ("store 1 unresponsive (quorum lost)", events[3].text);
    EXPECT_EQ("store 1 registration failed: store down", events[4].text);
    EXPECT_EQ(1, events[5].state);
    EXPECT_EQ(s2, events[5].text);
    const auto second = pub2.all();
    ASSERT_EQ(3u, second.size());
    EXPECT_EQ("store 0 registration failed: store down", second[0].text);
    EXPECT_EQ(LBM_SRC_EVENT_UME_REGISTRATION_SUCCESS_EX, second[1].code);
}

// One store of three down keeps the majority: no "(quorum lost)", stability goes on.
TEST_P(BusContractConcurrency, StoreDownWithMajorityLeft)
{
    lbm_context_t* a = context();
    const std::string s1 = name("s1"), s2 = name("s2"), s3 = name("s3");
    lbm_src_t* src = source(a, name("T"), pub, {{"ume_store_name", s1}, {"ume_store_name", s2}, {"ume_store_name", s3}});
    ASSERT_TRUE(pub.waitForCode(1, LBM_SRC_EVENT_UME_REGISTRATION_COMPLETE_EX));
    ASSERT_EQ(0, lbm_test_store_down(s1.c_str()));
    ASSERT_TRUE(pub.waitForCode(1, LBM_SRC_EVENT_UME_REGISTRATION_ERROR));
    send(src, "m");
    ASSERT_TRUE(pub.waitForCode(1, LBM_SRC_EVENT_UME_MESSAGE_STABLE_EX));
    EXPECT_EQ("store 0 unresponsive", pub.where([](const Seen& s) { return s.code == 9; })[0].text);
    EXPECT_EQ(s2, pub.where([](const Seen& s) { return s.code == 13; })[0].text);
    ASSERT_EQ(0, lbm_test_store_up(s1.c_str()));
    ASSERT_TRUE(pub.waitForCode(4, LBM_SRC_EVENT_UME_REGISTRATION_SUCCESS_EX));
    EXPECT_EQ(1u, pub.count(LBM_SRC_EVENT_UME_REGISTRATION_COMPLETE_EX)); // the majority never went
}

// Option dumps of live objects and the statistics of each transport kind.
TEST_P(BusContractConcurrency, OptionDumpsAndStatisticsKinds)
{
    lbm_context_t* a = context("dumps");
    lbm_context_t* b = context();
    const struct {
        const char* transport;
        int kind;
        const char* prefix;
    } kinds[] = {{"tcp", LBM_TRANSPORT_STAT_TCP, "TCP:"},
                 {"lbtru", LBM_TRANSPORT_STAT_LBTRU, "LBTRU:"},
                 {"lbtrm", LBM_TRANSPORT_STAT_LBTRM, "LBTRM:"},
                 {"lbtrdma", LBM_TRANSPORT_STAT_LBTRDMA, "LBTRDMA:"},
                 {"lbtipc", LBM_TRANSPORT_STAT_LBTIPC, "LBTIPC:"}};
    lbm_rcv_t* rcv = receiver(b, name("T"), sub);
    std::vector<lbm_src_t*> sources;
    for (const auto& k : kinds) {
        lbm_src_t* src = source(a, name("T"), pub,
                                {{"transport", k.transport}, {"ume_flight_size", "5000"}, {"my_own_option", "x"}});
        sources.push_back(src);
        send(src, "hello"); // 5 bytes
        send(src, "hi");
        lbm_src_transport_stats_t st;
        ASSERT_TRUE(statsWithClients(src, k.kind, st));
        EXPECT_EQ(k.kind, st.type);
        EXPECT_EQ(0, std::strncmp(st.source, k.prefix, std::strlen(k.prefix))) << st.source;
        EXPECT_NE(nullptr, std::strstr(st.source, "[dumps]")) << st.source;
        // Two messages of 7 bytes in all, one receiver as client where the kind counts them.
        auto sent = [](const auto& t) {
            EXPECT_EQ(2u, t.msgs_sent);
            EXPECT_EQ(7u, t.bytes_sent);
        };
        switch (k.kind) {
        case LBM_TRANSPORT_STAT_TCP: EXPECT_EQ(1u, st.transport.tcp.num_clients); break;
        case LBM_TRANSPORT_STAT_LBTRU:
            sent(st.transport.lbtru);
            EXPECT_EQ(1u, st.transport.lbtru.num_clients);
            break;
        case LBM_TRANSPORT_STAT_LBTRM: sent(st.transport.lbtrm); break;
        case LBM_TRANSPORT_STAT_LBTRDMA:
            sent(st.transport.lbtrdma);
            EXPECT_EQ(1u, st.transport.lbtrdma.num_clients);
            break;
        case LBM_TRANSPORT_STAT_LBTIPC:
            sent(st.transport.lbtipc);
            EXPECT_EQ(1u, st.transport.lbtipc.num_clients);
            break;
        }
    }
    ASSERT_TRUE(sub.waitFor(10, isData));

    // The live source's options: listed ones in order, then its own.
    std::vector<lbm_config_option_t> opts(lbm_src_topic_attr_option_size());
    int n = static_cast<int>(opts.size());
    ASSERT_EQ(0, lbm_src_topic_dump(sources[2], &n, opts.data()));
    std::vector<std::string> lines;
    for (int i = 0; i < n; ++i) lines.push_back(std::string(opts[i].type) + " " + opts[i].oname + " " + opts[i].val);
    EXPECT_EQ((std::vector<std::string>{"source transport lbtrm", "source transport_lbtrm_multicast_address 0.0.0.0",
                                        "source transport_lbtrm_destination_port 14400",
                                        "source ume_flight_size 5000", "source ume_force_reclaim_function 0x0",
                                        "source my_own_option x"}),
              lines);
    int small = 2;
    EXPECT_EQ(-1, lbm_src_topic_dump(sources[2], &small, opts.data()));
    EXPECT_EQ(6, small);
    std::vector<lbm_config_option_t> ropts(lbm_rcv_topic_attr_option_size());
    n = static_cast<int>(ropts.size());
    ASSERT_EQ(0, lbm_rcv_topic_dump(rcv, &n, ropts.data()));
    ASSERT_EQ(2, n);
    EXPECT_STREQ("receiver", ropts[0].type);
    EXPECT_STREQ("source_notification_function", ropts[0].oname);

    // The receiver's view: one record per source, each of its source's kind.
    int num = 1;
    lbm_rcv_transport_stats_t one;
    EXPECT_EQ(-1, lbm_rcv_retrieve_all_transport_stats_ex(rcv, &num, sizeof one, &one));
    EXPECT_EQ(5, num);
    std::vector<lbm_rcv_transport_stats_t> all(num);
    ASSERT_EQ(0, lbm_rcv_retrieve_all_transport_stats_ex(rcv, &num, sizeof all[0], all.data()));
    ASSERT_EQ(5, num);
    std::multiset<int> types;
    for (auto& r : all) {
        types.insert(r.type);
        if (r.type == LBM_TRANSPORT_STAT_TCP) {
            EXPECT_EQ(2u, r.transport.tcp.lbm_msgs_rcved);
            EXPECT_EQ(7u, r.transport.tcp.bytes_rcved);
        }
        if (r.type == LBM_TRANSPORT_STAT_LBTRM) {
            EXPECT_EQ(2u, r.transport.lbtrm.lbm_msgs_rcved);
        }
    }
    EXPECT_EQ((std::multiset<int>{0, 1, 16, 32, 64}), types);

    lbm_context_stats_t cs;
    ASSERT_EQ(0, lbm_context_retrieve_stats(a, &cs));
    EXPECT_EQ(5u, cs.tr_src_topics);
    EXPECT_EQ(0u, cs.tr_rcv_topics);
}

// Deleting a receiver tells the notification's delete for each source it
// knew; nothing of it runs after the delete returns.
TEST_P(BusContractConcurrency, ReceiverDeleteEndsItsCallbacks)
{
    const Heard h = heard();
    lbm_src_t* src = h.src;
    std::atomic<bool> stop{false};
    std::thread sender([&] {
        while (!stop) lbm_src_send(src, "x", 1, LBM_SRC_NONBLOCK);
    });
    ASSERT_TRUE(sub.waitFor(100, isData));
    ASSERT_EQ(0, lbm_rcv_delete(h.rcv));
    const size_t after = sub.all().size();
    EXPECT_EQ(NotifyDelete, sub.all().back().code);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop = true;
    sender.join();
    EXPECT_EQ(after, sub.all().size());
}

// Timers run on the context thread; a cancelled one never runs.
TEST_P(BusContractConcurrency, TimersRunOnTheContextThread)
{
    lbm_context_t* a = context();
    struct Ran {
        std::promise<std::thread::id> thread;
        static int proc(lbm_context_t*, const void* clientd)
        {
            static_cast<Ran*>(const_cast<void*>(clientd))->thread.set_value(std::this_thread::get_id());
            return 0;
        }
    };
    Ran& ran = keep<Ran>();
    Ran& never = keep<Ran>();
    const int cancelled = lbm_schedule_timer(a, Ran::proc, &never, nullptr, 60000);
    ASSERT_GE(cancelled, 0);
    void* clientd = nullptr;
    ASSERT_EQ(0, lbm_cancel_timer(a, cancelled, &clientd));
    EXPECT_EQ(&never, clientd);
    EXPECT_EQ(-1, lbm_cancel_timer(a, cancelled, nullptr));
    ASSERT_GE(lbm_schedule_timer(a, Ran::proc, &ran, nullptr, 0), 0);
    auto f = ran.thread.get_future();
    ASSERT_EQ(std::future_status::ready, f.wait_for(std::chrono::seconds(20)));
    EXPECT_NE(std::this_thread::get_id(), f.get());
}

// A timer set while the context sleeps until a later one wakes it: it runs
// long before the later one is due.
TEST_P(BusContractConcurrency, AnEarlierTimerWakesAContextSleepingForALaterOne)
{
    lbm_context_t* a = context();
    struct Ran {
        std::promise<void> done;
        static int proc(lbm_context_t*, const void* clientd)
        {
            static_cast<Ran*>(const_cast<void*>(clientd))->done.set_value();
            return 0;
        }
    };
    Ran& later = keep<Ran>();
    Ran& soon = keep<Ran>();
    const int id = lbm_schedule_timer(a, Ran::proc, &later, nullptr, 600000);
    ASSERT_GE(id, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // asleep until the later one
    ASSERT_GE(lbm_schedule_timer(a, Ran::proc, &soon, nullptr, 1), 0);
    EXPECT_EQ(std::future_status::ready, soon.done.get_future().wait_for(std::chrono::seconds(20)));
    EXPECT_EQ(0, lbm_cancel_timer(a, id, nullptr));
}

// A delete that has to wait for a long callback returns only once the
// callback has ended, and no callback of the receiver starts after it.
TEST_P(BusContractConcurrency, ReceiverDeleteWaitsForALongCallback)
{
    struct Slow {
        std::promise<void> entered;
        std::atomic<int> started{0}, ended{0};
        static int received(lbm_rcv_t*, lbm_msg_t* msg, void* clientd)
        {
            auto& self = *static_cast<Slow*>(clientd);
            if (msg->type != LBM_MSG_DATA) return 0;
            if (self.started.fetch_add(1) == 0) self.entered.set_value();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            self.ended.fetch_add(1);
            return 0;
        }
    };
    Slow& slow = keep<Slow>();
    lbm_context_t* a = context();
    lbm_context_t* b = context();
    lbm_src_t* src = source(a, name("T"), pub, {});
    lbm_rcv_t* rcv = receiver(b, name("T"), Slow::received, &slow);
    lbm_src_transport_stats_t stats;
    ASSERT_TRUE(statsWithClients(src, LBM_TRANSPORT_STAT_TCP, stats));
    auto entered = slow.entered.get_future();
    for (int i = 0; i < 3; ++i) send(src, "m" + std::to_string(i));
    ASSERT_EQ(std::future_status::ready, entered.wait_for(std::chrono::seconds(20)));
    ASSERT_EQ(0, lbm_rcv_delete(rcv));
    const int started = slow.started.load();
    EXPECT_EQ(started, slow.ended.load());
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    EXPECT_EQ(started, slow.started.load());
}

// Store catch-up: once every message is stored, the catch-up's callback
// runs only after a slow receiver has handled each of them.
TEST_P(BusContractConcurrency, StoreSyncRunsAfterEveryStoredMessage)
{
    struct Slow {
        std::atomic<int> data{0};
        std::promise<std::pair<int, int>> synced; // (caught up, data handled by then)
        static int received(lbm_rcv_t*, lbm_msg_t* msg, void* clientd)
        {
            auto& self = *static_cast<Slow*>(clientd);
            if (msg->type != LBM_MSG_DATA) return 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            self.data.fetch_add(1);
            return 0;
        }
        static int sync(lbm_rcv_t*, int caughtUp, void* clientd)
        {
            auto& self = *static_cast<Slow*>(clientd);
            self.synced.set_value({caughtUp, self.data.load()});
            return 0;
        }
    };
    Slow& slow = keep<Slow>();
    lbm_context_t* a = context();
    lbm_context_t* b = context();
    lbm_src_t* src = source(a, name("T"), pub, {{"ume_store_name", name("s") + ":0:0"}});
    ASSERT_TRUE(pub.waitForCode(1, LBM_SRC_EVENT_UME_REGISTRATION_COMPLETE_EX));
    lbm_rcv_t* rcv = receiver(b, name("T"), Slow::received, &slow);
    lbm_src_transport_stats_t stats;
    ASSERT_TRUE(statsWithClients(src, LBM_TRANSPORT_STAT_TCP, stats));
    const int n = 100;
    for (int i = 0; i < n; ++i) send(src, "m" + std::to_string(i));
    ASSERT_TRUE(pub.waitForCode(n, LBM_SRC_EVENT_UME_DELIVERY_CONFIRMATION_EX));
    ASSERT_EQ(0, lbm_rcv_store_sync(rcv, Slow::sync, &slow));
    auto f = slow.synced.get_future();
    ASSERT_EQ(std::future_status::ready, f.wait_for(std::chrono::seconds(20)));
    EXPECT_EQ(std::make_pair(1, n), f.get());
}

INSTANTIATE_TEST_SUITE_P(Transports, BusContractConcurrency,
                         ::testing::Values(TransportCase{"inproc", {}},
                                           TransportCase{"nats", {}, true}),
                         [](const ::testing::TestParamInfo<TransportCase>& info) { return std::string(info.param.name); });

}
