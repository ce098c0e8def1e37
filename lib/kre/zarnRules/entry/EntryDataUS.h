#ifndef KRE_ZARNRULES_ENTRY_ENTRYDATAUS_H
#define KRE_ZARNRULES_ENTRY_ENTRYDATAUS_H

#include <kre/zarnRules/entry/EntryDataCommon.h>

namespace kre {
namespace pool {
namespace OM {

// US meaning of the flag bits above the common ones; no data of its own.
class EntryDataUS : public EntryDataCommon
{
public:
  static constexpr std::size_t BitPosDomain = BitPosMaxCommon;
  static constexpr std::size_t BitMaskDomain = 3;
  static constexpr std::size_t BitPosIsShortSell = 14;
  static constexpr std::size_t BitPosIsRestrictionOverride = 15;
  static constexpr std::size_t BitPosNoLockedCross = 16;

  domain_t domain() const noexcept { return fromFlags<domain_t>(BitPosDomain, BitMaskDomain); }
  void setDomain(domain_t d) noexcept { setFlags(BitPosDomain, BitMaskDomain, d); }
  bool isShortSell() const noexcept { return fromFlags(BitPosIsShortSell); }
  void setIsShortSell(bool v) noexcept { setFlags(BitPosIsShortSell, v); }
  bool isRestrictionOverride() const noexcept { return fromFlags(BitPosIsRestrictionOverride); }
  void setIsRestrictionOverride(bool v) noexcept { setFlags(BitPosIsRestrictionOverride, v); }
  bool noLockedCross() const noexcept { return fromFlags(BitPosNoLockedCross); }
  void setNoLockedCross(bool v) noexcept { setFlags(BitPosNoLockedCross, v); }

  // The common columns, then the US ones.
  void log(const ContextCommon& context, Table& table) const;
};

} // namespace OM
} // namespace pool
} // namespace kre

#endif
