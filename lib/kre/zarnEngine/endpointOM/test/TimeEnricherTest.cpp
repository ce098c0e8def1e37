#include <kre/zarnEngine/endpointOM/TimeEnricher.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using kre::pool::OM::DateTimeEnricher;

// A clock that moves 1 ms on at every read, from 2024-03-05 23:59:59.998 UTC.
timeval reading{1709683199, 998000};
int reads = 0;
int movingClock(timeval* tv, void*)
{
    ++reads;
    *tv = reading;
    reading.tv_usec += 1000;
    if (reading.tv_usec >= 1000000) {
        reading.tv_usec -= 1000000;
        ++reading.tv_sec;
    }
    return 0;
}

// Each event's text comes from one clock read, on a new UTC day too, and
// is made once however many reports use it.
TEST(DateTimeEnricherTest, OneClockReadAndOneTextPerEvent)
{
    DateTimeEnricher t(&movingClock);  // reads .998
    const struct {
        const char* text;
    } events[] = {{"20240305-23:59:59.999"}, {"20240306-00:00:00.000"}, {"20240306-00:00:00.001"}};
    for (const auto& e : events) {
        t.invalidate();
        reads = 0;
        EXPECT_EQ(std::string(t.text(), DateTimeEnricher::TextLength), e.text);
        EXPECT_EQ(std::string(t.text(), DateTimeEnricher::TextLength), e.text);
        EXPECT_EQ(reads, 1) << e.text;
    }
}

}
