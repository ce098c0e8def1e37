#include <ZV/utility/core/ExceptionText.h>
#include <ZV/utility/core/ThreadFunction.h>

#include <rw/RWTHRClosedException.h>
#include <toolkit/QVBaseException.h>
#include <toolkit/QVLog.h>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace {

std::string textOf(const std::function<void()>& thrower)
{
    try {
        thrower();
    } catch (...) {
        return kre::utility::caughtExceptionString();
    }
    return "nothing thrown";
}

TEST(CaughtExceptionString, TextOfTheExceptionBeingHandled)
{
    struct Case {
        const char* name;
        std::function<void()> thrower;
        const char* text;
    };
    const Case cases[] = {
        {"std", [] { throw std::runtime_error("runtime"); }, "runtime"},
        {"class library", [] { throw RWTHRClosedException(); }, "Buffer is closed"},
        {"toolkit (both bases)", [] { throw QVPCQueueClosedException(); }, "QVPCQueue is closed"},
        {"int", [] { throw 42; }, "unknown exception"},
    };
    for (const Case& c : cases) EXPECT_EQ(textOf(c.thrower), c.text) << c.name;
    EXPECT_EQ(kre::utility::caughtExceptionString(), "no exception");
}

TEST(ThreadBody, EscapingExceptionIsLoggedAndHandedBack)
{
    QVScopedLogCapture capture;
    EXPECT_EQ(kre::utility::runThreadBody([] {}), nullptr);
    EXPECT_EQ(capture.size(), 0u);
    const std::exception_ptr e = kre::utility::runThreadBody([] { throw std::logic_error("bad"); });
    ASSERT_NE(e, nullptr);
    EXPECT_THROW(std::rethrow_exception(e), std::logic_error);
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].priority, QVLog::Error);
    EXPECT_EQ(records[0].text, "thread ended by an exception: bad");
}

TEST(ThreadBodyConcurrency, ThreadFunctionLogsAndKeepsTheException)
{
    QVScopedLogCapture capture;
    int calls = 0;
    RWThreadFunction inner = RWThreadFunction::make([&calls] {
        ++calls;
        throw std::runtime_error("escaped");
    });
    RWThreadFunction r = kre::utility::threadFunction(inner);
    EXPECT_FALSE(r == inner);
    r.start();
    r.join();
    EXPECT_EQ(calls, 1);
    EXPECT_THROW(r.raise(), std::runtime_error);
    ASSERT_EQ(capture.size(), 1u);
    EXPECT_EQ(capture.texts()[0], "thread ended by an exception: escaped");
}

} // namespace
