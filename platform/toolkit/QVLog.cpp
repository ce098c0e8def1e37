#include "QVLog.h"

#include "QVBaseException.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <ctime>

namespace {

const char* const priorityNames[] = {"Emergency", "Alert",  "Critical", "Error",
                                     "Warning",   "Notice", "Info",     "Debug"};

// Lives for the whole process, static destruction included, so that records
// sent from exit handlers still find a sink.
struct SinkSlot {
    std::mutex mutex;
    std::shared_ptr<QVLogSink> current;
    std::shared_ptr<QVLogSink> fallback;
};

SinkSlot& sinkSlot()
{
    static SinkSlot* slot = new SinkSlot;
    return *slot;
}

std::shared_ptr<QVLogSink> defaultSinkLocked(SinkSlot& slot)
{
    if (!slot.fallback) slot.fallback = std::make_shared<QVStreamLogSink>();
    return slot.fallback;
}

}

// ---- QVLog

QVLog::Priority QVLog::clamp(int priority) noexcept
{
    if (priority < Emergency) return Emergency;
    if (priority > Debug) return Debug;
    return static_cast<Priority>(priority);
}

const char* QVLog::priorityName(int priority) noexcept
{
    return priorityNames[clamp(priority)];
}

std::ostream& QVLog::send(std::ostream& os)
{
    if (auto* ls = dynamic_cast<QVLogStream*>(&os)) ls->finish();
    return os;
}

// ---- sinks

QVStreamLogSink::QVStreamLogSink(int threshold)
    : QVLogSink(threshold), _file(stderr), _owned(false)
{
}

QVStreamLogSink::QVStreamLogSink(const std::string& path, int threshold)
    : QVLogSink(threshold), _file(std::fopen(path.c_str(), "a")), _owned(true)
{
    if (!_file) QVBaseInternal::qvRaiseError(("fopen " + path).c_str(), errno);
}

QVStreamLogSink::~QVStreamLogSink()
{
    if (_owned) std::fclose(_file);
}

std::string QVStreamLogSink::formatLine(const QVLogRecord& r)
{
    using namespace std::chrono;
    const auto since = r.time.time_since_epoch();
    const std::time_t secs = duration_cast<seconds>(since).count();
    const long micros = static_cast<long>(duration_cast<microseconds>(since).count() % 1000000);
    // Lines come many to a second and from few threads: the date and the
    // thread's text are made once for each.
    thread_local std::time_t stampSecs = -1;
    thread_local char stamp[64] = {};
    thread_local size_t stampLength = 0;
    if (secs != stampSecs || stampLength == 0) {
        std::tm tm{};
        gmtime_r(&secs, &tm);
        const int n = std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900,
                                    tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
        stampLength = n < 0 ? 0 : std::min(size_t(n), sizeof stamp - 1);
        stampSecs = secs;
    }
    thread_local std::thread::id threadOf;
    thread_local std::string threadText;
    if (threadText.empty() || r.threadId != threadOf) {
        std::ostringstream os;
        os << r.threadId;
        threadText = os.str();
        threadOf = r.threadId;
    }
    char fraction[8] = {'.'};
    long m = micros < 0 ? 0 : micros;
    for (int i = 6; i >= 1; --i, m /= 10) fraction[i] = static_cast<char>('0' + m % 10);
    char lineText[16];
    const auto lineEnd = std::to_chars(lineText, lineText + sizeof lineText, r.line).ptr;
    const char* priority = QVLog::priorityName(r.priority);

    std::string out;
    out.reserve(stampLength + 7 + 12 + threadText.size() + r.file.size() + 16 + r.text.size() + 4);
    out.append(stamp, stampLength).append(fraction, 7).append(1, ' ').append(priority).append(" [");
    out.append(threadText).append("] ").append(r.file).append(1, ':').append(lineText, lineEnd).append(": ");
    out.append(r.text).append(1, '\n');
    return out;
}

void QVStreamLogSink::write(const QVLogRecord& record)
{
    const std::string line = formatLine(record);
    std::lock_guard<std::mutex> g(_mutex);
    std::fwrite(line.data(), 1, line.size(), _file);
    std::fflush(_file);
}

void QVCapturingLogSink::write(const QVLogRecord& record)
{
    std::lock_guard<std::mutex> g(_mutex);
    _records.push_back(record);
}

std::vector<QVLogRecord> QVCapturingLogSink::records() const
{
    std::lock_guard<std::mutex> g(_mutex);
    return _records;
}

std::vector<std::string> QVCapturingLogSink::texts() const
{
    std::lock_guard<std::mutex> g(_mutex);
    std::vector<std::string> out;
    out.reserve(_records.size());
    for (const auto& r : _records) out.push_back(r.text);
    return out;
}

size_t QVCapturingLogSink::size() const
{
    std::lock_guard<std::mutex> g(_mutex);
    return _records.size();
}

void QVCapturingLogSink::clear()
{
    std::lock_guard<std::mutex> g(_mutex);
    _records.clear();
}

// ---- stream

QVLogStream::QVLogStream() : std::ostream(nullptr)
{
    rdbuf(&_buf);
}

void QVLogStream::start(int priority, const char* file, int line)
{
    _buf.str(std::string());
    clear();
    flags(std::ios_base::dec | std::ios_base::skipws);
    precision(6);
    width(0);
    fill(' ');
    _record.priority = QVLog::clamp(priority);
    _record.file = file ? file : "";
    _record.line = line;
    _record.threadId = std::this_thread::get_id();
    _record.time = std::chrono::system_clock::now();
    _open = true;
}

void QVLogStream::finish()
{
    if (!_open) return;
    _record.text = _buf.str();
    _buf.str(std::string());
    // Free the stream, and take the record out of it, before the sink runs:
    // a sink may log on this thread and so reuse this stream.
    QVLogRecord record = std::move(_record);
    _open = false;
    std::shared_ptr<QVLogSink> sink = QVLogObject::sink();
    if (!sink->accepts(record.priority)) return;
    try {
        sink->write(record);
    } catch (...) {
        // A failing sink must not turn a log statement into an error path.
    }
}

// ---- log object

QVLogObject& QVLogObject::threadInstance()
{
    thread_local QVLogObject instance;
    return instance;
}

QVLogStream& QVLogObject::fastStartLogging(int priority, const char* file, int line)
{
    QVLogStream* stream = nullptr;
    for (auto& s : _streams) {
        if (!s->isOpen()) {
            stream = s.get();
            break;
        }
    }
    if (!stream) {
        if (_streams.size() < MaxNested) {
            _streams.push_back(std::make_unique<QVLogStream>());
        }
        // Past the nesting limit the newest stream is taken over; its
        // unfinished text (a record never sent) is dropped.
        stream = _streams.back().get();
    }
    stream->start(priority, file, line);
    return *stream;
}

std::shared_ptr<QVLogSink> QVLogObject::setSink(std::shared_ptr<QVLogSink> sink)
{
    SinkSlot& slot = sinkSlot();
    std::lock_guard<std::mutex> g(slot.mutex);
    std::shared_ptr<QVLogSink> previous = slot.current ? slot.current : defaultSinkLocked(slot);
    slot.current = std::move(sink);
    return previous;
}

std::shared_ptr<QVLogSink> QVLogObject::sink()
{
    SinkSlot& slot = sinkSlot();
    std::lock_guard<std::mutex> g(slot.mutex);
    return slot.current ? slot.current : defaultSinkLocked(slot);
}

// ---- capture

QVScopedLogCapture::QVScopedLogCapture(int threshold)
    : _sink(std::make_shared<QVCapturingLogSink>(threshold)), _previous(QVLogObject::setSink(_sink))
{
}

QVScopedLogCapture::~QVScopedLogCapture()
{
    QVLogObject::setSink(_previous);
}
