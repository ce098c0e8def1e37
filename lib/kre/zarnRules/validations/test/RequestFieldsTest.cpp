// The validations' reader of a request answers every read as the proxy
// does and leaves the group as the proxy's read leaves it; the client id
// read by words gives the byte-wise read's answer.
#include "ValidationTestUtil.h"

#include <kre/zarnRules/validations/ValidateCapacity.h>

#include <cstring>
#include <string>
#include <vector>

namespace kre {
namespace pool {
namespace OM {
namespace test {
namespace {

using kre::fix::bin::TagValueBuffer;

// One state of a field: 44 (a number) and 10197 (a text) of the order as
// built, and 110, absent from it.
struct FieldState
{
  const char* name;
  void (*apply)(Order&, int tag);
};

void setText(Order& o, int tag, const char* text) { o.set(tag, text); }

const std::string LongText(300, '7');

const FieldState States[] = {
  {"as built", [](Order&, int) {}},
  {"erased", [](Order& o, int tag) { o.set(tag, Erase); }},
  {"plain", [](Order& o, int tag) { setText(o, tag, "10.02"); }},
  {"whole", [](Order& o, int tag) { setText(o, tag, "7"); }},
  {"eight digits", [](Order& o, int tag) { setText(o, tag, "12345678"); }},
  {"point last", [](Order& o, int tag) { setText(o, tag, "12."); }},
  {"point first", [](Order& o, int tag) { setText(o, tag, ".5"); }},
  {"nine bytes", [](Order& o, int tag) { setText(o, tag, "1234.5678"); }},
  {"zeros", [](Order& o, int tag) { setText(o, tag, "000.000"); }},
  {"exponent", [](Order& o, int tag) { setText(o, tag, "1e3"); }},
  {"signed", [](Order& o, int tag) { setText(o, tag, "-2.5"); }},
  {"two points", [](Order& o, int tag) { setText(o, tag, "1.2.3"); }},
  {"letters", [](Order& o, int tag) { setText(o, tag, "TNL000000123"); }},
  {"empty", [](Order& o, int tag) { setText(o, tag, ""); }},
  {"long", [](Order& o, int tag) { setText(o, tag, LongText.c_str()); }},
  {"double", [](Order& o, int tag) { o.set(tag, 10.25); }},
  {"int", [](Order& o, int tag) { o.message().setPair(tag, 42); }},
};

std::string bytes(Order& o) { return o.message().asBinBuffer(); }

template <int Tag>
void compareReads(const FieldState& state)
{
  Order viaReader, viaProxy;
  state.apply(viaReader, Tag);
  state.apply(viaProxy, Tag);
  ASSERT_EQ(bytes(viaReader), bytes(viaProxy)) << state.name;

  const TagAccess readerAccess(viaReader.message());
  const TagAccess proxy(viaProxy.message());
  const RequestFields<ConfigUS::FixTags> fields(readerAccess);

  EXPECT_EQ(fields.hasTag<Tag>(), proxy.hasTag<Tag>()) << state.name;

  TagValueBuffer a{nullptr, 0}, b{nullptr, 0};
  const bool textA = fields.text<Tag>(a);
  const bool textB = proxy.hasTag<Tag>() && proxy.getPair<Tag>(b);
  ASSERT_EQ(textA, textB) << state.name;
  if (textA)
  {
    EXPECT_EQ(std::string(a._start, a._size), std::string(b._start, b._size)) << state.name;
  }

  double x = -1.0, y = -1.0;
  const bool numberA = fields.number<Tag>(x);
  const bool numberB = proxy.hasTag<Tag>() && proxy.getPair<Tag>(y);
  EXPECT_EQ(numberA, numberB) << state.name;
  EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0) << state.name << ": " << x << " and " << y;
  // The number read back in binary form, or the group as it was.
  EXPECT_EQ(bytes(viaReader), bytes(viaProxy)) << state.name;
  double again = -1.0;
  EXPECT_EQ(proxy.getPair<Tag>(again), numberB) << state.name;
}

TEST(RequestFields, ReadsAsTheProxyReads)
{
  for (const FieldState& s : States)
  {
    compareReads<44>(s);
    compareReads<10197>(s);
    compareReads<110>(s);
  }
}

// Every text of up to eleven bytes over a zero, another digit and a
// non-digit, then longer ones, with zeros and then other bytes behind.
TEST(ValidateSelfCross, HeldClientIdsReadAsTheBytewiseRead)
{
  std::vector<std::string> texts;
  const char alphabet[] = {'0', '7', '/'};
  std::vector<std::string> level{""};
  texts.push_back("");
  for (int length = 1; length <= 11; ++length)
  {
    std::vector<std::string> next;
    for (const std::string& t : level)
      for (char c : alphabet)
        next.push_back(t + c);
    texts.insert(texts.end(), next.begin(), next.end());
    level.swap(next);
  }
  for (const char* t : {"0000000000000001", "0000000999999999", "0000001000000000", "00000000000000001",
                        "000000000000000000000012", "1234567890123456", "0000000012345678", "9999999990",
                        "00000000:", "0000000@1"})
    texts.push_back(t);

  for (char behind : {'0', '5', 'z', '\0'})
  {
    for (const std::string& t : texts)
    {
      std::string held = t + std::string(16, behind);
      client_t a = 4242, b = 4242;
      const bool heldRead = ValidateSelfCross::parseHeldClientID(held.data(), t.size(), a);
      const bool bytewise = ValidateSelfCross::parseClientID(t.data(), t.size(), b);
      ASSERT_EQ(heldRead, bytewise) << '"' << t << "\" behind " << int(behind);
      ASSERT_EQ(a, b) << '"' << t << '"';
    }
  }
}

} // namespace
} // namespace test
} // namespace OM
} // namespace pool
} // namespace kre
