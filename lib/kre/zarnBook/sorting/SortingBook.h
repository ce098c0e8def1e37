#ifndef KRE_ZARNBOOK_SORTING_SORTINGBOOK_H
#define KRE_ZARNBOOK_SORTING_SORTINGBOOK_H

#include <kre/zarnBook/common/CrossPair.h>
#include <kre/zarnBook/util/Diagnostics.h>
#include <kre/zarnBook/util/KeyHeaps.h>
#include <kre/zarnBook/util/ObjectPool.h>
#include <kre/zarnRules/context/ContextUS.h>
#include <kre/zarnRules/entry/EntryDataUS.h>
#include <kre/zarnRules/entry/SortingEntry.h>
#include <kre/zarnRules/rules/RulesUS.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

namespace kre {
namespace pool {
namespace OM {

// The two-sided book of one symbol. Everything it needs while running sits
// in fixed arrays inside it: after construction no operation allocates,
// except the logging forms, which build text.
//
// Keys depend only on the entry and the quote, so while the quote stays the
// same each side can be kept in key order as entries come and go: the quiet
// one-to-many round walks that order from the best entry instead of
// re-sorting the contra side. A side is put in order on the first such round
// that needs it and dropped when a many-to-many round sees another quote.
//
// Single-threaded: the owning handler's dispatcher thread only.
class SortingBook
{
public:
  typedef SortingEntry<EntryDataUS> SortingEntryT;
  typedef SortingEntryT* EntryHandle;
  typedef std::function<std::string(BookOrderPtr)> IDResolver;
  typedef RulesUS CrossingRules;

  static constexpr std::size_t MaxEntriesPerSide = 10000;
  // Each pair leaves one of its entries unable to cross again in the round.
  static constexpr std::size_t MaxCrossPairs = 2 * MaxEntriesPerSide - 1;

  typedef ObjectPool<SortingEntryT, MaxEntriesPerSide, NoLeavesIsFreePolicy> EntrySet;
  // Per side, the entries that reach the mid in one heap per band (0 to 3),
  // then those that do not: the walk's order is theirs, one after the other.
  static constexpr std::size_t BeyondMidHeap = 4;
  typedef KeyHeaps<MaxEntriesPerSide, BeyondMidHeap + 1> SideOrder;

  struct EntryReference
  {
    sort_key_t _key;
    SortingEntryT* _entry;

    void init(sort_key_t key, SortingEntryT* entry) noexcept
    {
      _key = key;
      _entry = entry;
    }
    bool operator<(const EntryReference& other) const noexcept { return _key < other._key; }
  };

  explicit SortingBook(const IDResolver& idResolver);
  ~SortingBook();
  SortingBook(const SortingBook&) = delete;
  SortingBook& operator=(const SortingBook&) = delete;

  // A full side gives a null handle, "Internal error" and false.
  bool addEntry(BookOrderPtr order, const EntryDataUS& entryData, EntryHandle& handle, sequence_t& sequence,
                std::string& error) noexcept
  {
    // Read before the copy: the entry is not known not to overlap the data,
    // and reading the copy back waits for its stores.
    const side_t side = entryData.side();
    const bool highBand = entryData.band() > MaxWalkedBand;
    SortingEntryT* entry = _entries[side].allocate(entryData, order);
    if (entry == nullptr)
    {
      handle = nullptr;
      error = "Internal error";
      return false;
    }
    const sequence_t next = _nextSequenceNumber++;
    entry->setSequenceNumber(next);
    enter(*entry, side, highBand);
    handle = entry;
    sequence = next;
    return true;
  }

  // Rebuilt after a restart under the sequence number and leaves it had.
  bool recoverEntry(BookOrderPtr order, const EntryDataUS& entryData, sequence_t sequence, quantity_t leaves,
                    EntryHandle& handle, std::string& error) noexcept;

  // Refused (false) for a null handle or an entry that is already free:
  // freeing it again would hand one slot out twice.
  bool cancelEntry(EntryHandle handle) noexcept
  {
    if (handle == nullptr || NoLeavesIsFreePolicy::isFree(*handle))
      return false;
    handle->setLeavesQuantity(0);
    release(handle);
    return true;
  }

  bool replaceEntry(EntryHandle& handle, const EntryDataUS& newEntryData, sequence_t& sequence,
                    std::string& error) noexcept;

  // A round for one just booked entry; [begin, end) holds its pairs until
  // the next round of this book.
  void crossEntry(const ContextUS& context, EntryHandle entry, CrossPair*& begin, CrossPair*& end);

  // A whole-book round after something outside the book changed.
  void unlock(const ContextUS& context, CrossPair*& begin, CrossPair*& end, bool force);

  // Context, then one line per entry in pool order; activeEntry is marked
  // when given.
  void logBook(const ContextUS& context, std::ostream& out, const SortingEntryT* activeEntry = nullptr) const;

  // Rebuilds and sorts one side's references with the entries that reach
  // leastAggressivePrice and pass the per-entry rules. Forms provided:
  // buy with and without FindMostAggressive, sell without it.
  template <bool Log, side_t IsSell, bool FindMostAggressive>
  price_t sortReferences(const ContextUS& context, price_t leastAggressivePrice);

  // Provided for the sell side only.
  template <side_t IsSell>
  price_t findMostAggressivePrice(const ContextUS& context) const noexcept;

  std::size_t size(side_t side) const noexcept { return _entries[side].size(); }

  BookDiagnostics& diag() noexcept { return _diagnostics; }
  const BookDiagnostics& diag() const noexcept { return _diagnostics; }

  // The filled part of a side's reference row after the last sort.
  const EntryReference* referencesBegin(side_t side) const noexcept { return _referencesBegin[side]; }
  const EntryReference* referencesEnd(side_t side) const noexcept { return _referencesEnd[side]; }
  const ContextUS& previousContext() const noexcept { return _previousContext; }
  const EntrySet& entries(side_t side) const noexcept { return _entries[side]; }
  // Whether a side is kept in key order, and that order (which may still
  // lack the side's newest entry). For tests.
  bool kept(side_t side) const noexcept { return _kept[side]; }
  const SideOrder& order(side_t side) const noexcept { return _order[side]; }

private:
  template <bool Log, side_t IsSell>
  void crossEntryImpl(const ContextUS& context, SortingEntryT* entry);
  // The one-to-many round under a context equal to the previous one; same
  // when it holds the previous one's very bytes.
  template <bool Log, side_t IsSell>
  [[gnu::always_inline]] inline void oneToMany(const ContextUS& context, SortingEntryT* entry, bool same);
  // The common round, under the very context of the last one, which was
  // valid and narrow enough to walk: crossEntry passes it on without a frame
  // of its own.
  template <side_t IsSell>
  [[gnu::noinline, gnu::aligned(64)]] void quietRound(const ContextUS& context, SortingEntryT* entry, CrossPair*& end);
  // Every other round of crossEntry.
  [[gnu::noinline]] void crossEntrySlow(const ContextUS& context, SortingEntryT* entry, CrossPair*& end);
  // Takes the context as the previous one.
  void remember(const ContextUS& context) noexcept;
  template <bool Log>
  void unlockImpl(const ContextUS& context, bool force);
  // True when the incoming entry was exhausted (and freed).
  template <bool Log, side_t IsSell>
  bool matchOneToMany(const ContextUS& context, SortingEntryT* incoming);
  template <bool Log>
  void matchManyToMany(const ContextUS& context);

  // The kept order: entries join and leave it as they join and leave the
  // pools, under the quote that the side was put in order with. Entries
  // outside the quote (a sell above the ask, a buy below the bid) are left
  // out: no incoming entry reaches them, and their distance would wrap.
  template <side_t IsSell>
  static std::uint8_t heapFor(const SortingEntryT& entry, const ContextCommon& quote, sort_key_t& key) noexcept
  {
    const price_t eff = entry.template effectivePrice<IsSell>(quote);
    if (IsSell ? eff > quote.ask() : eff < quote.bid())
      return SideOrder::NoHeap;
    key = entry.template sortKey<IsSell>(quote);
    if (IsSell ? eff > quote.mid() : eff < quote.mid())
      return BeyondMidHeap;
    return entry.band() <= MaxWalkedBand ? static_cast<std::uint8_t>(entry.band()) : SideOrder::NoHeap;
  }
  // The newest entry of a kept side joins the order at the end of its own
  // quiet round, else when the side is next walked or another entry comes:
  // an incoming entry that its own round fills never enters it at all.
  template <side_t IsSell>
  void place() noexcept
  {
    const SortingEntryT* const entry = _unplaced[IsSell];
    if (entry == nullptr)
      return;
    _unplaced[IsSell] = nullptr;
    sort_key_t key = 0;
    const std::uint8_t heap = heapFor<IsSell>(*entry, _keptQuote[IsSell], key);
    if (heap != SideOrder::NoHeap)
      _order[IsSell].insert(heap, key, _entries[IsSell].indexOf(entry));
  }
  [[gnu::always_inline]] void enter(const SortingEntryT& entry) noexcept
  {
    enter(entry, entry.side(), entry.band() > MaxWalkedBand);
  }
  [[gnu::always_inline]] void enter(const SortingEntryT& entry, side_t side, bool highBand) noexcept
  {
    if (!_kept[side])
      return;
    // Its own round has mostly placed the one before already.
    if (_unplaced[side] != nullptr) [[unlikely]]
    {
      if (side)
        placeUnplaced<true>();
      else
        placeUnplaced<false>();
    }
    _unplaced[side] = &entry;
    _highBands[side] += highBand;
  }
  // place() out of line, for the callers that seldom find anything to place.
  template <side_t IsSell>
  [[gnu::noinline]] void placeUnplaced() noexcept
  {
    place<IsSell>();
  }
  void leave(const SortingEntryT& entry) noexcept
  {
    const side_t side = entry.side();
    if (!_kept[side])
      return;
    if (_unplaced[side] == &entry)
      _unplaced[side] = nullptr;
    else
      _order[side].erase(_entries[side].indexOf(&entry));
    _highBands[side] -= entry.band() > MaxWalkedBand;
  }
  void release(SortingEntryT* entry) noexcept
  {
    leave(*entry);
    _entries[entry->side()].free(entry);
  }
  // Puts a side in key order under the context's quote, unless it is
  // already; either way its newest entry has its place then.
  template <side_t IsSell>
  [[gnu::noinline]] void keepSide(const ContextUS& context);
  // Takes the contras that a walk exhausted out of the order.
  template <side_t IsSell>
  [[gnu::noinline]] void forgetSpent(const EntryReference* spent, std::size_t spentCount) noexcept;
  // Brings the contra side's order up to date for a walk under context;
  // false when the side must be sorted instead. same: as for oneToMany.
  template <side_t Contra>
  bool readyToWalk(const ContextUS& context, bool same) noexcept;
  // p is the incoming entry's effective price.
  template <side_t IsSell>
  bool walkOneToMany(const ContextUS& context, SortingEntryT* incoming, price_t p);
  // The walk itself, for the heaps in _reached: out of line, so that most
  // rounds, which reach nothing, leave without its set-up.
  template <side_t IsSell>
  [[gnu::noinline, gnu::aligned(64)]] void walkHeaps(const ContextUS& context, SortingEntryT* incoming, std::uint64_t reach);

  // The bound of a heap's part in reach: the keys of a distance below reach,
  // whose high halves are below reachHigh.
  static std::uint64_t reachHigh(unsigned heap, std::uint64_t reach) noexcept
  {
    return heap == BeyondMidHeap ? (std::uint64_t(1) << 35) + (reach << 3)
                                 : (std::uint64_t(heap) << 33) + (reach << 1);
  }
  static sort_key_t reachBound(unsigned heap, std::uint64_t reach) noexcept
  {
    return makeSortKey(reachHigh(heap, reach), 0);
  }
  // Records the pair and takes its quantity off both entries; gives the
  // walk's next step: on unless the incoming entry is exhausted, the contra
  // taken when it is. Out of line, as are the rebuild and the clean-up, so
  // that the walk's loop keeps its values in registers.
  template <side_t IsSell>
  [[gnu::noinline]] unsigned fillFromWalk(SortingEntryT& incoming, SortingEntryT& contra, quantity_t quantity,
                                      price_t price, EntryReference* spent, std::size_t& spentCount) noexcept;

  // Contras of the size of one just exhausted that the incoming entry
  // could still fill, below which a walk is taken to end soon.
  static constexpr quantity_t ShortWalk = 8;

  // Bands above 3 reach into the group bit of the key of an entry that
  // reaches the mid: a side that holds one is sorted, not walked.
  static constexpr band_t MaxWalkedBand = 3;

  std::string idOf(const SortingEntryT& entry) const { return _idResolver(entry.order()); }

  IDResolver _idResolver;
  sequence_t _nextSequenceNumber = 0;
  BookDiagnostics _diagnostics;
  EntrySet _entries[2];
  EntryReference _references[2][MaxEntriesPerSide];
  EntryReference* _referencesBegin[2];
  EntryReference* _referencesEnd[2];
  CrossPair _crossPairs[MaxCrossPairs];
  CrossPair* _crossPairsEnd;
  // Aligned for the comparison of a context with it by blocks.
  alignas(16) ContextUS _previousContext;
  std::string _reason;
  bool _kept[2] = {false, false};
  // Kept under the quote of the previous context.
  bool _keptFresh[2] = {false, false};
  // The previous context is valid and narrow enough to walk.
  bool _quietPrevious = false;
  // The heaps whose heads are in reach, for walkHeaps: handed over here
  // rather than as an argument, the walk's loop keeps more of its state in
  // registers (measured).
  unsigned _reached = 0;
  ContextCommon _keptQuote[2];
  std::size_t _highBands[2] = {0, 0};
  const SortingEntryT* _unplaced[2] = {nullptr, nullptr};
  SideOrder _order[2];
};

} // namespace OM
} // namespace pool
} // namespace kre

#endif
