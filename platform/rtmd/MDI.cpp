#include <rtmd/MDI.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <sstream>
#include <thread>
#include <vector>

#include <rtmd/Fields.h>

namespace rtmd {

namespace {

struct LastError {
    const void* owner = nullptr;
    std::string text;
};

thread_local LastError t_lastError;

std::uint64_t imageOf(const void* value) noexcept
{
    std::uint64_t image;
    std::memcpy(&image, value, sizeof image);
    return image;
}

// Fields the interface stamps with the time of each change.
constexpr std::uint32_t StampedFields[] = {fields::ReceiveTime::id};

std::string symbolOf(const std::string& ticker, const std::string& exchange) { return ticker + "." + exchange; }

} // namespace

MDI::FieldValue::FieldValue(std::uint32_t fieldId, Price price) noexcept : id(fieldId), image(imageOf(&price)) {}
MDI::FieldValue::FieldValue(std::uint32_t fieldId, HiresTime time) noexcept : id(fieldId), image(imageOf(&time)) {}

struct MDI::State {
    // Everything a snap reads is an atomic, so that a snap can read it
    // without the lock, and is written only under `lock` held exclusively.
    struct Tie {
        std::atomic<std::uint32_t> id{0};
        std::atomic<void*> address{nullptr};
    };
    struct Quote {
        std::array<std::atomic<std::uint64_t>, MaxFieldId + 1> values{};
        std::atomic<std::uint64_t> present{0}; // one bit per field id
        std::vector<std::uint64_t> handles;
    };
    struct Subscription {
        Subscription(Quote* q, std::uint64_t c, Callback cb) noexcept : quote(q), corrId(c), callback(cb) {}
        Quote* const quote;
        const std::uint64_t corrId;
        const Callback callback;
        // In tie order; a field is tied at most once, so it never holds
        // more than one per field id.
        std::array<Tie, MaxFieldId + 1> ties;
        std::atomic<std::uint32_t> tieCount{0};
        std::atomic<bool> active{true};

        void clearTies() noexcept { tieCount.store(0, std::memory_order_release); }
    };
    struct Notice {
        std::uint64_t handle;  // 0 for a connection notice
        std::uint32_t status;
        std::uint64_t sequence;
        std::string connName;
        bool isUp = false;
    };

    // The subscriptions by handle, for snaps that take no lock. A grown
    // table replaces the old one, which stays until the end: a snap may
    // still be reading it.
    struct Directory {
        explicit Directory(std::size_t n) : slots(std::make_unique<std::atomic<const Subscription*>[]>(n)), capacity(n) {}
        std::unique_ptr<std::atomic<const Subscription*>[]> slots;
        std::size_t capacity;
    };

    // Guards the quotes, the subscriptions and their ties; snaps share it.
    mutable std::shared_mutex lock;
    std::map<std::string, std::unique_ptr<Quote>> quotes;
    std::vector<std::unique_ptr<Subscription>> subscriptions; // handle = index + 1
    std::map<std::uint32_t, std::string> denied;
    ConnCallback connCallback = nullptr;
    void* connClientData = nullptr;
    std::atomic<bool> finished{false};

    // Odd while a writer changes what a snap reads (values, ties, activity,
    // the end); a snap that saw it odd or changed reads again.
    std::atomic<std::uint64_t> version{0};
    std::vector<std::unique_ptr<Directory>> directories;
    std::atomic<const Directory*> directory{nullptr};
    std::atomic<std::size_t> published{0}; // handles in `directory`

    // Guards the notice queue and the delivery state; taken after `lock`
    // where both are held.
    std::mutex noticeLock;
    std::condition_variable noticeCond;
    std::condition_variable idleCond;
    std::deque<Notice> notices;
    std::uint64_t sequence = 0;
    std::uint64_t delivering = 0; // handle whose callback runs now
    bool busy = false;
    bool stop = false;
    std::thread thread;
    std::atomic<std::thread::id> threadId{};

    std::uint32_t fail(const MDI& mdi, std::uint32_t code, std::string text) const
    {
        t_lastError.owner = &mdi;
        t_lastError.text = std::move(text);
        return code;
    }
    bool onNoticeThread() const { return threadId.load(std::memory_order_acquire) == std::this_thread::get_id(); }

    Subscription* find(std::uint64_t handle) const
    {
        if (handle == 0 || handle > subscriptions.size()) return nullptr;
        return subscriptions[handle - 1].get();
    }
    Quote& quoteOf(const std::string& symbol)
    {
        std::unique_ptr<Quote>& q = quotes[symbol];
        if (!q) q = std::make_unique<Quote>();
        return *q;
    }

    // Callers hold `lock` exclusively.
    void publish(const Subscription* sub)
    {
        const std::size_t n = published.load(std::memory_order_relaxed);
        if (directories.empty() || n == directories.back()->capacity) {
            auto grown = std::make_unique<Directory>(directories.empty() ? 64 : 2 * n);
            for (std::size_t i = 0; i < n; ++i)
                grown->slots[i].store(directories.back()->slots[i].load(std::memory_order_relaxed),
                                      std::memory_order_relaxed);
            directory.store(grown.get(), std::memory_order_release);
            directories.push_back(std::move(grown));
        }
        directories.back()->slots[n].store(sub, std::memory_order_release);
        published.store(n + 1, std::memory_order_release);
    }

    // Brackets a writer's change of what snaps read; callers hold `lock`
    // exclusively. The odd version is stored before any of the change and
    // the even one after all of it; the change's stores are releases, so a
    // snap that reads one of them with an acquire also sees the odd version.
    struct Writing {
        explicit Writing(State& s) noexcept : version(s.version)
        {
            version.store(version.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        }
        ~Writing() { version.store(version.load(std::memory_order_relaxed) + 1, std::memory_order_release); }
        Writing(const Writing&) = delete;
        Writing& operator=(const Writing&) = delete;
        std::atomic<std::uint64_t>& version;
    };

    // Callers hold `lock`.
    void notify(std::uint64_t handle, std::uint32_t status)
    {
        std::lock_guard<std::mutex> guard(noticeLock);
        notices.push_back(Notice{handle, status, ++sequence, {}, false});
        noticeCond.notify_one();
    }
    // Callers hold `lock`.
    void notifyConn(const std::string& connName, bool isUp)
    {
        std::lock_guard<std::mutex> guard(noticeLock);
        notices.push_back(Notice{0, SUCCESS, ++sequence, connName, isUp});
        noticeCond.notify_one();
    }
    void notifyAll(const Quote& quote, std::uint32_t status)
    {
        for (std::uint64_t h : quote.handles) notify(h, status);
    }

    // Applies one change to the symbol's quote and notifies its
    // subscriptions. Callers hold `lock` exclusively, inside a Writing.
    void change(const std::string& symbol, std::uint64_t now, const FieldValue* first, const FieldValue* last)
    {
        Quote& q = quoteOf(symbol);
        std::uint64_t present = q.present.load(std::memory_order_relaxed);
        for (std::uint32_t id : StampedFields) {
            q.values[id].store(now, std::memory_order_release);
            present |= std::uint64_t(1) << id;
        }
        for (const FieldValue* v = first; v != last; ++v) {
            q.values[v->id].store(v->image, std::memory_order_release);
            present |= std::uint64_t(1) << v->id;
        }
        q.present.store(present, std::memory_order_release);
        notifyAll(q, SUCCESS);
    }

    // The snap under the lock, with its refusals.
    [[gnu::noinline, gnu::cold]] std::uint32_t snapLocked(const MDI& mdi, std::uint64_t handle) const
    {
        std::shared_lock<std::shared_mutex> l(lock);
        if (finished) return fail(mdi, SESSION_DISCONNECTED, "interface finished");
        const Subscription* sub = find(handle);
        if (!sub) return fail(mdi, INVALID_HANDLE, "no subscription " + std::to_string(handle));
        if (!sub->active) return fail(mdi, NOT_SUBSCRIBED, "subscription " + std::to_string(handle) + " ended");
        const Quote& q = *sub->quote;
        const std::uint64_t present = q.present.load(std::memory_order_relaxed);
        if (present == 0) return fail(mdi, NO_DATA, "no quote yet");
        const std::uint32_t n = sub->tieCount.load(std::memory_order_relaxed);
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint32_t id = sub->ties[i].id.load(std::memory_order_relaxed);
            if (!(present & (std::uint64_t(1) << id))) continue;
            const std::uint64_t image = q.values[id].load(std::memory_order_relaxed);
            std::memcpy(sub->ties[i].address.load(std::memory_order_relaxed), &image, sizeof image);
        }
        return SUCCESS;
    }

    // The snap without the lock: the quote's values read between two equal
    // even versions, then written out. False when it cannot tell (a refusal
    // or writers all the while): the locked snap answers.
    [[gnu::always_inline]] bool snapUnlocked(std::uint64_t handle) const noexcept
    {
        std::uint64_t images[MaxFieldId + 1];
        void* addresses[MaxFieldId + 1];
        for (int attempt = 0; attempt < 8; ++attempt) {
            const std::uint64_t before = version.load(std::memory_order_acquire);
            if (before & 1) continue;
            if (handle == 0 || handle > published.load(std::memory_order_acquire)) return false;
            const Subscription* sub =
                directory.load(std::memory_order_acquire)->slots[handle - 1].load(std::memory_order_acquire);
            if (finished.load(std::memory_order_acquire) || !sub->active.load(std::memory_order_acquire))
                return false;
            const Quote& q = *sub->quote;
            const std::uint64_t present = q.present.load(std::memory_order_acquire);
            if (present == 0) return false;
            const std::uint32_t ties = sub->tieCount.load(std::memory_order_acquire);
            std::uint32_t n = 0;
            for (std::uint32_t i = 0; i < ties; ++i) {
                const std::uint32_t id = sub->ties[i].id.load(std::memory_order_acquire);
                if (!(present & (std::uint64_t(1) << id))) continue;
                addresses[n] = sub->ties[i].address.load(std::memory_order_acquire);
                images[n] = q.values[id].load(std::memory_order_acquire);
                ++n;
            }
            if (version.load(std::memory_order_relaxed) != before) continue;
            for (std::uint32_t i = 0; i < n; ++i) std::memcpy(addresses[i], &images[i], sizeof(std::uint64_t));
            return true;
        }
        return false;
    }

    // Callers hold `lock` exclusively.
    void startThread()
    {
        if (thread.joinable()) return;
        thread = std::thread([this] { run(); });
    }

    void run()
    {
        threadId.store(std::this_thread::get_id(), std::memory_order_release);
        std::unique_lock<std::mutex> nl(noticeLock);
        for (;;) {
            noticeCond.wait(nl, [this] { return stop || !notices.empty(); });
            if (stop) break;
            const Notice n = notices.front();
            notices.pop_front();
            busy = true;
            nl.unlock();
            Callback callback = nullptr;
            std::uint64_t corrId = 0;
            ConnCallback connCb = nullptr;
            void* connData = nullptr;
            {
                std::shared_lock<std::shared_mutex> sl(lock);
                if (n.handle == 0) {
                    connCb = connCallback;
                    connData = connClientData;
                }
                const Subscription* s = find(n.handle);
                if (s && s->active) {
                    callback = s->callback;
                    corrId = s->corrId;
                    // Set while the subscription is known active, so that
                    // unsubscribe waits for this delivery.
                    std::lock_guard<std::mutex> guard(noticeLock);
                    delivering = n.handle;
                }
            }
            try {
                if (callback) callback(MDIEvent(n.handle, n.sequence), corrId, n.status);
                if (connCb) connCb(n.connName, n.isUp, connData);
            } catch (...) {
                // A throwing callback loses this notice only.
            }
            nl.lock();
            delivering = 0;
            busy = false;
            idleCond.notify_all();
        }
        busy = false;
        delivering = 0;
        idleCond.notify_all();
    }
};

MDI::MDI() : _state(std::make_unique<State>()) {}

MDI::~MDI() { finis(); }

std::uint32_t MDI::subscribe(const std::string& ticker, const std::string& exchange, std::uint64_t corrId,
                             Callback callback, std::uint64_t* handle)
{
    State& s = *_state;
    if (s.onNoticeThread()) return s.fail(*this, ILLEGAL_ON_CALLBACK, "subscribe called on a callback");
    if (ticker.empty()) return s.fail(*this, BAD_SYMBOL, "empty ticker");
    if (exchange.empty()) return s.fail(*this, BAD_SYMBOL, "empty exchange");
    if (!callback || !handle) return s.fail(*this, INTERNAL_ERROR, "no callback or no handle");
    std::unique_lock<std::shared_mutex> l(s.lock);
    if (s.finished) return s.fail(*this, SESSION_DISCONNECTED, "interface finished");
    State::Quote& quote = s.quoteOf(symbolOf(ticker, exchange));
    for (std::uint64_t h : quote.handles) {
        if (s.find(h)->corrId == corrId)
            return s.fail(*this, ALREADY_SUBSCRIBED, "already subscribed to " + symbolOf(ticker, exchange));
    }
    s.subscriptions.push_back(std::make_unique<State::Subscription>(&quote, corrId, callback));
    s.publish(s.subscriptions.back().get());
    const std::uint64_t h = s.subscriptions.size();
    quote.handles.push_back(h);
    s.startThread();
    if (quote.present != 0) s.notify(h, SUCCESS);
    *handle = h;
    return SUCCESS;
}

std::uint32_t MDI::unsubscribe(std::uint64_t handle)
{
    State& s = *_state;
    if (s.onNoticeThread()) return s.fail(*this, ILLEGAL_ON_CALLBACK, "unsubscribe called on a callback");
    {
        std::unique_lock<std::shared_mutex> l(s.lock);
        State::Subscription* sub = s.find(handle);
        if (!sub) return s.fail(*this, INVALID_HANDLE, "no subscription " + std::to_string(handle));
        if (s.finished) return SUCCESS;
        if (!sub->active) return s.fail(*this, NOT_SUBSCRIBED, "subscription " + std::to_string(handle) + " ended");
        {
            State::Writing w(s);
            sub->active.store(false, std::memory_order_release);
            sub->clearTies();
        }
        std::vector<std::uint64_t>& hs = sub->quote->handles;
        std::erase(hs, handle);
    }
    // A delivery that found the subscription active before it ended runs
    // to its end first.
    std::unique_lock<std::mutex> nl(s.noticeLock);
    s.idleCond.wait(nl, [&] { return s.delivering != handle; });
    return SUCCESS;
}

std::uint32_t MDI::tie(std::uint64_t handle, std::uint32_t fieldId, void* address, std::uint32_t count)
{
    State& s = *_state;
    std::unique_lock<std::shared_mutex> l(s.lock);
    if (s.finished) return s.fail(*this, SESSION_DISCONNECTED, "interface finished");
    State::Subscription* sub = s.find(handle);
    if (!sub) return s.fail(*this, INVALID_HANDLE, "no subscription " + std::to_string(handle));
    if (!sub->active) return s.fail(*this, NOT_SUBSCRIBED, "subscription " + std::to_string(handle) + " ended");
    if (fieldId > MaxFieldId) return s.fail(*this, NO_DATA, "no field " + std::to_string(fieldId));
    if (!address || count != 1) return s.fail(*this, INTERNAL_ERROR, "one value at a non-null address expected");
    if (auto d = s.denied.find(fieldId); d != s.denied.end()) return s.fail(*this, PERMISSION_DENIED, d->second);
    State::Writing w(s);
    const std::uint32_t n = sub->tieCount.load(std::memory_order_relaxed);
    for (std::uint32_t i = 0; i < n; ++i) {
        if (sub->ties[i].id.load(std::memory_order_relaxed) == fieldId) {
            sub->ties[i].address.store(address, std::memory_order_release);
            return SUCCESS;
        }
    }
    sub->ties[n].id.store(fieldId, std::memory_order_release);
    sub->ties[n].address.store(address, std::memory_order_release);
    sub->tieCount.store(n + 1, std::memory_order_release);
    return SUCCESS;
}

std::uint32_t MDI::snap(std::uint64_t handle)
{
    State& s = *_state;
    if (s.snapUnlocked(handle)) [[likely]]
        return SUCCESS;
    return s.snapLocked(*this, handle);
}

const char* MDI::lastError() const
{
    return t_lastError.owner == this ? t_lastError.text.c_str() : nullptr;
}

std::uint32_t MDI::finis()
{
    State& s = *_state;
    if (s.onNoticeThread()) return s.fail(*this, ILLEGAL_ON_CALLBACK, "finis called on a callback");
    {
        std::unique_lock<std::shared_mutex> l(s.lock);
        if (s.finished) return SUCCESS;
        State::Writing w(s);
        s.finished.store(true, std::memory_order_release);
        for (auto& sub : s.subscriptions) {
            sub->active.store(false, std::memory_order_release);
            sub->clearTies();
        }
        for (auto& [symbol, quote] : s.quotes) quote->handles.clear();
    }
    {
        std::lock_guard<std::mutex> nl(s.noticeLock);
        s.stop = true;
        s.notices.clear();
        s.noticeCond.notify_all();
    }
    if (s.thread.joinable()) s.thread.join();
    return SUCCESS;
}

namespace {

// "101.25" as a price with two decimals; false for anything else.
bool parsePrice(const std::string& text, Price& out)
{
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) ++i;
    std::int64_t raw = 0;
    int digits = 0;
    int decimals = -1;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && decimals < 0) {
            decimals = 0;
            continue;
        }
        if (c < '0' || c > '9') return false;
        raw = raw * 10 + (c - '0');
        ++digits;
        if (decimals >= 0) ++decimals;
        if (raw > 2147483647 || decimals > Price::MaxScalingFactor) return false;
    }
    if (digits == 0) return false;
    out = Price(static_cast<std::int32_t>(negative ? -raw : raw), static_cast<std::uint8_t>(decimals < 0 ? 0 : decimals));
    return true;
}

bool parseTime(const std::string& text, HiresTime& out)
{
    if (text.empty() || text.size() > 19) return false;
    std::uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    out = HiresTime(v);
    return true;
}

struct Line {
    std::string ticker;
    std::string exchange;
    std::vector<MDI::FieldValue> values;
};

// "TICKER EXCHANGE name=value ..."; the reason in `error` when it fails.
bool parseLine(std::istringstream& in, Line& line, std::string& error)
{
    if (!(in >> line.ticker >> line.exchange)) {
        error = "expected a ticker and an exchange";
        return false;
    }
    std::string word;
    while (in >> word) {
        const size_t eq = word.find('=');
        const std::string name = word.substr(0, eq);
        const std::string value = eq == std::string::npos ? std::string() : word.substr(eq + 1);
        Price price;
        HiresTime time;
        if (name == fields::AskPrice::name() && parsePrice(value, price)) {
            line.values.emplace_back(fields::AskPrice::id, price);
        } else if (name == fields::BidPrice::name() && parsePrice(value, price)) {
            line.values.emplace_back(fields::BidPrice::id, price);
        } else if (name == fields::ReceiveTime::name() && parseTime(value, time)) {
            line.values.emplace_back(fields::ReceiveTime::id, time);
        } else {
            error = "bad field '" + word + "'";
            return false;
        }
    }
    return true;
}

} // namespace

std::uint32_t MDI::load(const std::string& path, const std::string& key)
{
    State& s = *_state;
    std::ifstream file(path);
    if (!file) return s.fail(*this, INTERNAL_ERROR, "cannot open '" + path + "'");
    std::vector<Line> lines;
    bool inSection = false;
    bool found = false;
    std::string text;
    for (int number = 1; std::getline(file, text); ++number) {
        const size_t start = text.find_first_not_of(" \t\r");
        if (start == std::string::npos || text[start] == '#') continue;
        if (text[start] == '[') {
            const size_t end = text.find(']', start);
            if (end == std::string::npos)
                return s.fail(*this, INTERNAL_ERROR, path + ":" + std::to_string(number) + ": unclosed section");
            inSection = text.compare(start + 1, end - start - 1, key) == 0;
            found = found || inSection;
            continue;
        }
        if (!inSection) continue;
        std::istringstream in(text);
        Line line;
        std::string error;
        if (!parseLine(in, line, error))
            return s.fail(*this, INTERNAL_ERROR, path + ":" + std::to_string(number) + ": " + error);
        lines.push_back(std::move(line));
    }
    if (!found) return s.fail(*this, NO_DATA, "no section [" + key + "] in '" + path + "'");
    const std::uint64_t now = HiresTime::now().asUInt();
    std::unique_lock<std::shared_mutex> l(s.lock);
    if (s.finished) return s.fail(*this, SESSION_DISCONNECTED, "interface finished");
    State::Writing w(s);
    for (const Line& line : lines)
        s.change(symbolOf(line.ticker, line.exchange), now, line.values.data(), line.values.data() + line.values.size());
    return SUCCESS;
}

std::uint32_t MDI::update(const std::string& ticker, const std::string& exchange,
                          std::initializer_list<FieldValue> values)
{
    State& s = *_state;
    if (ticker.empty() || exchange.empty()) return s.fail(*this, BAD_SYMBOL, "empty ticker or exchange");
    for (const FieldValue& v : values) {
        if (v.id > MaxFieldId) return s.fail(*this, NO_DATA, "no field " + std::to_string(v.id));
    }
    const std::uint64_t now = HiresTime::now().asUInt();
    std::unique_lock<std::shared_mutex> l(s.lock);
    if (s.finished) return s.fail(*this, SESSION_DISCONNECTED, "interface finished");
    State::Writing w(s);
    s.change(symbolOf(ticker, exchange), now, values.begin(), values.end());
    return SUCCESS;
}

std::uint32_t MDI::reportError(const std::string& ticker, const std::string& exchange, std::uint32_t status)
{
    State& s = *_state;
    if (status == SUCCESS) return s.fail(*this, INTERNAL_ERROR, "an error notice needs a non-zero status");
    std::unique_lock<std::shared_mutex> l(s.lock);
    if (s.finished) return s.fail(*this, SESSION_DISCONNECTED, "interface finished");
    auto it = s.quotes.find(symbolOf(ticker, exchange));
    if (it == s.quotes.end() || it->second->handles.empty())
        return s.fail(*this, NOT_SUBSCRIBED, "no subscription to " + symbolOf(ticker, exchange));
    s.notifyAll(*it->second, status);
    return SUCCESS;
}

void MDI::setConnCallback(ConnCallback callback, void* clientData)
{
    std::unique_lock<std::shared_mutex> l(_state->lock);
    _state->connCallback = callback;
    _state->connClientData = clientData;
}

std::uint32_t MDI::reportConnStatus(const std::string& connName, bool isUp)
{
    State& s = *_state;
    std::unique_lock<std::shared_mutex> l(s.lock);
    if (s.finished) return s.fail(*this, SESSION_DISCONNECTED, "interface finished");
    s.startThread();
    s.notifyConn(connName, isUp);
    return SUCCESS;
}

void MDI::denyField(std::uint32_t fieldId, const std::string& reason)
{
    std::unique_lock<std::shared_mutex> l(_state->lock);
    _state->denied[fieldId] = reason;
}

void MDI::drain()
{
    State& s = *_state;
    if (s.onNoticeThread()) return;
    std::unique_lock<std::mutex> nl(s.noticeLock);
    s.idleCond.wait(nl, [&] { return s.stop || (s.notices.empty() && !s.busy); });
}

} // namespace rtmd
