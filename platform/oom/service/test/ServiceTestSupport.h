#pragma once
// What the service tests share: FIX text as binary messages, a temporary
// folder, and the engine's side of the bus (its request and report sources)
// beside a service and a client.
#include <oom/BusTransport.h>
#include <oom/service/Service.h>

#include <oom/service/test-support/FixText.h>
#include <lbm/lbm.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace oomtest {

class TempFolder {
public:
    TempFolder()
    {
        char tmpl[] = "/tmp/oomtest-XXXXXX";
        if (::mkdtemp(tmpl)) _path = tmpl;
    }
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(_path, ec);
    }
    const std::string& path() const noexcept { return _path; }

private:
    std::string _path;
};

inline const std::string RequestTopic = "prod/us/zarn/1/oms/REQ/AtoM";
inline const std::string ReplyTopic = "prod/us/oms/1/zarn/RSP/AtoM";
inline const std::string RecoveryTopic = "prod/us/zarn/1/oms/REC/AtoM";

using Options = std::vector<std::pair<std::string, std::string>>;

inline lbm_context_t* makeContext(const Options& options)
{
    lbm_context_attr_t* attr = nullptr;
    lbm_context_attr_create(&attr);
    for (const auto& [n, v] : options) lbm_context_attr_str_setopt(attr, n.c_str(), v.c_str());
    lbm_context_t* ctx = nullptr;
    EXPECT_EQ(LBM_OK, lbm_context_create(&ctx, attr)) << lbm_errmsg();
    lbm_context_attr_delete(attr);
    return ctx;
}


// The engine's side: a persistent source on the request topic and one on
// the report topic, as the client and the engine have them.
class EngineSide {
public:
    explicit EngineSide(const Options& options) : _ctx(makeContext(options))
    {
        _req = source(RequestTopic);
        _rsp = source(ReplyTopic);
    }
    ~EngineSide()
    {
        if (_ctx) lbm_context_delete(_ctx);
    }
    void request(const std::string& text) { send(_req, text); }
    void report(const std::string& text) { send(_rsp, text); }
    // Until a receiver hears both sources.
    bool heard()
    {
        for (int i = 0; i < 20000; ++i) {
            if (clients(_req) && clients(_rsp)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // Until the stores hold n messages of the two sources.
    bool stored(int n)
    {
        for (int i = 0; i < 20000 && _stable.load() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return _stable.load() >= n;
    }

private:
    static bool clients(lbm_src_t* src)
    {
        lbm_src_transport_stats_t st;
        return lbm_src_retrieve_transport_stats(src, &st) == LBM_OK && st.transport.tcp.num_clients > 0;
    }
    lbm_src_t* source(const std::string& topic)
    {
        lbm_src_topic_attr_t* attr = nullptr;
        lbm_src_topic_attr_create(&attr);
        lbm_src_topic_attr_str_setopt(attr, "ume_store_name", "zarnstore");
        lbm_topic_t* t = nullptr;
        lbm_src_t* src = nullptr;
        EXPECT_EQ(LBM_OK, lbm_src_topic_alloc(&t, _ctx, topic.c_str(), attr));
        lbm_src_topic_attr_delete(attr);
        EXPECT_EQ(LBM_OK, lbm_src_create(&src, _ctx, t, events, this, nullptr)) << lbm_errmsg();
        return src;
    }
    static void send(lbm_src_t* src, const std::string& text)
    {
        const std::string bytes = binary(text);
        ASSERT_FALSE(bytes.empty()) << text;
        ASSERT_EQ(LBM_OK, lbm_src_send(src, bytes.data(), bytes.size(), 0)) << lbm_errmsg();
    }

    static int events(lbm_src_t*, int event, void*, void* clientd)
    {
        if (event == LBM_SRC_EVENT_UME_MESSAGE_STABLE_EX) static_cast<EngineSide*>(clientd)->_stable.fetch_add(1);
        return 0;
    }

    lbm_context_t* _ctx;
    std::atomic<int> _stable{0};
    lbm_src_t* _req = nullptr;
    lbm_src_t* _rsp = nullptr;
};

// One order's messages.
inline std::string newOrder(const std::string& uuid)
{
    return "35=D|10914=" + uuid + "|10916=1|11=c" + uuid + "|55=IBM|54=1|38=300|44=150|7202=" + ReplyTopic;
}
inline std::string ack(const std::string& uuid)
{
    return "35=8|150=0|39=0|10914=" + uuid + "|10916=1|7319=IBM.N|7202=" + ReplyTopic
           + "|7565=OWN|12461=1|38=300|14=0|151=300";
}
inline std::string reject(const std::string& uuid) { return "35=8|150=8|39=8|10914=" + uuid + "|10916=1"; }

// The client's products: IBM.N only.
inline kre::product::Data::Ptr products(const std::string& marketId)
{
    if (marketId != "IBM.N") return {};
    return kre::product::Data::make(kre::product::Data(RWCString("IBM.N")));
}

inline kre::oom::service::Config serviceConfig(const std::string& folder, const Options& options)
{
    kre::oom::service::Config c;
    c.routes.push_back({RequestTopic, RecoveryTopic, {ReplyTopic}});
    c.contextOptions = options;
    c.storeFolder = folder;
    return c;
}

}
