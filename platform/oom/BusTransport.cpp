#include <oom/BusTransport.h>
#include <oom/Wire.h>

#include <product/Manager.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <thread>
#include <unordered_map>

namespace kre::oom {

namespace {

using Clock = std::chrono::steady_clock;

int noSourceEvents(lbm_src_t*, int, void*, void*) { return 0; }

// One query's answer as its responses come, on the context thread.
struct Call {
    std::mutex mutex;
    std::condition_variable cv;
    wire::AnswerReader reader;
    wire::AnswerReader::State state = wire::AnswerReader::More;
    RecoveryResult result;
    std::vector<wire::Order> orders;

    static int response(lbm_request_t*, lbm_msg_t* msg, void* clientd)
    {
        auto& call = *static_cast<Call*>(clientd);
        if (msg->type != LBM_MSG_RESPONSE) return 0;
        std::lock_guard<std::mutex> lock(call.mutex);
        if (call.state != wire::AnswerReader::More) return 0;
        call.state = call.reader.take(std::string_view(msg->data, msg->len), call.result, call.orders);
        if (call.state != wire::AnswerReader::More) call.cv.notify_all();
        return 0;
    }
};

bool heard(lbm_src_t* src)
{
    lbm_src_transport_stats_t stats;
    return lbm_src_retrieve_transport_stats(src, &stats) == LBM_OK && stats.transport.tcp.num_clients > 0;
}

RecoveryResult failure(ReturnCode::Value code)
{
    RecoveryResult r;
    r.code = code;
    return r;
}

}

BusTransport::BusTransport(lbm_context_t* context, ProductResolver resolver)
    : _context(context), _resolver(resolver ? std::move(resolver) : ProductResolver(&BusTransport::processProduct))
{
}

BusTransport::~BusTransport()
{
    for (auto& entry : _sources) lbm_src_delete(entry.second);
}

kre::product::Data::Ptr BusTransport::processProduct(const std::string& marketId)
{
    kre::product::Manager::ProductList products;
    if (!kre::product::Manager::instance().getProduct(kre::product::SecurityIdType::MarketID, RWCString(marketId),
                                                      products, false)
        || products.empty())
        return {};
    return products.front();
}

lbm_src_t* BusTransport::source(const std::string& topic)
{
    std::lock_guard<std::mutex> lock(_mutex);
    auto it = _sources.find(topic);
    if (it != _sources.end()) return it->second;
    lbm_topic_t* t = nullptr;
    lbm_src_t* src = nullptr;
    if (lbm_src_topic_alloc(&t, _context, topic.c_str(), nullptr) != LBM_OK
        || lbm_src_create(&src, _context, t, noSourceEvents, nullptr, nullptr) != LBM_OK)
        return nullptr;
    _sources.emplace(topic, src);
    return src;
}

RecoveryResult BusTransport::recover(const RWCString& topic, const RecoveryCriteria*, unsigned long timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    lbm_src_t* src = source(topic.std());
    if (!src) return failure(ReturnCode::RequestSendingFailure);
    // A new source is heard once the service's receiver has learnt of it.
    while (!heard(src)) {
        if (Clock::now() >= deadline) return failure(ReturnCode::RequestSendingFailure);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    auto call = std::make_unique<Call>();
    const std::string query = wire::encodeQuery(topic.std());
    lbm_request_t* request = nullptr;
    if (lbm_send_request(&request, src, query.data(), query.size(), &Call::response, call.get(), nullptr, 0) != LBM_OK)
        return failure(ReturnCode::RequestSendingFailure);
    {
        std::unique_lock<std::mutex> lock(call->mutex);
        call->cv.wait_until(lock, deadline, [&] { return call->state != wire::AnswerReader::More; });
    }
    lbm_request_delete(request); // no response callback runs after this
    if (call->state == wire::AnswerReader::More) return failure(ReturnCode::WaitForResponseTimeout);
    if (call->state == wire::AnswerReader::Failed || !call->result.code) return failure(call->result.code.value());

    RecoveryResult result = std::move(call->result);
    result.orders.reserve(call->orders.size());
    std::unordered_map<std::string, kre::product::Data::Ptr> products;
    for (wire::Order& o : call->orders) {
        OrderData order(std::move(o.uuid), std::move(o.requestTopic));
        OrderState& state = order.state();
        state.setPendingNew(o.flags & wire::PendingNewFlag);
        state.setPendingReplace(o.flags & wire::PendingReplaceFlag);
        state.setPendingCancel(o.flags & wire::PendingCancelFlag);
        state.setPartiallyFilled(o.flags & wire::PartiallyFilledFlag);
        state.setReplaced(o.flags & wire::ReplacedFlag);
        state.setOrderStatus(static_cast<OrderState::Status>(o.status));
        for (const auto& [tag, value] : o.fields[Current]) {
            if (tag != 7319) continue;
            auto found = products.find(value);
            if (found == products.end()) found = products.emplace(value, _resolver(value)).first;
            state.setProduct(found->second);
            break;
        }
        for (int kind = Current; kind <= Cancel; ++kind)
            if (!o.fields[kind].empty()) order.setFields(static_cast<TradingDataType>(kind), std::move(o.fields[kind]));
        result.orders.push_back(std::move(order));
    }
    return result;
}

void installBusTransport(lbm_context_t* context)
{
    // Kept to the end of the process: the engine may ask on any restart path.
    auto* transport = new BusTransport(context);
    recovery::setTransport([transport](const RWCString& topic, const RecoveryCriteria* criteria,
                                       unsigned long timeoutMs) { return transport->recover(topic, criteria, timeoutMs); });
}

}
