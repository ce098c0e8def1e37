#ifndef KRE_ZARNRULES_VALIDATIONS_VALIDATION_H
#define KRE_ZARNRULES_VALIDATIONS_VALIDATION_H

#include <ZV/fixMessage/fixBinMessage/TagValueBuffer.h>
#include <ZV/fixMessage/fixBinMessage/TagValueGroup.h>
#include <ZV/fixMessage/fixBinMessage/TagValueGroupProxy.h>
#include <kre/zarnRules/types/FixTagList.h>
#include <kre/zarnRules/types/Types.h>

#include <cassert>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace kre {
namespace pool {
namespace OM {

// A request's fields as the validations read them, straight from the
// group's slots, which are settled once when the reader is made: a read
// through the proxy settles them again each time. The reader reads as the
// proxy does; it is made for one run of the list and lives no longer.
template <typename FixTags>
class RequestFields
{
public:
  typedef kre::fix::bin::TagValueGroupProxy<FixTags> Proxy;
  typedef kre::fix::bin::TagValueBuffer TagValueBuffer;
  typedef kre::fix::bin::TagValuePair TagValuePair;

  explicit RequestFields(const Proxy& msg) noexcept : _msg(msg), _pairs(msg.getTVG().getCommonPairs()) {}

  template <int Tag>
  bool hasTag() const noexcept
  {
    return pair<Tag>().isLive();
  }

  // The stored bytes of a live value (a text without its length prefix).
  template <int Tag>
  bool text(TagValueBuffer& value) const noexcept
  {
    const TagValuePair& p = pair<Tag>();
    return p.shortTextView(value._start, value._size) || (p.isLive() && p.value(value));
  }

  // A short plain decimal text, nearly every price, is read inline to the
  // value the group's conversion gives and written back in binary form, as
  // that read does; every other value goes through the proxy.
  template <int Tag>
  [[gnu::flatten]] bool number(double& value) const
  {
    const TagValuePair& p = pair<Tag>();
    const char* s = nullptr;
    std::size_t n = 0;
    double x;
    if (p.shortTextView(s, n) && kre::fix::bin::InlineRead<double>::fromWord(s, n, x))
    {
      value = x;
      // The proxy's reads change the group the same way (see getPair).
      const_cast<kre::fix::bin::TagValueGroup&>(_msg.getTVG())
        .setPairHelper(const_cast<TagValuePair&>(p), Tag, x);
      return true;
    }
    return p.isLive() && _msg.template getPair<Tag>(value);
  }

private:
  template <int Tag>
  const TagValuePair& pair() const noexcept
  {
    constexpr int position = FixTags::position(Tag);
    static_assert(position >= 0, "the validations read only the tags of the list");
    constexpr unsigned k = static_cast<unsigned>(position) + 1;
    assert(k <= _msg.getTVG().getNumCommonPairs());
    return _pairs[k];
  }

  const Proxy& _msg;
  const TagValuePair* const _pairs;
};

// The reader of a run: one for a request, the run's own inside it.
template <typename FixTags>
RequestFields<FixTags> requestFields(const kre::fix::bin::TagValueGroupProxy<FixTags>& msg) noexcept
{
  return RequestFields<FixTags>(msg);
}
template <typename FixTags>
const RequestFields<FixTags>& requestFields(const RequestFields<FixTags>& fields) noexcept
{
  return fields;
}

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
  // the out-of-line read. The request is the proxy or the run's reader.
  template <int Tag, typename TagAccessT>
  static bool text(const TagAccessT& msg, TagValueBuffer& value)
  {
    return requestFields(msg).template text<Tag>(value);
  }

  template <int Tag, typename TagAccessT>
  static bool present(const TagAccessT& msg)
  {
    return requestFields(msg).template hasTag<Tag>();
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
    return requestFields(msg).template number<Tag>(value);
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
