#ifndef KRE_ZARNBOOK_SORTING_TEST_BOOKTESTUTIL_H
#define KRE_ZARNBOOK_SORTING_TEST_BOOKTESTUTIL_H

#include <kre/zarnBook/sorting/SortingBook.h>
#include <kre/zarnRules/test-support/ZarnTestUtil.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace kre {
namespace pool {
namespace OM {
namespace test {

inline EntryDataUS buy(quantity_t q, std::uint64_t limit = 0, band_t band = 0) { return order(false, q, limit, band); }
inline EntryDataUS sell(quantity_t q, std::uint64_t limit = 0, band_t band = 0) { return order(true, q, limit, band); }

// Live orders are opaque to the book: the test uses the slots of an array
// as owners and names them "O<index>".
struct Owners
{
  static constexpr std::size_t Count = 2 * SortingBook::MaxEntriesPerSide + 8;
  char slots[Count] = {};

  BookOrderPtr at(std::size_t i) { return &slots[i]; }
  std::size_t indexOf(BookOrderPtr p) const { return static_cast<const char*>(p) - slots; }
  SortingBook::IDResolver resolver() const
  {
    return [this](BookOrderPtr p) { return "O" + std::to_string(indexOf(p)); };
  }
};

// The book is megabytes large: it lives on the heap.
struct BookFixture
{
  Owners owners;
  std::unique_ptr<SortingBook> book = std::make_unique<SortingBook>(owners.resolver());

  SortingBook::EntryHandle add(std::size_t owner, const EntryDataUS& data)
  {
    SortingBook::EntryHandle h = nullptr;
    sequence_t seq = 0;
    std::string error;
    book->addEntry(owners.at(owner), data, h, seq, error);
    return h;
  }

  struct Pair
  {
    std::size_t buy;
    std::size_t sell;
    quantity_t quantity;
    std::uint64_t price;
    bool operator==(const Pair& o) const
    {
      return buy == o.buy && sell == o.sell && quantity == o.quantity && price == o.price;
    }
    friend std::ostream& operator<<(std::ostream& out, const Pair& p)
    {
      return out << "{O" << p.buy << " x O" << p.sell << ' ' << p.quantity << " @ " << price_t::literal(p.price) << '}';
    }
  };

  std::vector<Pair> pairs(const CrossPair* begin, const CrossPair* end) const
  {
    std::vector<Pair> out;
    for (const CrossPair* p = begin; p != end; ++p)
      out.push_back({owners.indexOf(p->buyOrder()), owners.indexOf(p->sellOrder()), p->crossQuantity(),
                     p->crossPrice().raw()});
    return out;
  }
  std::vector<Pair> cross(const ContextUS& c, SortingBook::EntryHandle h)
  {
    CrossPair* b = nullptr;
    CrossPair* e = nullptr;
    book->crossEntry(c, h, b, e);
    return pairs(b, e);
  }
  std::vector<Pair> unlock(const ContextUS& c, bool force = false)
  {
    CrossPair* b = nullptr;
    CrossPair* e = nullptr;
    book->unlock(c, b, e, force);
    return pairs(b, e);
  }
  std::string roundLog() const { return book->diag().log().str(); }
};

} // namespace test
} // namespace OM
} // namespace pool
} // namespace kre

#endif
