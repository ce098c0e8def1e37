#ifndef KRE_ZARNRULES_VALIDATIONS_VALIDATION_H
#define KRE_ZARNRULES_VALIDATIONS_VALIDATION_H

#include <ZV/fixMessage/fixBinMessage/TagValueBuffer.h>
#include <kre/zarnRules/types/FixTagList.h>
#include <kre/zarnRules/types/Types.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace kre {
namespace pool {
namespace OM {

// Common base of the order validations. A validation is stateless: it reads
// its tags through the typed proxy (a template argument, so the validations
// do not depend on the engine's tag list they help to build), writes what it
// learnt into the entry data and, on refusal, names the reason.
//
// Fields are read in two ways: as text (absent and erased fields are absent;
// a value "is" a literal when length and bytes match) or as a number (0 when
// absent, erased or not convertible).
class Validation
{
public:
  typedef kre::fix::bin::TagValueBuffer TagValueBuffer;

  // Assigns the text without a temporary string: the reason's own capacity
  // is reused from one reject to the next.
  static bool fail(std::string& reason, std::string_view text)
  {
    reason.assign(text.data(), text.size());
    return false;
  }

  // Most optional fields are absent: the inline presence test spares them
  // the out-of-line read.
  template <int Tag, typename TagAccessT>
  static bool text(const TagAccessT& msg, TagValueBuffer& value)
  {
    return msg.template hasTag<Tag>() && msg.template getPair<Tag>(value);
  }

  template <std::size_t N>
  static bool is(const TagValueBuffer& value, const char (&literal)[N]) noexcept
  {
    return value._size == N - 1 && std::memcmp(value._start, literal, N - 1) == 0;
  }

  // The tag is present and its text is the literal.
  template <int Tag, typename TagAccessT, std::size_t N>
  static bool fieldIs(const TagAccessT& msg, const char (&literal)[N])
  {
    TagValueBuffer value;
    return text<Tag>(msg, value) && is(value, literal);
  }

  // False, leaving the value alone, when there is no number to read.
  template <int Tag, typename TagAccessT>
  static bool number(const TagAccessT& msg, double& value)
  {
    return msg.template hasTag<Tag>() && msg.template getPair<Tag>(value);
  }
  template <int Tag, typename TagAccessT>
  static double number(const TagAccessT& msg)
  {
    double value = 0.0;
    return number<Tag>(msg, value) ? value : 0.0;
  }

  // TimeInForce is immediate-or-cancel.
  template <typename TagAccessT>
  static bool isIOC(const TagAccessT& msg)
  {
    return fieldIs<59>(msg, "3");
  }

  // A whole number in [low, 2^31 - 1], checked before the conversion: a
  // double outside the target's range has no defined conversion.
  static bool wholeInt32(double value, double low, quantity_t& out) noexcept
  {
    if (!(value >= low && value <= 2147483647.0))
      return false;
    const std::int32_t truncated = static_cast<std::int32_t>(value);
    if (static_cast<double>(truncated) != value)
      return false;
    out = static_cast<quantity_t>(truncated);
    return true;
  }
};

} // namespace OM
} // namespace pool
} // namespace kre

#endif
