// Status and statistics of a receiving line, and the queries on a received
// message's publisher.
#include <ZV/fr/ump/FixRtrUMPRcvLine.h>

#include <algorithm>
#include <string>
#include <vector>

#include <QVBase/QVSingleton.h>
#include <QVTools/QVMemoryStream.h>
#include <ZV/fr/ump/FixRtrUMPUtil.h>
#include <ZV/fr/ump/UMPConfigMgr.h>

namespace kre::router::vumo {

namespace {

using Options = std::vector<lbm_config_option_t>;

// The high sequence number of a publisher that has no recovery range.
constexpr lbm_uint_t NoRange = 0xFFFFFFFFu;

} // namespace

RWCString FixRtrUMPRcvLine::getStats() const
{
    if (_isWildcard) return RWCString("Receiver stats not supported for wildcard receivers");
    const RWCString uninitialised("Receiver for " + _topicPattern.std() + " not initialized");
    int count = 1;
    lbm_rcv_transport_stats_t one{};
    {
        QVLiteRWLock::ReadLockGuard g(_lbmPtrLck);
        if (_lbmRcv_ptr == nullptr) return uninitialised;
        // Only the count is wanted: the library sets it whatever it answers.
        lbm_rcv_retrieve_all_transport_stats_ex(_lbmRcv_ptr, &count, sizeof(lbm_rcv_transport_stats_t), &one);
    }
    if (count <= 0) return RWCString("No receivers were created\n");
    const int room = count;
    std::vector<lbm_rcv_transport_stats_t> stats(static_cast<std::size_t>(room));
    int rc = 0;
    {
        QVLiteRWLock::ReadLockGuard g(_lbmPtrLck);
        if (_lbmRcv_ptr == nullptr) return uninitialised;
        rc = lbm_rcv_retrieve_all_transport_stats_ex(_lbmRcv_ptr, &count, sizeof(lbm_rcv_transport_stats_t),
                                                     stats.data());
    }
    QVFastStdOStream os;
    if (FixRtrUMPUtil::checkReturn(rc, __LINE__, __FILE__)) {
        for (int i = 0; i < count && i < room; ++i) {
            os << "Source #" << (i + 1);
            FixRtrUMPUtil::rcvStats(stats[static_cast<std::size_t>(i)], os);
            os << "\n";
        }
        return RWCString(os.str());
    }
    os << "lbm_rcv_retrieve_all_transport_stats() failed: " << lbm_errmsg() << "\n";
    if (count > room)
        os << "Failure may be due to more receivers were resolved after calling netAdmin. Please try the admin "
              "again\n";
    return RWCString(os.str());
}

bool FixRtrUMPRcvLine::dumpLiveOptions(std::vector<lbm_config_option_t>& out, bool& live) const
{
    int n = _isWildcard ? lbm_wildcard_rcv_attr_option_size() : lbm_rcv_topic_attr_option_size();
    out.assign(n > 0 ? static_cast<std::size_t>(n) : 0, lbm_config_option_t{});
    int rc = 0;
    {
        // The handles are read under the lock that their deletion takes.
        QVLiteRWLock::ReadLockGuard g(_lbmPtrLck);
        live = _isWildcard ? _lbmWCRcv_ptr != nullptr : _lbmRcv_ptr != nullptr;
        if (!live) return false;
        rc = _isWildcard ? lbm_wildcard_rcv_dump(_lbmWCRcv_ptr, &n, out.data())
                         : lbm_rcv_topic_dump(_lbmRcv_ptr, &n, out.data());
    }
    if (!FixRtrUMPUtil::checkReturn(rc, __LINE__, __FILE__)) return false;
    out.resize(n > 0 ? std::min(static_cast<std::size_t>(n), out.size()) : 0);
    return true;
}

void FixRtrUMPRcvLine::dump(std::ostream& out) const
{
    Options options;
    bool live = false;
    const bool ok = dumpLiveOptions(options, live);
    if (!live) return;
    const char* head = _isWildcard ? "Wildcard receiver for topic pattern " : "Receiver for topic pattern ";
    if (!ok) {
        out << (_isWildcard ? head : "Receiver for topic ") << _topicPattern.std()
            << " dump error (lbm_errnum=" << lbm_errnum() << ") :" << lbm_errmsg();
        return;
    }
    out << head << _topicPattern.std() << " options dump:\n";
    for (const lbm_config_option_t& o : options) out << o.type << " " << o.oname << " " << o.val << "\n";
}

bool FixRtrUMPRcvLine::option(const RWCString& name, RWCString& value) const
{
    Options options;
    bool live = false;
    if (!dumpLiveOptions(options, live)) return false;
    std::string result;
    bool found = false;
    for (const lbm_config_option_t& o : options)
        if (name.std() == o.oname) {
            result += o.val;
            result += ',';
            found = true;
        }
    value = RWCString(result);
    return found;
}

RWCString FixRtrUMPRcvLine::printStatus(const RWCString& indent) const
{
    const bool verbose = QVSingleton<UMPConfigMgr>::instance().frUMPDebug();
    const std::string& in = indent.std();
    std::string out = in + "Resolved Topics :\n";
    for (auto it = _resolvedSources.begin(); it != _resolvedSources.end(); ++it) {
        const SourceInfo* info = it->second;
        if (info == nullptr || ((info->deleted() || info->replaced()) && !verbose)) continue;
        out += in + in + info->source().std() + " " + info->topicName().std() + " (" +
               (info->status() ? "UP" : "DOWN") + ")";
        if (verbose) {
            out += " " + std::to_string(_store_less) + "sl:" + std::to_string(_store_full) + "sf ";
            out += info->bos_rcvd() ? 'B' : '_';
            out += info->compl_rcvd() ? 'C' : '_';
            out += info->handshake_rcvd() ? 'H' : '_';
            out += '.';
            out += info->deleted() ? 'D' : '_';
            out += info->replaced() ? 'R' : '_';
            out += info->storeless() ? '_' : 'S';
            out += '\n';
        }
        out += '\n';
    }
    out += in + "LineType     : " + (_isWildcard ? "WildCard " : "") + "Subscriber\n";
    out += in + "LineStatus   : " + (isStarted() ? "Started" : "Stopped") + "\n";
    out += in + "Entitlements : " + (failedACLCheck() ? "Failed" : "Passed") + "\n";
    return RWCString(out);
}

// ---- Source identity queries -------------------------------------------------

UMPCommon::SourceIdentifier* FixRtrUMPUtil::getSourceIdentifier(lbm_msg_t* msg)
{
    return msg == nullptr ? nullptr : getSourceIdentifier(*msg);
}

UMPCommon::SourceIdentifier* FixRtrUMPUtil::getSourceIdentifier(const lbm_msg_t& msg)
{
    // The receiving line's records are the only source identities.
    return static_cast<FixRtrUMPRcvLineSourceInfo*>(msg.source_clientd);
}

bool FixRtrUMPUtil::hasQueuedMessages(const UMPCommon::SourceIdentifier& si)
{
    const auto& recov = static_cast<const FixRtrUMPRcvLineSourceInfo&>(si).recovInfo();
    if (!recov.isSet || recov.high_sequence_number == NoRange) return false;
    return recov.high_sequence_number >= recov.low_sequence_number;
}

bool FixRtrUMPUtil::isRecoveryComplete(const lbm_msg_t& msg)
{
    const auto* info = static_cast<const FixRtrUMPRcvLineSourceInfo*>(msg.source_clientd);
    // A publisher whose range was never reported has nothing to recover.
    if (info == nullptr || !info->recovInfo().isSet) return true;
    const lbm_uint_t high = info->recovInfo().high_sequence_number;
    return high == NoRange || high <= msg.sequence_number;
}

}
