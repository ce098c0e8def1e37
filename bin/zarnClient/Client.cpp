#include "Client.h"

#include <lbmcat/LbmCat.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>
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
    std::ostringstream text;
    text << in.rdbuf();
    std::vector<Request> requests;
    if (!readOrders(text.str(), requests, error)) return false;
    _failure = Failure::None;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _progress = Progress();
        // Not more than a million ahead: a long run grows its tables as it goes.
        _progress.reserve(std::min<size_t>(requests.size() * size_t(_options.repeat), size_t(1) << 20));
        _reports = 0;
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
    lbm_src_topic_attr_t* srcAttr = nullptr;
    if (lbm_src_topic_attr_create(&srcAttr) < 0) return fail("cannot publish on " + _options.requestTopic, error);
    for (const std::string& store : _options.stores)
        ok = ok && lbm_src_topic_attr_str_setopt(srcAttr, "ume_store_name", store.c_str()) == LBM_OK;
    ok = ok && lbm_src_topic_alloc(&topic, _ctx, _options.requestTopic.c_str(), srcAttr) == LBM_OK
         && lbm_src_create(&_src, _ctx, topic, nullptr, nullptr, nullptr) == LBM_OK;
    lbm_src_topic_attr_delete(srcAttr);
    if (!ok) {
        _src = nullptr;
        return fail("cannot publish on " + _options.requestTopic, error);
    }
    if (!awaitReceiver()) {
        error = "no receiver of " + _options.requestTopic + " within the time-out";
        stop();
        _failure = Failure::NoReceiver;
        return false;
    }
    _sent = 0;
    _firstSend = std::chrono::steady_clock::now();
    for (unsigned pass = 0; pass < _options.repeat; ++pass) {
        // Every pass after the first has fresh order ids.
        if (pass > 0) renewOrderIds(requests);
        if (!send(requests, error)) return false;
    }
    return true;
}

bool Client::readOrders(const std::string& text, std::vector<Request>& requests, std::string& error) const
{
    std::istringstream in(text);
    requests.clear();
    if (zarnclient::readOrders(in, _options.replyTopic, requests, error)) return true;
    error = _options.ordersFile + ": " + error;
    return false;
}

bool Client::awaitReceiver()
{
    while (!_cancelled.load()) {
        lbm_src_transport_stats_t stats{};
        if (lbm_src_retrieve_transport_stats(_src, &stats) == LBM_OK && stats.transport.tcp.num_clients >= _options.receivers)
            return true;
        if (std::chrono::steady_clock::now() >= _deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

bool Client::send(const std::vector<Request>& requests, std::string& error)
{
    using Clock = std::chrono::steady_clock;
    for (const Request& r : requests) {
        if (_cancelled.load()) return fail("cancelled", error);
        if (_options.rate > 0) {
            // An absolute schedule: a late send does not delay the next.
            const auto due = _firstSend + std::chrono::duration_cast<Clock::duration>(
                                              std::chrono::duration<double>(double(_sent) / _options.rate));
            std::this_thread::sleep_until(due);
        }
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _progress.expect(r, Clock::now());
        }
        if (lbm_src_send(_src, r.wire.data(), r.wire.size(), LBM_MSG_FLUSH) < 0)
            return fail("the request of line " + std::to_string(r.line) + " was not sent", error);
        ++_sent;
    }
    return true;
}

bool Client::wait()
{
    std::unique_lock<std::mutex> lock(_mutex);
    _changed.wait_until(lock, _deadline, [this] { return _progress.done() || _cancelled.load(); });
    return _progress.done();
}

void Client::cancel()
{
    _cancelled.store(true);
    std::lock_guard<std::mutex> lock(_mutex);
    _changed.notify_all();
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

size_t Client::repeatedReports() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _progress.repeatedReports();
}

std::vector<std::chrono::nanoseconds> Client::roundTrips() const
{
    std::vector<std::chrono::nanoseconds> out;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        out = _progress.roundTrips();
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::chrono::nanoseconds Client::sendingToLastReport() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _lastReport > _firstSend ? _lastReport - _firstSend : std::chrono::nanoseconds(0);
}

int Client::onReport(lbm_rcv_t*, lbm_msg_t* msg, void* clientd)
{
    static_cast<Client*>(clientd)->report(*msg);
    return 0;
}

void Client::report(const lbm_msg_t& msg)
{
    // A message with properties is the source's control message (a
    // handshake), not a report.
    if (msg.type != LBM_MSG_DATA || msg.properties != nullptr) return;
    const auto at = std::chrono::steady_clock::now();
    // Printed before it counts: once wait returns, its line is out.
    if (!_options.quiet) _sink(lbmcat::payloadText(msg.data, msg.len) + '\n');
    Report report;
    const bool readable = readReport(msg.data, msg.len, report);
    std::lock_guard<std::mutex> lock(_mutex);
    ++_reports;
    _lastReport = at;
    if (readable) _progress.seen(report, at);
    if (_progress.done()) _changed.notify_all();
}

}
