#include <toolkit/QVLog.h>
#include <toolkit/QVLogFormatter.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// The sink gets the message as its formatter made it, once; the stream is
// free afterwards and the next message is formatted as usual.
TEST(QVLogFormatter, SendSetFormatterSendsTheFormattedMessage)
{
    QVScopedLogCapture log;
    int calls = 0;
    auto upper = std::make_shared<QVLogFormatter>([&](const QVLogMessage& m, std::ostream& out) {
        ++calls;
        EXPECT_TRUE(m.formatter);
        for (char& c : m.text)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        out << "<" << m.text << ">";
    });
    QV_LOG(QVLog::Info) << "abc " << 7 << sendSetFormatter(upper);
    QV_LOG(QVLog::Info) << "plain" << QVLog::send;
    QV_LOG(QVLog::Info) << "none" << sendSetFormatter(nullptr);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"<ABC 7>", "plain", "none"}));
    EXPECT_EQ(log.records()[0].priority, QVLog::Info);

    std::ostringstream other;
    other << "x" << sendSetFormatter(upper);
    EXPECT_EQ(other.str(), "x");
    EXPECT_EQ(calls, 1) << "not a log stream";
}

} // namespace
