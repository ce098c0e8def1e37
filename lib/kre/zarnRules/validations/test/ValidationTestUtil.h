#ifndef KRE_ZARNRULES_VALIDATIONS_TEST_VALIDATIONTESTUTIL_H
#define KRE_ZARNRULES_VALIDATIONS_TEST_VALIDATIONTESTUTIL_H

// Orders as the engine receives them, run through the engine's validation
// list. The program registers the engine's common tags at load
// (EngineTags.cpp), as the engine does.
#include <ZV/fixMessage/fixBinMessage/Message.h>
#include <kre/zarnRules/context/ContextUS.h>
#include <kre/zarnRules/entry/Entry.h>
#include <kre/zarnRules/types/ConfigUS.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kre {
namespace pool {
namespace OM {
namespace test {

// A field change: a text, or Erase to take the field out.
struct Field
{
  int tag;
  const char* value;
};
constexpr const char* Erase = nullptr;

// A day limit buy of 500 at 10.01, agency, with a trading-name location:
// it passes every validation. Numbers are binary, texts are texts.
class Order
{
public:
  Order()
  {
    _msg.setPair(35, "D");
    _msg.setPair(54, "1");
    _msg.setPair(40, "2");
    _msg.setPair(44, 10.01);
    _msg.setPair(38, 500.0);
    _msg.setPair(59, "0");
    _msg.setPair(47, "A");
    _msg.setPair(10197, "TNL000000123");
  }
  explicit Order(const std::vector<Field>& changes) : Order() { set(changes); }

  Order& set(int tag, const char* value)
  {
    if (value == Erase)
      _msg.eraseTag(tag);
    else
      // Through the helper, so that an empty text is kept as an empty value.
      _msg.setPairHelper(_msg.getTVPairReference(tag), tag, kre::fix::bin::TagValueBuffer{value, std::char_traits<char>::length(value)});
    return *this;
  }
  Order& set(const std::vector<Field>& changes)
  {
    for (const Field& f : changes)
      set(f.tag, f.value);
    return *this;
  }
  Order& set(int tag, double value)
  {
    _msg.setPair(tag, value);
    return *this;
  }

  kre::fix::bin::Message& message() { return _msg; }

private:
  kre::fix::bin::Message _msg;
};

// Open market, lot 1: the context the validations read only the lot size of.
inline ContextUS lot(quantity_t lotSize = 1)
{
  ContextUS c;
  c.setLotSize(lotSize);
  return c;
}

struct Outcome
{
  bool passed;
  std::string reason;
  Entry<EntryDataUS> entry;
};

inline Outcome validate(Order& order, const ContextUS& context = lot(), bool secondaryRequest = false,
                        const Entry<EntryDataUS>& start = Entry<EntryDataUS>())
{
  Outcome out{false, std::string(), start};
  const TagAccess access(order.message());
  out.passed = ConfigUS::ValidationsT::apply(access, context, out.entry, secondaryRequest, out.reason);
  return out;
}

// One validation alone over the order.
template <typename V>
Outcome validateOne(Order& order, const ContextUS& context = lot(),
                    const Entry<EntryDataUS>& start = Entry<EntryDataUS>())
{
  Outcome out{false, std::string(), start};
  const TagAccess access(order.message());
  out.passed = V::apply(access, context, out.entry, false, out.reason);
  return out;
}

// The order's changes, for failure messages.
inline std::string describe(const std::vector<Field>& changes)
{
  std::string s;
  for (const Field& f : changes)
    s += std::to_string(f.tag) + "=" + (f.value ? std::string("'") + f.value + "'" : std::string("erased")) + " ";
  return s;
}

// The typical order with the changes, through the whole list.
inline Outcome run(const std::vector<Field>& changes, const ContextUS& context = lot(),
                   const Entry<EntryDataUS>& start = Entry<EntryDataUS>())
{
  Order order(changes);
  return validate(order, context, false, start);
}

// Changes to the typical order and the answer of the whole list.
struct Case
{
  std::vector<Field> changes;
  bool passes;
  const char* text; // the reject text, "" when it passes
};

inline void expectAll(const std::vector<Case>& cases, const ContextUS& context = lot())
{
  for (const Case& c : cases)
  {
    const Outcome out = run(c.changes, context);
    EXPECT_EQ(out.passed, c.passes) << describe(c.changes) << out.reason;
    EXPECT_EQ(out.reason, c.text) << describe(c.changes);
  }
}

} // namespace test
} // namespace OM
} // namespace pool
} // namespace kre

#endif
