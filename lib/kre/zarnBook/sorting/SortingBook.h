#ifndef KRE_ZARNBOOK_SORTING_SORTINGBOOK_H
#define KRE_ZARNBOOK_SORTING_SORTINGBOOK_H

#include <kre/zarnBook/common/CrossPair.h>
#include <kre/zarnBook/util/Diagnostics.h>
#include <kre/zarnBook/util/ObjectPool.h>
#include <kre/zarnRules/context/ContextUS.h>
#include <kre/zarnRules/entry/EntryDataUS.h>
#include <kre/zarnRules/entry/SortingEntry.h>
#include <kre/zarnRules/rules/RulesUS.h>

#include <cstddef>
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
    SortingEntryT* entry = _entries[entryData.side()].allocate(SortingEntryT(entryData, order));
    if (entry == nullptr)
    {
      handle = nullptr;
      error = "Internal error";
      return false;
    }
    entry->setSequenceNumber(_nextSequenceNumber++);
    handle = entry;
    sequence = entry->sequenceNumber();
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
    _entries[handle->side()].free(handle);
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

private:
  template <bool Log, side_t IsSell>
  void crossEntryImpl(const ContextUS& context, SortingEntryT* entry);
  template <bool Log>
  void unlockImpl(const ContextUS& context, bool force);
  // True when the incoming entry was exhausted (and freed).
  template <bool Log, side_t IsSell>
  bool matchOneToMany(const ContextUS& context, SortingEntryT* incoming);
  template <bool Log>
  void matchManyToMany(const ContextUS& context);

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
  ContextUS _previousContext;
  std::string _reason;
};

} // namespace OM
} // namespace pool
} // namespace kre

#endif
