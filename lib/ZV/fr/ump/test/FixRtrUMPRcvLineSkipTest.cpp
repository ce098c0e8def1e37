#include <ZV/fr/ump/FixRtrUMPRcvLineSkip.h>

#include <lbm/lbm.h>
#include <toolkit/QVLog.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using kre::router::vumo::FixRtrUMPRcvLineSkip;

const char* const SrcA = "LBTRM:10.1.2.3:4711:0000002a:239.1.1.1:14400[ctx]";
const char* const SrcB = "LBTRM:10.9.9.9:4711:0000002a:239.1.1.1:14400[ctx]";

lbm_msg_t message(const char* topic, const char* source, lbm_uint_t seq, int flags)
{
    lbm_msg_t m{};
    m.type = LBM_MSG_DATA;
    m.flags = flags;
    m.topic_name = topic;
    m.source = source;
    m.sequence_number = seq;
    return m;
}

struct SkipCase {
    const char* what;
    const char* topic;
    const char* source;
    lbm_uint_t seq;
    int flags;
    bool skipped;
};

TEST(FixRtrUMPRcvLineSkip, SkipsRetransmittedMessagesOfTheRangeFromMatchingSources)
{
    FixRtrUMPRcvLineSkip skip;
    // The colons of a source string are matched with dots.
    skip.init("LBTRM.10\\.1\\.2\\.3..*:T:100-200;.*:S:7;.*:U:9-3;10\\.1\\.2\\.3:V:1-1000;LBTRM:W:1-1000");
    const int re = LBM_MSG_FLAG_RETRANSMIT;
    const SkipCase cases[] = {
        {"low bound", "T", SrcA, 100, re, true},
        {"inside", "T", SrcA, 150, re, true},
        {"high bound", "T", SrcA, 200, re, true},
        {"with other flags", "T", SrcA, 150, re | LBM_MSG_FLAG_LIVE_JOIN, true},
        {"below", "T", SrcA, 99, re, false},
        {"above", "T", SrcA, 201, re, false},
        {"not retransmitted", "T", SrcA, 150, 0, false},
        {"other host", "T", SrcB, 150, re, false},
        {"other topic", "T2", SrcA, 150, re, false},
        {"single number", "S", SrcB, 7, re, true},
        {"next to single number", "S", SrcB, 8, re, false},
        {"low above high", "U", SrcA, 5, re, false},
        {"partial match never skips", "V", SrcA, 150, re, false},
        {"prefix match never skips", "W", SrcA, 150, re, false},
    };
    for (const SkipCase& c : cases) {
        SCOPED_TRACE(c.what);
        const lbm_msg_t m = message(c.topic, c.source, c.seq, c.flags);
        EXPECT_EQ(skip.skipRetransmitted(&m), c.skipped);
    }
}

TEST(FixRtrUMPRcvLineSkip, BadEntriesAreLoggedAndTheOthersStillApply)
{
    const std::string value = ".*:T:100-200;:T:1;.*::1;.*:T:x;.*:T:1-y;.*:T;(:T:1;.*:T:4294967296";
    QVScopedLogCapture capture;
    FixRtrUMPRcvLineSkip skip;
    skip.init(value.c_str());
    std::vector<std::string> errors, infos;
    for (const QVLogRecord& r : capture.records())
        (r.priority == QVLog::Error ? errors : infos).push_back(r.text);
    std::vector<std::string> expected;
    for (const char* e : {":T:1", ".*::1", ".*:T:x", ".*:T:1-y", ".*:T", "(:T:1", ".*:T:4294967296"})
        expected.push_back(std::string("Incorrect pattern '") + e + "' in FR_SKIP_SEQNO=" + value);
    EXPECT_EQ(errors, expected);
    EXPECT_EQ(infos, std::vector<std::string>{"LBM_RCV : FixRtrUMPRcvLine::init: inserted SkipPattern: T->.*:100-200"});
    EXPECT_TRUE(skip.doSkip());
    const lbm_msg_t m = message("T", SrcA, 150, LBM_MSG_FLAG_RETRANSMIT);
    EXPECT_TRUE(skip.skipRetransmitted(&m));
}

TEST(FixRtrUMPRcvLineSkip, OnExactlyWhenTheVariableIsPresent)
{
    const lbm_msg_t m = message("T", SrcA, 150, LBM_MSG_FLAG_RETRANSMIT);
    ::unsetenv(FixRtrUMPRcvLineSkip::EnvName);
    FixRtrUMPRcvLineSkip absent;
    absent.init();
    EXPECT_FALSE(absent.doSkip());
    ::setenv(FixRtrUMPRcvLineSkip::EnvName, "", 1);
    FixRtrUMPRcvLineSkip empty;
    empty.init();
    EXPECT_TRUE(empty.doSkip());
    EXPECT_FALSE(empty.skipRetransmitted(&m));
    ::setenv(FixRtrUMPRcvLineSkip::EnvName, ".*:T:100-200", 1);
    FixRtrUMPRcvLineSkip set;
    set.init();
    EXPECT_TRUE(set.skipRetransmitted(&m));
    ::unsetenv(FixRtrUMPRcvLineSkip::EnvName);
}

}
