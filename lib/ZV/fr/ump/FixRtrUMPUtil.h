#pragma once
// Operations both bus lines share: the judge of every bus library call, the
// readable form of a publisher's source string and the transport statistics
// as text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <QVTools/QVMemoryStream.h>
#include <ZV/fr/ump/UMPCommon.h>
#include <lbm/lbm.h>
#include <rw/RWCString.h>

namespace kre::router::vumo {

class FixRtrUMPUtil {
public:
    // A compiled regular expression (Perl-compatible; the two below read the
    // same in a POSIX extended engine). Searches may run on any number of
    // threads at once.
    class Expression {
    public:
        // Throws std::invalid_argument when the pattern does not compile.
        explicit Expression(const char* pattern);
        ~Expression();
        Expression(const Expression&) = delete;
        Expression& operator=(const Expression&) = delete;

        // The first match from the start of `text`: false when there is
        // none; else the length of the whole match and the texts of the
        // groups, in order (empty for a group that took no part).
        bool search(std::string_view text, std::size_t& matchLength, std::vector<std::string>& groups) const;

    private:
        void* _code;  // pcre2_code_8
    };

    // True for rc >= 0. Otherwise one Error record, "LBM/UMP Error @ " file
    // ":" line " : (lbm_errnum=" n ") " and the library's text, followed by
    // " for the topic [" topic "]" in the forms with a topic and by
    // ", option name [" name "] - option value [" value "]" in those with an
    // option; false. Call it right after the library call, on the same
    // thread: the error number and text are the thread's last failure. A
    // null text adds nothing in its place.
    static bool checkReturn(int rc, uint32_t line, const char* file);
    static bool checkReturn(int rc, uint32_t line, const char* file, const char* topic);
    static bool checkReturn(int rc, uint32_t line, const char* file, const char* optionName,
                            const char* optionValue);
    static bool checkReturn(int rc, uint32_t line, const char* file, const char* topic, const char* optionName,
                            const char* optionValue);

    // "host IP " host " with multicast address " group ":" port for a whole
    // LBT-RM source string; anything else is logged and gives "failed to
    // extract the source information".
    static RWCString getSourceInfo(const char* source);

    // An LBT-RM source string: host, three fields, group, port, then a
    // bracketed suffix.
    static const Expression LBMSrcRE;
    // A store notice: its store number, and "(quorum lost)" as group 2.
    static const Expression pattern;

    // Transport statistics as labelled text, one counter a line, appended to
    // the caller's stream (which writes its own lead-in first). A record of a
    // transport kind not known here writes nothing.
    static void srcStats(const lbm_src_transport_stats_t& stats, QVFastStdOStream& out);
    static void rcvStats(const lbm_rcv_transport_stats_t& stats, QVFastStdOStream& out);
    static void ctxStats(const lbm_context_stats_t& stats, QVFastStdOStream& out);

    // The publisher of a message a receiving line got: its per-source
    // identity (null for a null message), whether the stores still hold
    // messages of it to recover, whether the message is at or past the end
    // of its recovery range.
    static UMPCommon::SourceIdentifier* getSourceIdentifier(lbm_msg_t* msg);
    static UMPCommon::SourceIdentifier* getSourceIdentifier(const lbm_msg_t& msg);
    static bool hasQueuedMessages(const UMPCommon::SourceIdentifier& si);
    static bool isRecoveryComplete(const lbm_msg_t& msg);
};

} // namespace kre::router::vumo
