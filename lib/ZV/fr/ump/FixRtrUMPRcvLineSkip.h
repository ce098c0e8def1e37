#pragma once
// Retransmission skipping of a receiving line: ranges of sequence numbers of
// given publishers on given topics that recovery must not replay into the
// application, read once from FR_SKIP_SEQNO when the line is built:
//   entry[;entry...]   entry = source-regex:topic:low[-high]
// The source expression must match the publisher's whole source string.
// Written once before the receiver exists; read on the context thread only.
#include <cstdint>
#include <utility>

#include <QVBase/QVHashMultiMap.h>
#include <lbm/lbm.h>
#include <rw/RWCString.h>
#include <rw/RWTRegex.h>

namespace kre::router::vumo {

class FixRtrUMPRcvLineSkip {
public:
    using SequenceNumber = uint32_t;
    using SeqNoRange = std::pair<SequenceNumber, SequenceNumber>;  // low, high, both inclusive
    using SkipPattern = std::pair<RWTRegex<char>, SeqNoRange>;
    using Topic2SkipPattern = QVHashMultiMap<RWCString, SkipPattern>;

    static constexpr const char* EnvName = "FR_SKIP_SEQNO";

    // Reads FR_SKIP_SEQNO; skipping is on exactly when the variable is
    // present, even empty or without a usable entry.
    void init();
    // Parses a value of FR_SKIP_SEQNO and turns skipping on.
    void init(const char* value);

    bool doSkip() const noexcept { return _doSkip; }
    const Topic2SkipPattern& patterns() const noexcept { return _skipSeqNoPattern; }

    // True when msg falls into a range of its topic and its source matches
    // the range's expression as a whole.
    bool checkSkip(const lbm_msg_t* msg) const;

    // What the receive callback asks: skipping is on, the message is
    // retransmitted, and checkSkip holds.
    bool skipRetransmitted(const lbm_msg_t* msg) const
    {
        return _doSkip && (msg->flags & LBM_MSG_FLAG_RETRANSMIT) && checkSkip(msg);
    }

private:
    bool _doSkip = false;
    Topic2SkipPattern _skipSeqNoPattern;
};

}
