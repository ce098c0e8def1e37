#include <oom/service/Service.h>

#include <toolkit/QVXml.h>

#include <pthread.h>

#include <algorithm>
#include <future>
#include <set>
#include <string_view>

namespace kre::oom::service {

bool Config::readBusFile(const std::string& path, const std::string& requestPrefix, const std::string& recoverPrefix,
                         std::string& error)
{
    const QVHDOMDocumentPtr doc = QVHDOMDocument::parseFile(path);
    const QVHDOMElementPtr root = doc ? doc->getRootElement() : nullptr;
    if (!root) {
        error = "cannot read the bus file " + path;
        return false;
    }
    std::map<std::string, std::string> domains;
    for (const auto& d : root->getChildElements("Domain")) {
        std::string name, prefix;
        d->getAttribute("name", name);
        d->getAttribute("prefix", prefix);
        domains[name] = prefix;
    }
    const std::string lead = requestPrefix + "/";
    for (const auto& ctx : root->getChildElements("Context")) {
        std::vector<Route> found;
        for (const auto& rcv : ctx->getChildElements("Receiver")) {
            std::string topic;
            rcv->getAttribute("topic", topic);
            if (topic.size() <= lead.size() || topic.compare(0, lead.size(), lead) != 0) continue;
            Route r{topic, recoverPrefix + "/" + topic.substr(lead.size()), {}};
            for (const auto& reply : rcv->getChildElements("ReplyTopic")) {
                std::string name;
                if (reply->getAttribute("name", name) && !name.empty()) r.replyTopics.push_back(name);
            }
            found.push_back(std::move(r));
        }
        if (found.empty()) continue;
        if (!routes.empty()) {
            error = "the request topics of " + path + " are in more than one context";
            return false;
        }
        routes = std::move(found);
        std::string transport, domain;
        ctx->getAttribute("transport", transport);
        ctx->getAttribute("domain", domain);
        bool prefixSet = false;
        if (!transport.empty()) contextOptions.emplace_back("bus_transport", transport);
        for (const auto& o : ctx->getChildElements("Option")) {
            std::string name, value;
            o->getAttribute("name", name);
            o->getAttribute("value", value);
            if (name.rfind("nats_", 0) != 0) continue; // the engine's own tuning stays the engine's
            prefixSet = prefixSet || name == "nats_subject_prefix";
            contextOptions.emplace_back(name, value);
        }
        if (transport == "nats" && !prefixSet && !domains[domain].empty())
            contextOptions.emplace_back("nats_subject_prefix", domains[domain]);
    }
    if (routes.empty()) {
        error = "no receiver of " + lead + "BUCKET in " + path;
        return false;
    }
    return true;
}

Service::Service(Config config) : _config(std::move(config)) {}

Service::~Service() { stop(); }

std::string Service::lastError() const
{
    std::lock_guard<std::mutex> lock(_writeMutex);
    return _lastError;
}

bool Service::listen(const std::string& topic, Listener& l, lbm_rcv_cb_proc proc)
{
    lbm_topic_t* t = nullptr;
    return lbm_rcv_topic_lookup(&t, _context, topic.c_str(), nullptr) == LBM_OK
           && lbm_rcv_create(&l.rcv, _context, t, proc, &l, nullptr) == LBM_OK;
}

bool Service::start(std::string& error)
{
    if (!_store.open(_config.storeFolder, _states, _positions, error)) return false;
    if (!_writer.joinable()) {
        _writerStopping = false;
        _writer = std::thread([this] { writeLoop(); });
        pthread_setname_np(_writer.native_handle(), "oom-writer");
    }
    lbm_context_attr_t* attr = nullptr;
    lbm_context_attr_create(&attr);
    bool named = false;
    for (const auto& [name, value] : _config.contextOptions) {
        lbm_context_attr_str_setopt(attr, name.c_str(), value.c_str());
        named = named || name == "context_name";
    }
    if (!named) lbm_context_attr_str_setopt(attr, "context_name", "orderStateService");
    const int rc = lbm_context_create(&_context, attr);
    lbm_context_attr_delete(attr);
    if (rc != LBM_OK) {
        error = std::string("cannot open the bus context: ") + lbm_errmsg();
        _context = nullptr;
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(_writeMutex);
        _releaseOn = _context;
    }
    std::set<std::string> replies;
    auto add = [&](const std::string& topic, const Route* route, bool requests, lbm_rcv_cb_proc proc) {
        auto listener = std::make_unique<Listener>();
        listener->service = this;
        listener->route = route;
        listener->requests = requests;
        _listeners.push_back(std::move(listener));
        if (listen(topic, *_listeners.back(), proc)) return true;
        error = "cannot hear " + topic + ": " + lbm_errmsg();
        _listeners.pop_back();
        return false;
    };
    for (const Route& r : _config.routes) {
        if (!add(r.requestTopic, &r, true, onData)) return false;
        for (const auto& reply : r.replyTopics)
            if (replies.insert(reply).second && !add(reply, nullptr, false, onData)) return false;
    }
    for (const Route& r : _config.routes)
        if (!add(r.recoveryTopic, &r, false, onQuery)) return false;
    return true;
}

void Service::stop()
{
    if (_context) closeContext();
    {
        std::lock_guard<std::mutex> lock(_writeMutex);
        _writerStopping = true;
    }
    _writeWake.notify_all();
    if (_writer.joinable()) _writer.join();
    releaseCommitted(); // the context is gone: its timer will not
    _store.close();
}

void Service::closeContext()
{
    for (auto& l : _listeners)
        if (l->rcv) lbm_rcv_delete(l->rcv);
    // The last batch and the open queries, on the context's thread.
    std::promise<void> done;
    struct Last {
        Service* self;
        std::promise<void>* done;
        static int run(lbm_context_t*, const void* clientd)
        {
            const auto* last = static_cast<const Last*>(clientd);
            last->self->flush();
            last->self->waitWritten();
            last->self->releaseCommitted();
            for (auto& q : last->self->_queries) lbm_msg_delete(q->msg);
            last->self->_queries.clear();
            last->done->set_value();
            return 0;
        }
    } last{this, &done};
    if (lbm_schedule_timer(_context, Last::run, &last, nullptr, 0) >= 0) done.get_future().wait();
    {
        std::lock_guard<std::mutex> lock(_writeMutex);
        _releaseOn = nullptr;
    }
    lbm_context_delete(_context);
    _context = nullptr;
    _listeners.clear();
}

int Service::onData(lbm_rcv_t*, lbm_msg_t* msg, void* clientd)
{
    auto& l = *static_cast<Listener*>(clientd);
    if (msg->type == LBM_MSG_DATA) l.service->data(l, msg);
    return 0;
}

void Service::data(Listener& l, lbm_msg_t* msg)
{
    // A topic's messages come from one source at a time: its records are
    // looked up when another's message comes, and the batch's record once
    // per batch.
    const char* source = msg->source ? msg->source : "";
    if (!l.sourceKnown || l.source != source) {
        l.source = source;
        const auto pos = _positions.find(l.source);
        l.applied = pos == _positions.end() ? nullptr : &pos->second;
        l.changed = nullptr;
        l.sourceKnown = true;
    }
    if (l.applied && msg->sequence_number <= *l.applied) return; // applied before
    const FieldViews fields = _reader.read(msg->data, msg->len);
    if (!fields.empty()) {
        if (l.requests)
            _states.request(l.route->recoveryTopic, l.route->requestTopic, fields);
        else
            _states.report(fields);
    }
    if (!l.applied) l.applied = &_positions[l.source];
    *l.applied = msg->sequence_number;
    if (!l.changed || l.changedIn != _batches) {
        l.changed = &_changedPositions[l.source];
        l.changedIn = _batches;
    }
    *l.changed = msg->sequence_number;
    lbm_msg_retain(msg);
    _batch.push_back(msg);
    _applied.fetch_add(1, std::memory_order_relaxed);
    if (_batch.size() >= _config.batchMessages) {
        flush();
    } else if (!_flushScheduled) {
        _flushScheduled = lbm_schedule_timer(_context, onFlushTimer, this, nullptr, _config.flushMs) >= 0;
    }
}

int Service::onFlushTimer(lbm_context_t*, const void* clientd)
{
    auto* self = const_cast<Service*>(static_cast<const Service*>(clientd));
    self->_flushScheduled = false;
    self->flush();
    return 0;
}

void Service::flush()
{
    if (_batch.empty()) return;
    Written w;
    {
        // The memory of a batch written before, so that the buffers are not made anew.
        std::lock_guard<std::mutex> lock(_writeMutex);
        if (!_spare.empty()) {
            w.changes = std::move(_spare.back());
            _spare.pop_back();
        }
    }
    w.changes.bytes.clear();
    w.changes.entries.clear();
    w.changes.positions.clear();
    for (const Entry* e : _states.takeChanged()) w.changes.add(*e);
    w.changes.positions.swap(_changedPositions);
    ++_batches;
    w.messages.swap(_batch);
    {
        std::lock_guard<std::mutex> lock(_writeMutex);
        _toWrite.push_back(std::move(w));
        ++_handed;
    }
    _writeWake.notify_one();
}

void Service::waitWritten()
{
    std::unique_lock<std::mutex> lock(_writeMutex);
    const std::uint64_t target = _handed, failures = _failures;
    _writeDone.wait(lock, [&] { return _written >= target || _failures != failures || !_writer.joinable(); });
}

// Every batch waiting goes into one transaction. A failed one keeps them
// all, messages retained (the bus gives them again should the process
// end), and is tried again with what comes next, or a little later.
void Service::writeLoop()
{
    std::unique_lock<std::mutex> lock(_writeMutex);
    bool retry = false;
    for (;;) {
        if (retry)
            _writeWake.wait_for(lock, std::chrono::milliseconds(100));
        else
            _writeWake.wait(lock, [this] { return _writerStopping || !_toWrite.empty(); });
        if (_toWrite.empty()) {
            if (_writerStopping) return;
            continue;
        }
        std::deque<Written> batches;
        batches.swap(_toWrite);
        lock.unlock();
        std::vector<const Changes*> changes;
        for (const Written& w : batches) changes.push_back(&w.changes);
        std::string error;
        const bool ok = _store.commit(changes, error);
        if (ok) _commits.fetch_add(1, std::memory_order_relaxed);
        lock.lock();
        if (ok) {
            _written += batches.size();
            retry = false;
            // Let go on the context's thread, which made them.
            for (Written& w : batches) {
                _committed.insert(_committed.end(), w.messages.begin(), w.messages.end());
                if (_spare.size() < 4) _spare.push_back(std::move(w.changes));
            }
            if (!_releaseScheduled && _releaseOn)
                _releaseScheduled = lbm_schedule_timer(_releaseOn, onReleaseTimer, this, nullptr, 0) >= 0;
        } else {
            _lastError = error;
            ++_failures;
            // In front of what came meanwhile, in order.
            for (auto it = batches.rbegin(); it != batches.rend(); ++it) _toWrite.push_front(std::move(*it));
            retry = true;
            if (_writerStopping) {
                // The receivers are gone: letting go acknowledges nothing.
                for (Written& w : _toWrite)
                    for (lbm_msg_t* m : w.messages) lbm_msg_delete(m);
                _toWrite.clear();
                _writeDone.notify_all();
                return;
            }
        }
        _writeDone.notify_all();
    }
}

int Service::onReleaseTimer(lbm_context_t*, const void* clientd)
{
    const_cast<Service*>(static_cast<const Service*>(clientd))->releaseCommitted();
    return 0;
}

void Service::releaseCommitted()
{
    std::vector<lbm_msg_t*> messages;
    {
        std::lock_guard<std::mutex> lock(_writeMutex);
        messages.swap(_committed);
        _releaseScheduled = false;
    }
    for (lbm_msg_t* m : messages) lbm_msg_delete(m);
}

int Service::onQuery(lbm_rcv_t*, lbm_msg_t* msg, void* clientd)
{
    auto& l = *static_cast<Listener*>(clientd);
    Service& self = *l.service;
    if (msg->type != LBM_MSG_REQUEST || !msg->response) return 0;
    std::string asked;
    if (!wire::decodeQuery(std::string_view(msg->data, msg->len), asked)) {
        wire::AnswerWriter w;
        for (const std::string& r : w.finish(ReturnCode::InvalidProtocol))
            lbm_send_response(msg->response, r.data(), r.size(), 0);
        return 0;
    }
    lbm_msg_retain(msg);
    self._queries.push_back(std::make_unique<Query>(Query{msg, l.route->recoveryTopic, 0, true, &self}));
    Query& q = *self._queries.back();
    std::vector<lbm_rcv_t*> data;
    for (auto& d : self._listeners)
        if (d->rcv && d.get() != &l && (d->requests || d->route == nullptr)) data.push_back(d->rcv);
    q.waiting = data.size();
    if (data.empty()) {
        self.answer(q);
        return 0;
    }
    // Answered once the last receiver has caught up.
    struct Ticket {
        Service* self;
        Query* q;
    };
    for (lbm_rcv_t* rcv : data) {
        auto* ticket = new Ticket{&self, &q};
        if (lbm_rcv_store_sync(
                rcv,
                [](lbm_rcv_t*, int caughtUp, void* clientd) {
                    std::unique_ptr<Ticket> t(static_cast<Ticket*>(clientd));
                    t->q->caughtUp = t->q->caughtUp && caughtUp;
                    if (--t->q->waiting == 0) t->self->answer(*t->q);
                    return 0;
                },
                ticket)
            != LBM_OK) {
            delete ticket;
            q.caughtUp = false;
            if (--q.waiting == 0) self.answer(q);
        }
    }
    return 0;
}

void Service::answer(Query& q)
{
    flush();
    waitWritten();
    const std::vector<Fault>* faults = _config.faults.of(q.topic);
    if (faults)
        for (const Fault& f : *faults)
            if (f.kind == Fault::Delay) {
                // The query itself goes with the timer: a stop before it
                // fires clears the queries, and nothing else is left behind.
                lbm_schedule_timer(
                    _context,
                    [](lbm_context_t*, const void* clientd) {
                        Query& later = *static_cast<Query*>(const_cast<void*>(clientd));
                        later.self->respond(later.msg, later.topic, later.caughtUp);
                        later.self->finished(later);
                        return 0;
                    },
                    &q, nullptr, f.value);
                return;
            }
    respond(q.msg, q.topic, q.caughtUp);
    finished(q);
}

void Service::finished(Query& q)
{
    lbm_msg_delete(q.msg);
    _queries.erase(std::remove_if(_queries.begin(), _queries.end(), [&](const auto& p) { return p.get() == &q; }),
                   _queries.end());
}

void Service::respond(lbm_msg_t* msg, const std::string& topic, bool caughtUp)
{
    wire::AnswerWriter w;
    std::vector<std::string> responses;
    const std::vector<Fault>* faults = _config.faults.of(topic);
    const Fault* code = nullptr;
    if (faults)
        for (const Fault& f : *faults)
            if (f.kind == Fault::Code) code = &f;
    if (!caughtUp) {
        responses = w.finish(ReturnCode::UnknownError);
    } else if (code) {
        responses = w.finish(ReturnCode::fromInt(static_cast<int>(code->value)));
    } else if (!faults) {
        _states.answer(topic, w);
        responses = w.finish(ReturnCode::Success);
    } else {
        std::vector<const Entry*> closedEntries, liveEntries;
        _states.collect(topic, closedEntries, liveEntries);
        std::vector<wire::Order> orders;
        std::vector<std::pair<std::string, std::uint32_t>> closed;
        for (const Entry* e : liveEntries) orders.push_back(e->order);
        for (const Entry* e : closedEntries) closed.emplace_back(e->order.uuid, e->vid);
        damageOrders(*faults, orders, closed);
        for (const auto& [uuid, vid] : closed) w.add(uuid, vid, {});
        for (const wire::Order& o : orders) w.add(o);
        responses = w.finish(ReturnCode::Success);
        damageResponses(*faults, responses);
    }
    for (const std::string& r : responses)
        if (lbm_send_response(msg->response, r.data(), r.size(), 0) != LBM_OK) break;
}

}
