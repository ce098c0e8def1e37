#include "Run.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <vector>

namespace lbmcat {

namespace {

std::string withBusError(const std::string& what) { return what + ": " + lbm_errmsg(); }

// What a persistent source has heard from its stores, filled on the
// context thread and read by the sending thread.
struct SourceState {
    std::mutex mutex;
    std::condition_variable changed;
    size_t stores = 0;
    bool registered = false;
    size_t registrationErrors = 0;
    std::string lastNotice; // the last store error text
    std::vector<char> stable; // by message index
    size_t stableCount = 0;
};

std::string eventText(const void* ed) { return ed ? static_cast<const char*>(ed) : ""; }

int onSourceEvent(lbm_src_t*, int event, void* ed, void* clientd)
{
    auto& s = *static_cast<SourceState*>(clientd);
    std::lock_guard<std::mutex> lock(s.mutex);
    switch (event) {
    case LBM_SRC_EVENT_UME_REGISTRATION_COMPLETE_EX: s.registered = true; break;
    case LBM_SRC_EVENT_UME_REGISTRATION_ERROR:
        ++s.registrationErrors;
        s.lastNotice = eventText(ed);
        break;
    case LBM_SRC_EVENT_UME_STORE_UNRESPONSIVE: s.lastNotice = eventText(ed); break;
    case LBM_SRC_EVENT_UME_MESSAGE_STABLE_EX: {
        const auto* ack = static_cast<const lbm_src_event_ume_ack_ex_info_t*>(ed);
        if (!ack || !(ack->flags & LBM_SRC_EVENT_UME_MESSAGE_STABLE_EX_FLAG_STABLE)) break;
        // The message's index + 1, as sent; a notice per store counts once.
        const auto index = reinterpret_cast<uintptr_t>(ack->msg_clientd);
        if (index == 0 || index > s.stable.size() || s.stable[index - 1]) break;
        s.stable[index - 1] = 1;
        ++s.stableCount;
        break;
    }
    default: return 0;
    }
    s.changed.notify_all();
    return 0;
}

// Waits for registration: true once it is complete; false, with the reason,
// when every store refused it or nothing came for the wait.
bool awaitRegistration(SourceState& s, std::chrono::milliseconds wait, std::string& error)
{
    std::unique_lock<std::mutex> lock(s.mutex);
    const bool answered = s.changed.wait_for(lock, wait, [&s] {
        return s.registered || s.registrationErrors >= s.stores;
    });
    if (s.registered) return true;
    error = answered ? "the stores refused the source" : "the stores did not register the source";
    if (!s.lastNotice.empty()) error += " (" + s.lastNotice + ")";
    return false;
}

// Waits until every message sent is stable, as long as each wait brings
// some progress.
bool awaitStability(SourceState& s, std::chrono::milliseconds wait, std::string& error)
{
    std::unique_lock<std::mutex> lock(s.mutex);
    for (;;) {
        const size_t before = s.stableCount;
        if (s.changed.wait_for(lock, wait, [&s] { return s.stableCount == s.stable.size(); })) return true;
        if (s.stableCount == before) break;
    }
    error = std::to_string(s.stable.size() - s.stableCount) + " of " + std::to_string(s.stable.size())
          + " messages did not become stable";
    if (!s.lastNotice.empty()) error += " (" + s.lastNotice + ")";
    return false;
}

}

lbm_context_t* openContext(const Options& options, std::string& error)
{
    lbm_context_attr_t* attr = nullptr;
    if (lbm_context_attr_create(&attr) < 0) {
        error = withBusError("cannot open the bus");
        return nullptr;
    }
    bool ok = true;
    if (!options.natsUrl.empty())
        ok = lbm_context_attr_str_setopt(attr, "bus_transport", "nats") == LBM_OK
          && lbm_context_attr_str_setopt(attr, "nats_url", options.natsUrl.c_str()) == LBM_OK;
    lbm_context_t* ctx = nullptr;
    if (ok) ok = lbm_context_create(&ctx, attr) == LBM_OK;
    if (!ok)
        error = withBusError(options.natsUrl.empty() ? "cannot open the bus"
                                                     : "cannot reach the bus at " + options.natsUrl);
    lbm_context_attr_delete(attr);
    return ok ? ctx : nullptr;
}

int publish(const Options& options, std::istream& in, std::ostream& err, std::chrono::milliseconds storeWait)
{
    lbm_src_topic_attr_t* attr = nullptr;
    if (lbm_src_topic_attr_create(&attr) < 0) {
        err << "lbmcat: " << withBusError("cannot make the source's options") << '\n';
        return ExitBus;
    }
    for (const std::string& store : options.stores)
        if (lbm_src_topic_attr_str_setopt(attr, "ume_store_name", store.c_str()) < 0) {
            err << "lbmcat: " << withBusError("--stores: store \"" + store + "\" refused") << '\n';
            lbm_src_topic_attr_delete(attr);
            return ExitUsage;
        }

    std::string error;
    lbm_context_t* ctx = openContext(options, error);
    if (!ctx) {
        err << "lbmcat: " << error << '\n';
        lbm_src_topic_attr_delete(attr);
        return ExitBus;
    }
    SourceState state;
    state.stores = options.stores.size();
    lbm_topic_t* topic = nullptr;
    lbm_src_t* src = nullptr;
    if (lbm_src_topic_alloc(&topic, ctx, options.topic.c_str(), attr) < 0
        || lbm_src_create(&src, ctx, topic, onSourceEvent, &state, nullptr) < 0)
        error = withBusError("cannot publish on " + options.topic);
    lbm_src_topic_attr_delete(attr);

    size_t sent = 0;
    if (src && (state.stores == 0 || awaitRegistration(state, storeWait, error))) {
        std::string line;
        while (std::getline(in, line)) {
            const std::string text = fixTextOfLine(line);
            if (text.empty()) continue;
            {
                std::lock_guard<std::mutex> lock(state.mutex);
                state.stable.push_back(0);
            }
            lbm_src_send_ex_info_t info{};
            info.flags = LBM_SRC_SEND_EX_FLAG_UME_CLIENTD;
            info.ume_msg_clientd = reinterpret_cast<void*>(uintptr_t(sent + 1));
            if (lbm_src_send_ex(src, text.data(), text.size(), LBM_MSG_FLUSH, &info) < 0) {
                error = withBusError("message " + std::to_string(sent + 1) + " not sent");
                std::lock_guard<std::mutex> lock(state.mutex);
                state.stable.pop_back();
                break;
            }
            ++sent;
        }
        if (error.empty() && state.stores > 0) awaitStability(state, storeWait, error);
    }
    // The context's deletion sends what is still queued before it closes.
    if (src) lbm_src_delete(src);
    lbm_context_delete(ctx);

    err << "lbmcat: " << sent << (sent == 1 ? " message" : " messages") << " sent on " << options.topic
        << (state.stores > 0 && error.empty() ? ", all stable" : "") << '\n';
    if (!error.empty()) {
        err << "lbmcat: " << error << '\n';
        return ExitBus;
    }
    return ExitOk;
}

std::unique_ptr<Watch> Watch::open(const Options& options, Sink sink, std::string& error)
{
    std::unique_ptr<Watch> w(new Watch(std::move(sink)));
    w->_ctx = openContext(options, error);
    if (!w->_ctx) return nullptr;
    if (options.pattern.empty()) {
        lbm_topic_t* topic = nullptr;
        if (lbm_rcv_topic_lookup(&topic, w->_ctx, options.topic.c_str(), nullptr) < 0
            || lbm_rcv_create(&w->_rcv, w->_ctx, topic, onMessage, w.get(), nullptr) < 0) {
            error = withBusError("cannot watch " + options.topic);
            return nullptr;
        }
    } else if (lbm_wildcard_rcv_create(&w->_wrcv, w->_ctx, options.pattern.c_str(), nullptr, nullptr, onMessage,
                                       w.get(), nullptr) < 0) {
        error = withBusError("cannot watch " + options.pattern);
        return nullptr;
    }
    return w;
}

Watch::~Watch()
{
    if (_rcv) lbm_rcv_delete(_rcv);
    if (_wrcv) lbm_wildcard_rcv_delete(_wrcv);
    if (_ctx) lbm_context_delete(_ctx);
}

int Watch::onMessage(lbm_rcv_t*, lbm_msg_t* msg, void* clientd)
{
    auto* w = static_cast<Watch*>(clientd);
    w->_sink(renderMessage(*msg) + '\n');
    return 0;
}

int main(int argc, const char* const* argv)
{
    const ParseResult parsed = parseArgs(argc, argv);
    if (parsed.help) {
        std::cout << usage();
        return ExitOk;
    }
    if (!parsed.error.empty()) {
        std::cerr << "lbmcat: " << parsed.error << '\n' << usage();
        return ExitUsage;
    }
    const Options& options = parsed.options;
    if (options.mode == Mode::Pub) return publish(options, std::cin, std::cerr);

    // The signals that end a watch wait for sigwait here; blocked before the
    // bus starts its threads, which inherit the mask.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    // A closed output shows as a failed write, not as a signal.
    signal(SIGPIPE, SIG_IGN);

    std::atomic<int> writeErrno{0};
    auto sink = [&writeErrno](const std::string& line) {
        if (writeErrno.load() != 0) return;
        if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size() || std::fflush(stdout) != 0) {
            writeErrno = errno != 0 ? errno : EIO;
            ::kill(::getpid(), SIGTERM);
        }
    };
    std::string error;
    std::unique_ptr<Watch> watch = Watch::open(options, sink, error);
    if (!watch) {
        std::cerr << "lbmcat: " << error << '\n';
        return ExitBus;
    }
    std::cerr << "lbmcat: watching " << (options.pattern.empty() ? "topic " + options.topic
                                                                  : "pattern " + options.pattern)
              << std::endl;
    int sig = 0;
    sigwait(&stops, &sig);
    watch.reset();
    if (writeErrno.load() != 0) {
        std::cerr << "lbmcat: cannot write the standard output: " << std::strerror(writeErrno.load()) << '\n';
        return ExitBus;
    }
    return ExitOk;
}

}
