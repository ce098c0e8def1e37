// The publishing line's send side: the send paths, serialisation and send
// logging, flight-size control and force reclaim.
#include <ZV/fr/ump/FixRtrUMPSrcLine.h>

namespace kre::router::vumo {

std::atomic<std::uint64_t> FixRtrUMPSrcLine::flight_size_block_count{5000};

bool FixRtrUMPSrcLine::send(const FixMessagePtr&) { return false; }
bool FixRtrUMPSrcLine::send(const char*, size_t) { return false; }
bool FixRtrUMPSrcLine::send(const RWCString&) { return false; }
bool FixRtrUMPSrcLine::send(const BinMessagePtr&) { return false; }
bool FixRtrUMPSrcLine::send(ZVFixMessage&, bool) { return false; }
bool FixRtrUMPSrcLine::send(kre::fix::bin::Message&, bool) { return false; }
bool FixRtrUMPSrcLine::safeSend(const RWCString&) { return false; }
bool FixRtrUMPSrcLine::safeSend(const char*, size_t) { return false; }
bool FixRtrUMPSrcLine::sendRequest(const char*, size_t, UMPCommon::RequestDescriptor&) { return false; }
bool FixRtrUMPSrcLine::sendRequest(const RWCString&, UMPCommon::RequestDescriptor&) { return false; }
bool FixRtrUMPSrcLine::safeSendRequest(const char*, size_t, UMPCommon::RequestDescriptor&) { return false; }
bool FixRtrUMPSrcLine::safeSendRequest(const RWCString&, UMPCommon::RequestDescriptor&) { return false; }
bool FixRtrUMPSrcLine::send(const char*, size_t, int, bool) { return false; }
bool FixRtrUMPSrcLine::sendRequest(const char*, size_t, int, UMPCommon::RequestDescriptor&, bool) { return false; }

bool FixRtrUMPSrcLine::getBuffer(kre::fix::bin::Message&, kre::fix::bin::TagValueBuffer&) { return false; }
RWCString FixRtrUMPSrcLine::getBuffer(const kre::fix::bin::Message&, DataFormat& format)
{
    format = LogCallbackData::DONTLOG;
    return RWCString();
}
RWCString FixRtrUMPSrcLine::getBuffer(const ZVFixMessage&, DataFormat& format)
{
    format = LogCallbackData::DONTLOG;
    return RWCString();
}
bool FixRtrUMPSrcLine::logSent(const char*, size_t) { return true; }
bool FixRtrUMPSrcLine::logSent(const RWCString&) { return true; }
bool FixRtrUMPSrcLine::logSent(const ZVFixMessage&, DataFormat) { return true; }
bool FixRtrUMPSrcLine::logSent(const kre::fix::bin::Message&, DataFormat) { return true; }

bool FixRtrUMPSrcLine::checkInFlight() { return true; }
int FixRtrUMPSrcLine::set_inflight(int inflight, void*) { return inflight; }
RWCString FixRtrUMPSrcLine::set_inflight_threshold(std::uint64_t) { return RWCString(); }
std::uint64_t FixRtrUMPSrcLine::get_inflight_threshold() { return flight_size_block_count.load(std::memory_order_relaxed); }
bool FixRtrUMPSrcLine::isInFlightHMAboveThis(std::uint32_t) const { return false; }
bool FixRtrUMPSrcLine::isInFlightHMAboveFlightSize() const { return false; }
int FixRtrUMPSrcLine::force_reclaim_callback(const char*, lbm_uint_t, void*) { return 0; }

} // namespace kre::router::vumo
