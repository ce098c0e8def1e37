#pragma once
// The five instance-wide suspension levels of an engine handler, one bit each
// in bit order, and their set: the handler is available only while the set
// is empty. The set prints as the short names of its levels.
#include <ZV/utility/core/TypedBitSet.h>

namespace kre::pool::OM {

namespace instanceState {
struct suspended {};        // 0x01
struct mkt_closed {};       // 0x02
struct filter_conn {};      // 0x04
struct exegy_conn {};       // 0x08
struct msg_send_failed {};  // 0x10

using no_bit = kre::utility::bitset::detail::no_bit;
using Bits = kre::utility::bitset::bits<suspended, mkt_closed, filter_conn, exegy_conn, msg_send_failed, no_bit,
                                        no_bit, no_bit, no_bit, no_bit, no_bit, no_bit, no_bit, no_bit, no_bit,
                                        no_bit>;
using Names = Bits::names;
} // namespace instanceState

}
