#ifndef KRE_ZARNBOOK_COMMON_CROSSPAIR_H
#define KRE_ZARNBOOK_COMMON_CROSSPAIR_H

#include <kre/zarnRules/types/Types.h>

namespace kre {
namespace pool {
namespace OM {

// One cross, the buy order always first. It names orders, not entries, so
// it stays meaningful after the entries went back to their pools.
class CrossPair
{
public:
  void init(BookOrderPtr buyOrder, BookOrderPtr sellOrder, quantity_t crossQuantity, price_t crossPrice) noexcept
  {
    _buyOrder = buyOrder;
    _sellOrder = sellOrder;
    _crossQuantity = crossQuantity;
    _crossPrice = crossPrice;
  }

  BookOrderPtr buyOrder() const noexcept { return _buyOrder; }
  BookOrderPtr sellOrder() const noexcept { return _sellOrder; }
  quantity_t crossQuantity() const noexcept { return _crossQuantity; }
  price_t crossPrice() const noexcept { return _crossPrice; }

private:
  BookOrderPtr _buyOrder = nullptr;
  BookOrderPtr _sellOrder = nullptr;
  quantity_t _crossQuantity = 0;
  price_t _crossPrice;
};

} // namespace OM
} // namespace pool
} // namespace kre

#endif
