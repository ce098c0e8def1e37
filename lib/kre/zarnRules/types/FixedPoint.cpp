#include <kre/zarnRules/types/FixedPoint.h>

#include <ostream>

namespace kre {
namespace pool {
namespace OM {

std::ostream& operator<<(std::ostream& out, const FixedPoint& price)
{
  // 20 digits at most, zero-padded to six so there is always a leading unit digit.
  char digits[24];
  char* end = digits + sizeof(digits);
  char* p = end;
  FixedPoint::value_type v = price.raw();
  do
  {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (end - p < 6)
    *--p = '0';

  char text[32];
  char* t = text;
  const char* dot = end - FixedPoint::Decimals;
  for (const char* c = p; c != end; ++c)
  {
    if (c == dot)
      *t++ = '.';
    *t++ = *c;
  }
  return out.write(text, t - text);
}

} // namespace OM
} // namespace pool
} // namespace kre
