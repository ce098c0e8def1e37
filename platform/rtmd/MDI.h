#pragma once
// The market-data interface: subscriptions to the quotes of symbols (a
// ticker and an exchange), values tied to caller-owned addresses, snapshots
// that copy a subscription's latest values into those addresses, and
// notices of every change delivered to a callback on the interface's own
// thread.
//
// This stand-in's feed is fed through the interface itself: quotes are
// loaded from a text file (load(), format in README.md beside this header)
// or set one change at a time (update()), error notices are raised with
// reportError() and the feed's connection status with reportConnStatus(). Every call returns a return code, 0 on success; after a
// failure lastError() gives the reason.
//
// Threads: subscribe, unsubscribe, tie, snap, update and reportError may be
// called from any thread. The interface writes into tied addresses only
// inside snap(), on the thread that calls it. A snap takes no lock: it
// reads again while a change is under way, so it still copies one whole
// change, as a locked read would. Callbacks run one at a time
// on the notice thread, which starts with the first subscription;
// subscribe, unsubscribe and finis are refused there.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

#include <rtmd/Price.h>

namespace rtmd {

// What a notice is about: the subscription and the change's sequence number
// (the n-th change or error of the interface).
class MDIEvent {
public:
    MDIEvent(std::uint64_t handle, std::uint64_t sequence) noexcept : _handle(handle), _sequence(sequence) {}
    std::uint64_t handle() const noexcept { return _handle; }
    std::uint64_t sequence() const noexcept { return _sequence; }

private:
    std::uint64_t _handle;
    std::uint64_t _sequence;
};

class MDI {
public:
    enum rc : std::uint32_t {
        SUCCESS = 0,
        ALREADY_SUBSCRIBED = 1,
        BAD_SYMBOL = 2,
        ILLEGAL_ON_CALLBACK = 3,
        INTERNAL_ERROR = 4,
        INVALID_HANDLE = 5,
        NO_DATA = 6,
        NOT_SUBSCRIBED = 7,
        PERMISSION_DENIED = 8,
        OUT_OF_CAPACITY = 9,
        SESSION_DISCONNECTED = 10,
        SLOW_CONSUMER = 11,
        SLOW_CONSUMER_CLEAR = 12,
        WOULD_BLOCK = 13,
    };

    // status 0: the subscription's quote changed; otherwise an error code.
    using Callback = void (*)(const MDIEvent& event, std::uint64_t corrId, std::uint32_t status);
    // The feed's connection of that name went up or down.
    using ConnCallback = void (*)(const std::string& connName, bool isUp, void* clientData);

    // Field ids run from 0 to MaxFieldId.
    static constexpr std::uint32_t MaxFieldId = 63;

    // One value of a change: the field id and the value.
    struct FieldValue {
        FieldValue(std::uint32_t fieldId, Price price) noexcept;
        FieldValue(std::uint32_t fieldId, HiresTime time) noexcept;
        std::uint32_t id;
        std::uint64_t image;
    };

    MDI();
    // Ends the interface's work (finis) if that has not been done.
    ~MDI();
    MDI(const MDI&) = delete;
    MDI& operator=(const MDI&) = delete;

    // Subscribes to the symbol's quote; on success *handle names the
    // subscription (never 0), and from then on the callback gets every
    // notice of it with corrId. A symbol that has a quote already gets a
    // first notice at once. The same symbol with the same corrId twice:
    // ALREADY_SUBSCRIBED.
    std::uint32_t subscribe(const std::string& ticker, const std::string& exchange, std::uint64_t corrId,
                            Callback callback, std::uint64_t* handle);
    // Ends one subscription. When it returns, no callback of the
    // subscription runs or will run, so its corrId's object may go. After
    // finis it succeeds for every handle: finis has ended them all.
    std::uint32_t unsubscribe(std::uint64_t handle);
    // Binds the address of one 8-byte value to a field of the subscription
    // (count must be 1); a second tie of the field moves it.
    std::uint32_t tie(std::uint64_t handle, std::uint32_t fieldId, void* address, std::uint32_t count);
    // Writes the latest value of every tied field that has one into its
    // address. NO_DATA while the symbol has no quote.
    std::uint32_t snap(std::uint64_t handle);
    // The reason of the last failed call made on this object from the
    // calling thread; null when there was none.
    const char* lastError() const;
    // Ends every subscription, drops undelivered notices and stops the
    // notice thread; later calls answer SESSION_DISCONNECTED.
    std::uint32_t finis();

    // The feed. load() applies the quotes of the section `key` of the file.
    std::uint32_t load(const std::string& path, const std::string& key);
    // Sets fields of the symbol's quote and notifies its subscriptions.
    // Fields flagged as stamped (the receive time) take the time of the
    // change unless the change carries them.
    std::uint32_t update(const std::string& ticker, const std::string& exchange,
                         std::initializer_list<FieldValue> values);
    // Sends an error notice (status not 0) to every subscription of the symbol.
    std::uint32_t reportError(const std::string& ticker, const std::string& exchange, std::uint32_t status);
    // Refuses ties of the field from now on with PERMISSION_DENIED.
    void denyField(std::uint32_t fieldId, const std::string& reason);
    // The connection callback, told on the notice thread in turn with the
    // quote notices; the last one set counts, null tells no one.
    void setConnCallback(ConnCallback callback, void* clientData);
    // The feed's connection went up or down: a notice to the connection
    // callback, also without subscriptions.
    std::uint32_t reportConnStatus(const std::string& connName, bool isUp);
    // Waits until every notice queued so far has been delivered.
    void drain();

private:
    struct State;
    std::unique_ptr<State> _state;
};

} // namespace rtmd
