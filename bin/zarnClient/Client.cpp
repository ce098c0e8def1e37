#include "Client.h"

#include <lbmcat/LbmCat.h>

#include <fstream>
#include <utility>

namespace zarnclient {

Client::Client(Options options, Sink sink) : _options(std::move(options)), _sink(std::move(sink)) {}

Client::~Client() { stop(); }

bool Client::fail(const std::string& what, std::string& error)
{
    error = what + ": " + lbm_errmsg();
    _failure = Failure::Bus;
    stop();
    return false;
}

bool Client::start(std::string& error)
{
    _failure = Failure::Orders;
    std::ifstream in(_options.ordersFile);
    if (!in) {
        error = "cannot read the orders file " + _options.ordersFile;
        return false;
    }
    _requests.clear();
    if (!readOrders(in, _options.replyTopic, _requests, error)) {
        error = _options.ordersFile + ": " + error;
        return false;
    }
    _failure = Failure::None;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _progress = Progress();
        _reports = 0;
        for (const Request& r : _requests) _progress.expect(r);
    }
    _deadline = std::chrono::steady_clock::now() + _options.timeout;

    std::vector<std::pair<const char*, std::string>> settings;
    if (!_options.natsUrl.empty()) {
        settings = {{"bus_transport", "nats"}, {"nats_url", _options.natsUrl}};
        if (!_options.natsPrefix.empty()) settings.emplace_back("nats_subject_prefix", _options.natsPrefix);
    }
    lbm_context_attr_t* attr = nullptr;
    if (lbm_context_attr_create(&attr) < 0) return fail("cannot open the bus", error);
    bool ok = true;
    for (const auto& [name, value] : settings)
        ok = ok && lbm_context_attr_str_setopt(attr, name, value.c_str()) == LBM_OK;
    ok = ok && lbm_context_create(&_ctx, attr) == LBM_OK;
    lbm_context_attr_delete(attr);
    if (!ok) {
        _ctx = nullptr;
        return fail(_options.natsUrl.empty() ? "cannot open the bus" : "cannot reach the bus at " + _options.natsUrl,
                    error);
    }

    lbm_topic_t* topic = nullptr;
    if (lbm_rcv_topic_lookup(&topic, _ctx, _options.replyTopic.c_str(), nullptr) < 0
        || lbm_rcv_create(&_rcv, _ctx, topic, onReport, this, nullptr) < 0) {
        _rcv = nullptr;
        return fail("cannot receive on " + _options.replyTopic, error);
    }
    if (lbm_src_topic_alloc(&topic, _ctx, _options.requestTopic.c_str(), nullptr) < 0
        || lbm_src_create(&_src, _ctx, topic, nullptr, nullptr, nullptr) < 0) {
        _src = nullptr;
        return fail("cannot publish on " + _options.requestTopic, error);
    }
    _sent = 0;
    for (const Request& r : _requests) {
        if (lbm_src_send(_src, r.wire.data(), r.wire.size(), LBM_MSG_FLUSH) < 0)
            return fail("the request of line " + std::to_string(r.line) + " was not sent", error);
        ++_sent;
    }
    return true;
}

bool Client::wait()
{
    std::unique_lock<std::mutex> lock(_mutex);
    return _changed.wait_until(lock, _deadline, [this] { return _progress.done(); });
}

void Client::stop()
{
    if (_rcv) lbm_rcv_delete(_rcv);
    _rcv = nullptr;
    if (_src) lbm_src_delete(_src);
    _src = nullptr;
    // Sends what is still queued before it closes.
    if (_ctx) lbm_context_delete(_ctx);
    _ctx = nullptr;
}

bool Client::done() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _progress.done();
}

size_t Client::reportsSeen() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _reports;
}

std::vector<std::string> Client::waiting() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _progress.waiting();
}

int Client::onReport(lbm_rcv_t*, lbm_msg_t* msg, void* clientd)
{
    static_cast<Client*>(clientd)->report(*msg);
    return 0;
}

void Client::report(const lbm_msg_t& msg)
{
    if (msg.type != LBM_MSG_DATA) return;
    // Printed before it counts: once wait returns, its line is out.
    _sink(lbmcat::payloadText(msg.data, msg.len) + '\n');
    Report report;
    const bool readable = readReport(msg.data, msg.len, report);
    std::lock_guard<std::mutex> lock(_mutex);
    ++_reports;
    if (readable) _progress.seen(report);
    if (_progress.done()) _changed.notify_all();
}

}
