#include "FixRtrUMPRcvLineSkip.h"

#include <cstdlib>

#include <ZV/utility/core/StringConverter.h>
#include <rw/RWCTokenizer.h>
#include <toolkit/QVLog.h>

namespace kre::router::vumo {

void FixRtrUMPRcvLineSkip::init()
{
    if (const char* value = std::getenv(EnvName))
        init(value);
}

void FixRtrUMPRcvLineSkip::init(const char* value)
{
    const RWCString all(value);
    RWCTokenizer entries(all);
    for (RWCString entry = entries(";"); !entry.isNull(); entry = entries(";")) {
        RWCTokenizer fields(entry);
        const RWCString expr = fields(":");
        const RWCString topic = fields(":");
        RWCTokenizer bounds(fields(":"));
        const RWCString lowText = bounds("-");
        const RWCString highText = bounds("-");
        unsigned int low = 0, high = 0;
        bool ok = !expr.isNull() && !topic.isNull() && kre::utility::convertFromString<unsigned int>(lowText.data(), low)
                  && (highText.isNull() || kre::utility::convertFromString<unsigned int>(highText.data(), high));
        if (highText.isNull())
            high = low;
        if (ok) {
            try {
                _skipSeqNoPattern.insert({topic, SkipPattern(RWTRegex<char>(expr), SeqNoRange(low, high))});
            } catch (const RWRegexErr&) {
                ok = false;  // an expression that does not compile costs its entry like any bad field
            }
        }
        if (!ok) {
            QV_LOG(QVLog::Error) << "Incorrect pattern '" << entry.data() << "' in " << EnvName << "="
                                 << all.data() << QVLog::send;
            continue;
        }
        QV_LOG(QVLog::Info) << "LBM_RCV : " << "FixRtrUMPRcvLine::init: inserted SkipPattern: " << topic.data()
                            << "->" << expr.data() << ":" << low << "-" << high << QVLog::send;
    }
    _doSkip = true;
}

bool FixRtrUMPRcvLineSkip::checkSkip(const lbm_msg_t* msg) const
{
    const RWCString topic(msg->topic_name);
    const RWCString source(msg->source);
    const auto range = _skipSeqNoPattern.equal_range(topic);
    for (auto it = range.first; it != range.second; ++it) {
        const SkipPattern& p = it->second;
        if (msg->sequence_number < p.second.first || msg->sequence_number > p.second.second)
            continue;
        size_t len = 0;
        if (p.first.index(source, &len) == 0 && len == source.length())
            return true;
    }
    return false;
}

}
