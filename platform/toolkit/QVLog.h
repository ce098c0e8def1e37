#pragma once
// Stand-in for the toolkit's logging: per-thread log objects that hand out a
// text stream for one record, and a process-wide sink that receives finished
// records. Tests swap the sink to read back what was logged.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

class QVLog {
public:
    enum Priority {
        Emergency = 0,
        Alert = 1,
        Critical = 2,
        Error = 3,
        Warning = 4,
        Notice = 5,
        Info = 6,
        Debug = 7
    };

    // "Emergency" ... "Debug"; out-of-range values are clamped first.
    static const char* priorityName(int priority) noexcept;
    static Priority clamp(int priority) noexcept;

    // Manipulator: ends the record being written into the stream and hands
    // it to the sink. On any other stream it does nothing.
    static std::ostream& send(std::ostream& os);
};

struct QVLogRecord {
    QVLog::Priority priority = QVLog::Debug;
    std::string file;
    int line = 0;
    std::thread::id threadId;
    std::chrono::system_clock::time_point time;
    std::string text;
};

class QVLogSink {
public:
    explicit QVLogSink(int threshold = QVLog::Debug) : _threshold(QVLog::clamp(threshold)) {}
    virtual ~QVLogSink() = default;
    QVLogSink(const QVLogSink&) = delete;
    QVLogSink& operator=(const QVLogSink&) = delete;

    // Called from any thread; implementations serialise themselves.
    virtual void write(const QVLogRecord& record) = 0;

    // Records whose priority is above the threshold are dropped.
    int threshold() const noexcept { return _threshold.load(std::memory_order_relaxed); }
    void setThreshold(int threshold) noexcept
    {
        _threshold.store(QVLog::clamp(threshold), std::memory_order_relaxed);
    }
    bool accepts(int priority) const noexcept { return priority <= threshold(); }

private:
    std::atomic<int> _threshold;
};

// One line per record, to stderr or appended to a file.
class QVStreamLogSink : public QVLogSink {
public:
    explicit QVStreamLogSink(int threshold = QVLog::Info);
    // Raises QVSystemException when the file cannot be opened.
    explicit QVStreamLogSink(const std::string& path, int threshold = QVLog::Info);
    ~QVStreamLogSink() override;

    void write(const QVLogRecord& record) override;

    // "2024-01-02 03:04:05.123456 Info [tid] file:line: text"
    static std::string formatLine(const QVLogRecord& record);

private:
    std::mutex _mutex;
    std::FILE* _file;
    bool _owned;
};

// Keeps every record it receives, for tests.
class QVCapturingLogSink : public QVLogSink {
public:
    explicit QVCapturingLogSink(int threshold = QVLog::Debug) : QVLogSink(threshold) {}

    void write(const QVLogRecord& record) override;

    std::vector<QVLogRecord> records() const;
    std::vector<std::string> texts() const;
    size_t size() const;
    void clear();

private:
    mutable std::mutex _mutex;
    std::vector<QVLogRecord> _records;
};

// The text stream of one record. Owned by the thread's log object.
class QVLogStream : public std::ostream {
public:
    QVLogStream();
    QVLogStream(const QVLogStream&) = delete;
    QVLogStream& operator=(const QVLogStream&) = delete;

    bool isOpen() const noexcept { return _open; }

private:
    friend class QVLogObject;
    friend class QVLog;

    void start(int priority, const char* file, int line);
    void finish();

    std::stringbuf _buf;
    bool _open = false;
    QVLogRecord _record;
};

class QVLogObject {
public:
    // The calling thread's log object.
    static QVLogObject& threadInstance();

    // Starts one record and returns the stream its text is written into;
    // `stream << QVLog::send` ends it. A record started while another of the
    // same thread is still open (logging while building a log line) gets a
    // stream of its own.
    QVLogStream& fastStartLogging(int priority, const char* file, int line);

    // Installs the process's sink and returns the previous one; null installs
    // the default stderr sink.
    static std::shared_ptr<QVLogSink> setSink(std::shared_ptr<QVLogSink> sink);
    static std::shared_ptr<QVLogSink> sink();

    QVLogObject() = default;
    QVLogObject(const QVLogObject&) = delete;
    QVLogObject& operator=(const QVLogObject&) = delete;

private:
    static constexpr size_t MaxNested = 8;
    std::vector<std::unique_ptr<QVLogStream>> _streams;
};

// Installs a capturing sink for its lifetime and puts the previous sink back.
class QVScopedLogCapture {
public:
    explicit QVScopedLogCapture(int threshold = QVLog::Debug);
    ~QVScopedLogCapture();
    QVScopedLogCapture(const QVScopedLogCapture&) = delete;
    QVScopedLogCapture& operator=(const QVScopedLogCapture&) = delete;

    QVCapturingLogSink& sink() noexcept { return *_sink; }
    std::vector<QVLogRecord> records() const { return _sink->records(); }
    std::vector<std::string> texts() const { return _sink->texts(); }
    size_t size() const { return _sink->size(); }
    void clear() { _sink->clear(); }

private:
    std::shared_ptr<QVCapturingLogSink> _sink;
    std::shared_ptr<QVLogSink> _previous;
};

// QV_LOG(QVLog::Info) << "text" << value << QVLog::send;
#define QV_LOG(priority) \
    QVLogObject::threadInstance().fastStartLogging((priority), __FILE__, __LINE__)
