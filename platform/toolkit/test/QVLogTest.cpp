#include <toolkit/QVBaseException.h>
#include <toolkit/QVLog.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::string tempPath(const char* tag)
{
    return testing::TempDir() + "qvlog_" + tag + "_" + std::to_string(getpid()) + ".log";
}

std::vector<std::string> readLines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

TEST(QVLog, RecordCarriesTextPriorityAndSourcePosition)
{
    QVScopedLogCapture capture;
    const int line = __LINE__ + 1;
    QV_LOG(QVLog::Warning) << "value " << 42 << " of " << std::string("x") << ' ' << 2.5 << QVLog::send;

    const auto records = capture.records();
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ("value 42 of x 2.5", records[0].text);
    EXPECT_EQ(QVLog::Warning, records[0].priority);
    EXPECT_EQ(__FILE__, records[0].file);
    EXPECT_EQ(line, records[0].line);
    EXPECT_EQ(std::this_thread::get_id(), records[0].threadId);
    EXPECT_GT(records[0].time.time_since_epoch().count(), 0);

    QVLogObject::threadInstance().fastStartLogging(QVLog::Info, "file.cpp", 7) << "direct"
                                                                               << QVLog::send;
    ASSERT_EQ(2u, capture.size());
    EXPECT_EQ("direct", capture.records()[1].text);
    EXPECT_EQ("file.cpp", capture.records()[1].file);
    EXPECT_EQ(7, capture.records()[1].line);
    capture.clear();
    EXPECT_EQ(0u, capture.size());
}

TEST(QVLog, PriorityNamesAndClamping)
{
    const char* names[] = {"Emergency", "Alert", "Critical", "Error",
                           "Warning",   "Notice", "Info",    "Debug"};
    for (int p = 0; p < 8; ++p) EXPECT_STREQ(names[p], QVLog::priorityName(p));
    EXPECT_EQ(QVLog::Emergency, QVLog::clamp(-3));
    EXPECT_EQ(QVLog::Debug, QVLog::clamp(12));

    QVScopedLogCapture capture;
    QV_LOG(99) << "too low" << QVLog::send;
    ASSERT_EQ(1u, capture.size());
    EXPECT_EQ(QVLog::Debug, capture.records()[0].priority);
}

TEST(QVLog, RecordsAboveTheThresholdAreDropped)
{
    QVScopedLogCapture capture(QVLog::Notice);
    QV_LOG(QVLog::Info) << "dropped" << QVLog::send;
    QV_LOG(QVLog::Notice) << "kept notice" << QVLog::send;
    QV_LOG(QVLog::Error) << "kept error" << QVLog::send;
    capture.sink().setThreshold(QVLog::Debug);
    QV_LOG(QVLog::Debug) << "kept debug" << QVLog::send;
    EXPECT_EQ((std::vector<std::string>{"kept notice", "kept error", "kept debug"}), capture.texts());
}

TEST(QVLog, SinksAreInstalledAndRestored)
{
    auto outer = std::make_shared<QVCapturingLogSink>();
    auto before = QVLogObject::setSink(outer);
    ASSERT_TRUE(before);
    {
        QVScopedLogCapture inner;
        EXPECT_EQ(&inner.sink(), QVLogObject::sink().get());
        QV_LOG(QVLog::Info) << "inner" << QVLog::send;
        EXPECT_EQ(1u, inner.size());
    }
    EXPECT_EQ(outer, QVLogObject::sink());
    QV_LOG(QVLog::Info) << "outer" << QVLog::send;
    EXPECT_EQ(std::vector<std::string>{"outer"}, outer->texts());
    EXPECT_EQ(outer, QVLogObject::setSink(before));
}

TEST(QVLog, EachRecordStartsWithFreshTextAndFormat)
{
    QVScopedLogCapture capture;
    QV_LOG(QVLog::Info) << std::hex << 255 << QVLog::send;
    QV_LOG(QVLog::Info) << 255 << QVLog::send;
    // The same thread's stream is reused; nothing of the last record remains.
    EXPECT_EQ((std::vector<std::string>{"ff", "255"}), capture.texts());
}

struct LogsWhileStreamed {};
std::ostream& operator<<(std::ostream& os, const LogsWhileStreamed&)
{
    QV_LOG(QVLog::Debug) << "inner" << QVLog::send;
    return os << "payload";
}

TEST(QVLog, LoggingWhileBuildingARecordKeepsBothRecords)
{
    QVScopedLogCapture capture;
    QV_LOG(QVLog::Info) << "outer " << LogsWhileStreamed() << " end" << QVLog::send;
    const auto records = capture.records();
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ("inner", records[0].text);
    EXPECT_EQ(QVLog::Debug, records[0].priority);
    EXPECT_EQ("outer payload end", records[1].text);
    EXPECT_EQ(QVLog::Info, records[1].priority);
}

TEST(QVLog, SendOnAnotherStreamDoesNothing)
{
    QVScopedLogCapture capture;
    std::ostringstream os;
    os << "plain" << QVLog::send;
    EXPECT_EQ("plain", os.str());
    EXPECT_EQ(0u, capture.size());
}

TEST(QVLog, StreamSinkWritesOneLinePerRecordToAFile)
{
    const std::string path = tempPath("file");
    std::remove(path.c_str());
    auto previous = QVLogObject::setSink(std::make_shared<QVStreamLogSink>(path));
    const int line = __LINE__ + 1;
    QV_LOG(QVLog::Error) << "first" << QVLog::send;
    QV_LOG(QVLog::Debug) << "below Info, dropped" << QVLog::send;
    QV_LOG(QVLog::Info) << "second" << QVLog::send;
    QVLogObject::setSink(previous);

    const auto lines = readLines(path);
    ASSERT_EQ(2u, lines.size());
    std::ostringstream tid;
    tid << std::this_thread::get_id();
    const std::string suffix =
        " Error [" + tid.str() + "] " + __FILE__ + ":" + std::to_string(line) + ": first";
    ASSERT_GE(lines[0].size(), suffix.size());
    EXPECT_EQ(suffix, lines[0].substr(lines[0].size() - suffix.size()));
    // "YYYY-MM-DD HH:MM:SS.uuuuuu " before the priority.
    EXPECT_EQ(' ', lines[0][26]);
    EXPECT_EQ('.', lines[0][19]);
    EXPECT_NE(std::string::npos, lines[1].find(" Info ["));
    std::remove(path.c_str());
}

// The line, field by field, against the layout written out the long way:
// the date, the fraction, the thread and the line number each in their
// cases (the same second again, another second, before the epoch, another
// thread, no thread).
TEST(QVLog, StreamSinkLineLayout)
{
    auto expected = [](const QVLogRecord& r) {
        using namespace std::chrono;
        const auto since = r.time.time_since_epoch();
        const std::time_t secs = duration_cast<seconds>(since).count();
        const long micros = static_cast<long>(duration_cast<microseconds>(since).count() % 1000000);
        std::tm tm{};
        gmtime_r(&secs, &tm);
        char stamp[64];
        std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%06ld", tm.tm_year + 1900, tm.tm_mon + 1,
                      tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, micros < 0 ? 0 : micros);
        std::ostringstream os;
        os << stamp << ' ' << QVLog::priorityName(r.priority) << " [" << r.threadId << "] " << r.file << ':'
           << r.line << ": " << r.text << '\n';
        return os.str();
    };
    std::thread::id other;
    std::thread([&other] { other = std::this_thread::get_id(); }).join();
    using std::chrono::microseconds;
    const std::chrono::system_clock::time_point base(microseconds(1767139200123456LL));
    const struct {
        std::chrono::system_clock::time_point time;
        std::thread::id thread;
        int line;
        QVLog::Priority priority;
    } rows[] = {
        {base, std::this_thread::get_id(), 12, QVLog::Info},
        {base + microseconds(7), std::this_thread::get_id(), 0, QVLog::Error},
        {base + microseconds(999999), other, -3, QVLog::Debug},
        {base + std::chrono::hours(30), other, 2147483647, QVLog::Emergency},
        {std::chrono::system_clock::time_point(microseconds(-1500000)), std::thread::id(), 5, QVLog::Warning},
        {std::chrono::system_clock::time_point(), std::this_thread::get_id(), 1, QVLog::Notice},
    };
    for (const auto& row : rows) {
        QVLogRecord r;
        r.time = row.time;
        r.threadId = row.thread;
        r.line = row.line;
        r.priority = row.priority;
        r.file = "../lib/a/File.h";
        r.text = " HandlerID=0; text";
        EXPECT_EQ(QVStreamLogSink::formatLine(r), expected(r));
    }
}

TEST(QVLog, StreamSinkRefusesAFileItCannotOpen)
{
    EXPECT_THROW(QVStreamLogSink("/nonexistent-dir/x/y.log"), QVSystemException);
}

TEST(QVLogConcurrency, RecordsFromManyThreadsStayWholeAndOrdered)
{
    constexpr int threads = 8;
    constexpr int perThread = 500;
    QVScopedLogCapture capture;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([t] {
            for (int i = 0; i < perThread; ++i) {
                QV_LOG(QVLog::Info) << "thread " << t << " record " << i << QVLog::send;
            }
        });
    }
    for (auto& th : pool) th.join();

    const auto records = capture.records();
    ASSERT_EQ(static_cast<size_t>(threads * perThread), records.size());
    std::vector<int> next(threads, 0);
    for (const auto& r : records) {
        int t = -1, i = -1;
        ASSERT_EQ(2, std::sscanf(r.text.c_str(), "thread %d record %d", &t, &i)) << r.text;
        ASSERT_TRUE(t >= 0 && t < threads);
        EXPECT_EQ(next[t], i);
        next[t] = i + 1;
        EXPECT_EQ("thread " + std::to_string(t) + " record " + std::to_string(i), r.text);
    }
}

TEST(QVLogConcurrency, FileLinesFromManyThreadsDoNotInterleave)
{
    const std::string path = tempPath("threads");
    std::remove(path.c_str());
    auto previous = QVLogObject::setSink(std::make_shared<QVStreamLogSink>(path));
    std::vector<std::thread> pool;
    const std::string filler(200, 'x');
    for (int t = 0; t < 4; ++t) {
        pool.emplace_back([&filler] {
            for (int i = 0; i < 200; ++i) QV_LOG(QVLog::Info) << "<" << filler << ">" << QVLog::send;
        });
    }
    for (auto& th : pool) th.join();
    QVLogObject::setSink(previous);

    const auto lines = readLines(path);
    ASSERT_EQ(800u, lines.size());
    const std::string tail = ": <" + filler + ">";
    for (const auto& l : lines) {
        ASSERT_GE(l.size(), tail.size());
        EXPECT_EQ(tail, l.substr(l.size() - tail.size()));
    }
    std::remove(path.c_str());
}

}
