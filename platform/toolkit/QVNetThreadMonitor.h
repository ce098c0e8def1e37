#pragma once
// Stand-in for the toolkit's thread monitor: threads register, report that
// they are alive, and learn how soon they must report again. Once started,
// the monitor logs every registered thread that has not reported within the
// time-out.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <toolkit/QVNet.h>

class QVNetThreadMonitor {
public:
    using Clock = std::chrono::steady_clock;

    struct ThreadState {
        std::thread::id id;
        std::string name;
        unsigned long heartbeats = 0;
        Clock::time_point lastReport;
    };

    static constexpr QVNetTimeValue DefaultTimeout{60, 0};

    static QVNetThreadMonitor& instance();

    // Registers the calling thread; registering again renames it and starts its count anew.
    void registerThread(const std::string& name);
    void unregisterThread();

    QVNetTimeValue threadTimeout() const;
    void setThreadTimeout(const QVNetTimeValue& timeout);

    // Reports the calling thread alive and returns the time within which it
    // has to report again. A thread that is not registered is not counted.
    QVNetTimeValue heartbeat();

    bool isStarted() const;
    // Starts the watch: every half time-out, Warning for each stalled thread.
    void start();
    void stop();

    std::vector<ThreadState> threads() const;
    bool isRegistered(std::thread::id id) const;
    // 0 for a thread that is not registered.
    unsigned long heartbeats(std::thread::id id) const;
    // Registered threads whose last report is older than the time-out.
    std::vector<ThreadState> stalledThreads() const;
    // Forgets every thread, for tests that start afresh.
    void clear();

    ~QVNetThreadMonitor();

private:
    QVNetThreadMonitor() = default;
    QVNetThreadMonitor(const QVNetThreadMonitor&) = delete;
    QVNetThreadMonitor& operator=(const QVNetThreadMonitor&) = delete;

    Clock::duration timeoutLocked() const;
    std::vector<ThreadState> stalledLocked(Clock::time_point now) const;
    void watch();

    // The time-out in one word, so that the threads that ask for it after
    // every queue read take no lock: seconds above, microseconds in the low
    // 20 bits.
    static std::uint64_t encode(const QVNetTimeValue& t) noexcept;
    static QVNetTimeValue decode(std::uint64_t word) noexcept;

    // A registered thread's record. The thread itself reports into it
    // without the lock; the rest is read and written under it.
    struct Record {
        std::thread::id id;
        std::string name;
        std::atomic<unsigned long> heartbeats{0};
        std::atomic<Clock::rep> lastReport{0};
        ThreadState state() const;
    };
    // Each thread's own view of its record, kept while the registrations
    // stay as they were when it looked (the generation).
    struct Seen {
        const QVNetThreadMonitor* monitor = nullptr;
        std::uint64_t generation = 0;
        std::shared_ptr<Record> record;
    };
    static Seen& seen();
    // The calling thread's record, looked up again under the lock once the
    // registrations have changed.
    Record* ownRecord();

    mutable std::mutex _mutex;
    std::condition_variable _wake;
    std::map<std::thread::id, std::shared_ptr<Record>> _threads;
    // Bumped (under the lock) by every change of the registrations.
    std::atomic<std::uint64_t> _generation{1};
    std::atomic<std::uint64_t> _timeout{encode(DefaultTimeout)};
    std::atomic<bool> _started{false};
    std::thread _watcher;
};
