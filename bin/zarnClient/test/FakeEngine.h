#pragma once
// A stand-in for the engine in the client's tests: a receiver on the request
// topic that answers each request with the reports its script names for the
// request's MsgType, on the reply topic, each carrying the request's ClOrdID,
// OrderUUId and OrderVId. Reports alternate between binary and text FIX.
#include <lbm/lbm.h>

#include <ZV/fixMessage/fixBinMessage/Message.h>
#include <ZV/fixMessage/fixBinMessage/MessageFactory.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace zarnclienttest {

// Per MsgType of a request, the (MsgType, OrdStatus) of each report.
using Script = std::map<char, std::vector<std::pair<const char*, const char*>>>;

class FakeEngine {
public:
    // natsUrl empty: the in-process bus.
    FakeEngine(const std::string& requestTopic, const std::string& replyTopic, Script script,
               const std::string& natsUrl = std::string())
        : _script(std::move(script))
    {
        lbm_context_attr_t* attr = nullptr;
        lbm_context_attr_create(&attr);
        if (!natsUrl.empty()) {
            lbm_context_attr_str_setopt(attr, "bus_transport", "nats");
            lbm_context_attr_str_setopt(attr, "nats_url", natsUrl.c_str());
        }
        lbm_context_create(&_ctx, attr);
        lbm_context_attr_delete(attr);
        if (!_ctx) return;
        lbm_topic_t* t = nullptr;
        if (lbm_src_topic_alloc(&t, _ctx, replyTopic.c_str(), nullptr) != LBM_OK
            || lbm_src_create(&_src, _ctx, t, nullptr, nullptr, nullptr) != LBM_OK)
            return;
        if (lbm_rcv_topic_lookup(&t, _ctx, requestTopic.c_str(), nullptr) == LBM_OK)
            lbm_rcv_create(&_rcv, _ctx, t, onRequest, this, nullptr);
    }
    ~FakeEngine()
    {
        if (_rcv) lbm_rcv_delete(_rcv);
        if (_src) lbm_src_delete(_src);
        if (_ctx) lbm_context_delete(_ctx);
    }
    FakeEngine(const FakeEngine&) = delete;
    FakeEngine& operator=(const FakeEngine&) = delete;

    bool ready() const noexcept { return _rcv != nullptr; }
    // The return addresses (7202) of the requests heard so far.
    std::vector<std::string> returnAddresses() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _returnAddresses;
    }

private:
    static int onRequest(lbm_rcv_t*, lbm_msg_t* msg, void* clientd)
    {
        if (msg->type == LBM_MSG_DATA) static_cast<FakeEngine*>(clientd)->answer(*msg);
        return 0;
    }

    void answer(const lbm_msg_t& msg)
    {
        using kre::fix::bin::Message;
        const std::unique_ptr<Message> request(kre::fix::bin::MessageFactory::allocate(msg.data, msg.len));
        if (!request) return;
        std::string type, returnAddress;
        request->getPair(35, type);
        request->getPair(7202, returnAddress);
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _returnAddresses.push_back(returnAddress);
        }
        const auto reports = _script.find(type.empty() ? '?' : type[0]);
        if (reports == _script.end()) return;
        for (const auto& [reportType, status] : reports->second) {
            Message report;
            report.setPair(8, "FIX.4.2");
            report.setPair(35, reportType);
            for (int tag : {11, 10914, 10916}) request->copyTag(report, tag, true);
            report.setPair(39, status);
            const std::string bytes = _binary ? report.asBinBuffer() : report.asAsciiBuffer('\x01', false);
            _binary = !_binary;
            lbm_src_send(_src, bytes.data(), bytes.size(), LBM_MSG_FLUSH);
        }
    }

    const Script _script;
    bool _binary = true; // context thread only
    mutable std::mutex _mutex;
    std::vector<std::string> _returnAddresses;
    lbm_context_t* _ctx = nullptr;
    lbm_src_t* _src = nullptr;
    lbm_rcv_t* _rcv = nullptr;
};

}
