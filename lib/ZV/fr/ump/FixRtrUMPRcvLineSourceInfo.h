#pragma once
// A receiving line's record of one remote publisher, known by its bus source
// string: what the bus said about its session, store registration and
// handshake, and whether it is up. The line hands the record to the bus as
// the publisher's per-source client data, so it lives as long as the line.
// Read and written on the line's context thread only.
#include <cstdint>
#include <memory>

#include <ZV/fr/ump/UMPCommon.h>
#include <fixrtr/TopicAlertInfo.h>
#include <lbm/lbm.h>
#include <rw/RWCString.h>

namespace kre::router::vumo {

class FixRtrUMPRcvLineSourceInfo : public UMPCommon::SourceIdentifier {
public:
    using Base = UMPCommon::SourceIdentifier;

    enum StatusEvent : std::int32_t {
        BOS = 0,
        EOS = 1,
        REG_ERROR = 2,
        REG_SUCCESS = 3,
        REG_COMPLETE = 4,
        REG_CHANGE = 5,
        APP_STOP = 6,
        HANDSHAKE = 7,
        REPLACED = 8
    };

    struct RecoveryInfo {
        bool isSet = false;
        lbm_uint_t low_sequence_number = 0;
        lbm_uint_t low_rxreq_max_sequence_number = 0;
        lbm_uint_t high_sequence_number = 0;
    };

    explicit FixRtrUMPRcvLineSourceInfo(const RWCString& source);
    ~FixRtrUMPRcvLineSourceInfo();
    FixRtrUMPRcvLineSourceInfo(const FixRtrUMPRcvLineSourceInfo&) = delete;
    FixRtrUMPRcvLineSourceInfo& operator=(const FixRtrUMPRcvLineSourceInfo&) = delete;

    // Up: in session and (without stores or registered), or handshaken.
    bool status() const noexcept { return (_bos_rcvd && (_noStore || _compl_rcvd)) || _handshake_rcvd; }
    // Applies the event to the flags; true when status() changed. May set
    // `raise`, never clears it.
    bool changeStatus(StatusEvent event, bool& raise);
    void setRecoveryInfo(const lbm_ume_rcv_recovery_info_ex_func_info_t& info);
    // Also creates the record's topic alert on the first call.
    void setTopicName(const RWCString& topic);
    void raiseAlert(bool up);
    // Takes over the alert record of `old`, which is marked replaced.
    void replaceWith(FixRtrUMPRcvLineSourceInfo* old);

    const RWCString& source() const noexcept { return _source; }
    bool alerted() const noexcept { return _alerted; }
    bool bos_rcvd() const noexcept { return _bos_rcvd; }
    bool compl_rcvd() const noexcept { return _compl_rcvd; }
    bool deleted() const noexcept { return _deleted; }
    bool handshake_rcvd() const noexcept { return _handshake_rcvd; }
    bool new4stores() const noexcept { return _new4stores; }
    void new4stores(bool value) noexcept { _new4stores = value; }
    bool replaced() const noexcept { return _replaced; }
    void setDeleted(bool value) noexcept { _deleted = value; }
    bool storeless() const noexcept { return _noStore; }
    const RWCString& topicName() const noexcept { return _topicName; }
    const RecoveryInfo& recovInfo() const noexcept { return _recovInfo; }
    TopicAlertInfo* topicAlertInfo() const noexcept { return _topicAlertInfo.get(); }

private:
    std::unique_ptr<TopicAlertInfo> _topicAlertInfo;
    RecoveryInfo _recovInfo;
    RWCString _topicName;
    bool _noStore = true;
    bool _deleted = false;
    bool _bos_rcvd = false;
    bool _compl_rcvd = false;
    bool _handshake_rcvd = false;
    bool _new4stores = true;
    bool _replaced = false;
    bool _alerted = false;
};

} // namespace kre::router::vumo
