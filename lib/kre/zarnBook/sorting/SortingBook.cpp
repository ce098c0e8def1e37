#include <kre/zarnBook/sorting/SortingBook.h>
#include <kre/zarnRules/util/Table.h>

#include <algorithm>
#include <cstring>
#include <emmintrin.h>
#include <type_traits>
#include <ostream>

namespace kre {
namespace pool {
namespace OM {

namespace {

// The most passive price of each side: where a search for the best starts.
constexpr price_t MostPassiveBuy = price_t::literal(1);
constexpr price_t MostPassiveSell = price_t::literal(~price_t::value_type(0) - 1);

// A wider quote wraps the 32-bit distance of entries inside it.
constexpr std::uint64_t MaxWalkedSpread = std::uint64_t(1) << 32;

// Everything a key reads from the context: the quote and the peg prices,
// of which only the price-improvement ones do not follow from the quote.
// Two contexts that compare equal and have the same quote are the same in
// every field: the mid and the other peg prices follow from ask and bid.
bool sameQuote(const ContextCommon& a, const ContextCommon& b) noexcept
{
  return a.ask() == b.ask() && a.bid() == b.bid() &&
         a.pegPrice<false>(PegPriceImprovement) == b.pegPrice<false>(PegPriceImprovement) &&
         a.pegPrice<true>(PegPriceImprovement) == b.pegPrice<true>(PegPriceImprovement);
}

// A field added to the context must be weighed in sameQuote or in the
// context's comparison.
static_assert(sizeof(ContextUS) == 136, "the fields of the context changed");

// Contexts that hold the same bytes are the same in every field: cheaper to
// find than field by field, and what a caller passing the same context
// round after round gives. Unlike == it may see a difference in padding,
// which only costs the full comparison.
static_assert(std::is_trivially_copyable_v<ContextUS> && sizeof(ContextUS) % 16 == 8, "contexts compare as blocks");
// b is the book's own copy, aligned for the blocks to be compared straight
// from memory.
bool sameBytes(const ContextUS& a, const ContextUS& b) noexcept
{
  const unsigned char* const x = reinterpret_cast<const unsigned char*>(&a);
  const unsigned char* const y = reinterpret_cast<const unsigned char*>(&b);
  constexpr std::size_t Blocks = sizeof(ContextUS) / 16;
  __m128i equal = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x)),
                                 _mm_load_si128(reinterpret_cast<const __m128i*>(y)));
  for (std::size_t at = 16; at < Blocks * 16; at += 16)
    equal = _mm_and_si128(equal, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x + at)),
                                                _mm_load_si128(reinterpret_cast<const __m128i*>(y + at))));
  std::uint64_t u;
  std::uint64_t v;
  std::memcpy(&u, x + Blocks * 16, 8);
  std::memcpy(&v, y + Blocks * 16, 8);
  return ((static_cast<unsigned>(_mm_movemask_epi8(equal)) ^ 0xFFFFu) | (u ^ v)) == 0;
}

} // namespace

SortingBook::SortingBook(const IDResolver& idResolver) : _idResolver(idResolver)
{
  for (int side = 0; side < 2; ++side)
  {
    _referencesBegin[side] = _references[side];
    _referencesEnd[side] = _references[side];
  }
  _crossPairsEnd = _crossPairs;
}

SortingBook::~SortingBook() = default;

bool SortingBook::recoverEntry(BookOrderPtr order, const EntryDataUS& entryData, sequence_t sequence,
                               quantity_t leaves, EntryHandle& handle, std::string& error) noexcept
{
  SortingEntryT* entry = _entries[entryData.side()].allocate(entryData, order);
  if (entry == nullptr)
  {
    handle = nullptr;
    error = "Internal error";
    return false;
  }
  entry->setSequenceNumber(sequence);
  entry->setLeavesQuantity(leaves);
  enter(*entry);
  if (sequence + 1 > _nextSequenceNumber)
    _nextSequenceNumber = sequence + 1;
  handle = entry;
  return true;
}

bool SortingBook::replaceEntry(EntryHandle& handle, const EntryDataUS& newEntryData, sequence_t& sequence,
                               std::string& error) noexcept
{
  SortingEntryT& entry = *handle;
  if (newEntryData.side() != entry.side())
  {
    error = "Invalid Side";
    return false;
  }

  // Only a smaller or equal quantity at the same limit keeps time priority.
  const bool keepsPriority = newEntryData.orderQuantity() <= entry.orderQuantity() &&
                             newEntryData.limitPrice() == entry.limitPrice();
  const sequence_t newSequence = keepsPriority ? entry.sequenceNumber() : _nextSequenceNumber++;
  // What already crossed stays crossed.
  const quantity_t newLeaves = entry.leavesQuantity() - entry.orderQuantity() + newEntryData.orderQuantity();

  // Only an entry in the book has a place in the kept order.
  const bool inUse = !NoLeavesIsFreePolicy::isFree(entry);
  if (inUse)
    leave(entry);
  entry = SortingEntryT(newEntryData, entry.order());
  entry.setSequenceNumber(newSequence);
  entry.setLeavesQuantity(newLeaves);
  if (inUse)
    enter(entry);
  sequence = newSequence;
  return true;
}

template <bool Log, side_t IsSell, bool FindMostAggressive>
price_t SortingBook::sortReferences(const ContextUS& context, price_t leastAggressivePrice)
{
  EntryReference* const row = _references[IsSell];
  EntryReference* out = row;
  price_t result = IsSell ? MostPassiveSell : MostPassiveBuy;

  for (SortingEntryT& entry : _entries[IsSell])
  {
    const price_t eff = entry.template effectivePrice<IsSell>(context);
    // Every entry in use counts here, also those left out below.
    if constexpr (FindMostAggressive)
    {
      if (IsSell ? eff < result : eff > result)
        result = eff;
    }
    if (IsSell ? eff > leastAggressivePrice : eff < leastAggressivePrice)
      continue;
    if (!CrossingRules::canCrossEntry<Log, IsSell>(_reason, entry, context))
    {
      if constexpr (Log)
        _diagnostics.log() << idOf(entry) << " can't cross: " << _reason << '\n';
      continue;
    }
    out->init(entry.template sortKey<IsSell>(context), &entry);
    ++out;
  }

  _referencesBegin[IsSell] = row;
  _referencesEnd[IsSell] = out;
  std::sort(row, out);
  return result;
}

template <side_t IsSell>
price_t SortingBook::findMostAggressivePrice(const ContextUS& context) const noexcept
{
  static_assert(IsSell, "only the sell side is provided");
  price_t result = MostPassiveSell;
  for (const SortingEntryT& entry : _entries[1])
  {
    const price_t cur = entry.template currentPrice<true>(context);
    if (cur < result)
      result = cur;
  }
  return result < context.bid() ? context.bid() : result;
}

template <bool Log, side_t IsSell>
bool SortingBook::matchOneToMany(const ContextUS& context, SortingEntryT* incoming)
{
  constexpr side_t Contra = !IsSell;
  const price_t p = incoming->template effectivePrice<IsSell>(context);
  const price_t mid = context.mid();

  EntryReference* const end = _referencesEnd[Contra];
  for (EntryReference* ref = _referencesBegin[Contra]; ref != end; ++ref)
  {
    SortingEntryT* const contra = ref->_entry;
    if (contra == nullptr)
      continue;

    const price_t c = contra->template effectivePrice<Contra>(context);
    const bool reachable = IsSell ? c >= p : c <= p;
    if (!reachable)
    {
      // Beyond the mid the contra side is ordered by price first: nothing
      // later can be reached either.
      if (Contra ? c > mid : c < mid)
        break;
      continue;
    }

    SortingEntryT* const buy = IsSell ? contra : incoming;
    SortingEntryT* const sell = IsSell ? incoming : contra;
    if constexpr (Log)
      _diagnostics.log() << idOf(*buy) << " vs " << idOf(*sell) << ": ";

    quantity_t quantity = 0;
    price_t price;
    // The quiet form needs only the verdict of a refused pair.
    const bool crosses = Log ? CrossingRules::canCrossPair<Log>(_reason, *buy, *sell, context, quantity, price)
                             : CrossingRules::pairCrosses(*buy, *sell, context, quantity, price);
    if (!crosses)
    {
      if constexpr (Log)
        _diagnostics.log() << _reason << '\n';
      continue;
    }
    if constexpr (Log)
      _diagnostics.log() << quantity << " @ " << price << '\n';

    _crossPairsEnd->init(buy->order(), sell->order(), quantity, price);
    ++_crossPairsEnd;
    incoming->substractQuantity(quantity);
    contra->substractQuantity(quantity);

    if (contra->leavesQuantity() == 0)
    {
      release(contra);
      ref->_entry = nullptr;
      if (ref == _referencesBegin[Contra])
      {
        EntryReference* first = ref;
        while (first != end && first->_entry == nullptr)
          ++first;
        _referencesBegin[Contra] = first;
      }
    }
    if (incoming->leavesQuantity() == 0)
    {
      release(incoming);
      return true;
    }
  }
  return false;
}

template <side_t IsSell>
unsigned SortingBook::fillFromWalk(SortingEntryT& incoming, SortingEntryT& contra, quantity_t quantity, price_t price,
                                   EntryReference* spent, std::size_t& spentCount) noexcept
{
  SortingEntryT& buy = IsSell ? contra : incoming;
  SortingEntryT& sell = IsSell ? incoming : contra;
  _crossPairsEnd->init(buy.order(), sell.order(), quantity, price);
  ++_crossPairsEnd;
  incoming.substractQuantity(quantity);
  contra.substractQuantity(quantity);
  unsigned step = incoming.leavesQuantity() != 0 ? SideOrder::Next : 0u;
  if (contra.leavesQuantity() == 0)
  {
    _entries[!IsSell].free(&contra);
    spent[spentCount++]._entry = &contra;
    // A walk that ends within a few contras takes them off as it goes; one
    // likely to go on to many leaves them all together after it, cheaper.
    if (incoming.leavesQuantity() < std::uint64_t(ShortWalk) * quantity)
      step |= SideOrder::Taken;
  }
  return step;
}

// A kept key's high half is below 2^36: the group bit is bit 35.
static_assert(SortingBook::SideOrder::KeyLimit >= sort_key_t(1) << 100, "kept keys fit a heap node");

template <side_t IsSell>
void SortingBook::forgetSpent(const EntryReference* spent, std::size_t spentCount) noexcept
{
  _order[IsSell].eraseMany(spentCount, [&](std::size_t i) { return _entries[IsSell].indexOf(spent[i]._entry); });
}

template <side_t IsSell>
void SortingBook::keepSide(const ContextUS& context)
{
  if (_kept[IsSell] && sameQuote(_keptQuote[IsSell], context))
  {
    place<IsSell>();
    _keptFresh[IsSell] = sameQuote(context, _previousContext);
    return;
  }
  SideOrder& order = _order[IsSell];
  order.clear();
  std::size_t highBands = 0;
  for (SortingEntryT& entry : _entries[IsSell])
  {
    sort_key_t key = 0;
    const std::uint8_t heap = heapFor<IsSell>(entry, context, key);
    if (heap != SideOrder::NoHeap)
      order.append(heap, key, _entries[IsSell].indexOf(&entry));
    highBands += entry.band() > MaxWalkedBand;
  }
  order.order();
  _unplaced[IsSell] = nullptr;
  _keptQuote[IsSell] = context;
  _kept[IsSell] = true;
  _keptFresh[IsSell] = sameQuote(context, _previousContext);
  _highBands[IsSell] = highBands;
}

// False when the side must be sorted instead: a quote too wide for the
// keys, or a band above 3 on that side.
template <side_t Contra>
bool SortingBook::readyToWalk(const ContextUS& context, bool same) noexcept
{
  // The same context as the last round was narrow enough.
  if (!same && context.ask().raw() - context.bid().raw() >= MaxWalkedSpread)
    return false;
  if (same && _keptFresh[Contra])
  {
    // Mostly placed at the end of its own round already.
    if (_unplaced[Contra] != nullptr) [[unlikely]]
      placeUnplaced<Contra>();
  }
  else
    keepSide<Contra>(context);
  return _highBands[Contra] == 0;
}

// The round of matchOneToMany over the kept order of the contra side: the
// entries that the sorted row would hold come in the same order, those out
// of reach are not looked at, and those that fail the entry rules are
// passed over.
template <side_t IsSell>
bool SortingBook::walkOneToMany(const ContextUS& context, SortingEntryT* incoming, price_t p)
{
  constexpr side_t Contra = !IsSell;
  _referencesEnd[Contra] = _referencesBegin[Contra];

  // Inside the quote a key holds the exact distance to the bid: a contra is
  // in reach when its distance is not above that of the incoming price.
  // Within each band that reaches the mid, and beyond the mid, keys rank by
  // that distance first, so a key bounds each heap's part in reach.
  const std::uint64_t fromBid = p.raw() - context.bid().raw();
  const std::uint64_t reach = (IsSell ? MaxWalkedSpread - 1 - fromBid : fromBid) + 1;
  // Most rounds reach nothing, which the heads of the heaps tell.
  const unsigned heaps =
    _order[Contra].headsBelow([reach](std::size_t heap) { return reachHigh(static_cast<unsigned>(heap), reach); });
  if (heaps != 0)
  {
    _reached = heaps;
    walkHeaps<IsSell>(context, incoming, reach);
  }
  return true;
}

template <side_t IsSell>
void SortingBook::walkHeaps(const ContextUS& context, SortingEntryT* incoming, std::uint64_t reach)
{
  constexpr side_t Contra = !IsSell;
  SideOrder& order = _order[Contra];
  unsigned heaps = _reached;
  EntrySet& pool = _entries[Contra];
  // Exhausted contras that the walk cannot take off at once leave the order
  // after it; the side's reference row, unused here, lists them.
  EntryReference* const spent = _references[Contra];
  std::size_t spentCount = 0;

  unsigned step = SideOrder::Next;
  for (; heaps != 0 && (step & SideOrder::Next) != 0; heaps &= heaps - 1)
  {
    const unsigned heap = static_cast<unsigned>(__builtin_ctz(heaps));
    const std::size_t before = spentCount;
    const std::size_t taken = order.walkTaking(heap, reachBound(heap, reach), [&](std::size_t slot) {
      SortingEntryT* const contra = &pool.at(slot);
      if (!CrossingRules::canCrossEntry<false, Contra>(_reason, *contra, context))
        return SideOrder::Next;

      SortingEntryT* const buy = IsSell ? contra : incoming;
      SortingEntryT* const sell = IsSell ? incoming : contra;
      quantity_t quantity = 0;
      price_t price;
      if (!CrossingRules::pairCrosses(*buy, *sell, context, quantity, price))
        return SideOrder::Next;
      step = fillFromWalk<IsSell>(*incoming, *contra, quantity, price, spent, spentCount);
      return step;
    });
    // The first ones listed left already; seldom any after them.
    if (taken != 0)
    {
      for (std::size_t i = before + taken; i < spentCount; ++i)
        spent[i - taken] = spent[i];
      spentCount -= taken;
    }
  }

  if (spentCount != 0)
    forgetSpent<Contra>(spent, spentCount);
  if (incoming->leavesQuantity() == 0)
    release(incoming);
}

template <bool Log>
void SortingBook::matchManyToMany(const ContextUS& context)
{
  // A side kept under another quote would be put in order again before its
  // next walk; keeping it up to date meanwhile is wasted.
  for (side_t side : {false, true})
    if (_kept[side] && !sameQuote(_keptQuote[side], context))
    {
      _kept[side] = false;
      _keptFresh[side] = false;
    }

  const price_t bestSell = findMostAggressivePrice<true>(context);
  const price_t bestBuy = sortReferences<Log, false, true>(context, bestSell);
  sortReferences<Log, true, false>(context, bestBuy);

  EntryReference* const end = _referencesEnd[0];
  for (EntryReference* ref = _referencesBegin[0]; ref != end; ++ref)
  {
    // An exhausted buy is back in its pool: its reference must not outlive it.
    if (matchOneToMany<Log, false>(context, ref->_entry))
      ref->_entry = nullptr;
  }
}

template <bool Log, side_t IsSell>
void SortingBook::oneToMany(const ContextUS& context, SortingEntryT* entry, bool same)
{
  const price_t p = entry->template effectivePrice<IsSell>(context);
  const bool ultraPassive = IsSell ? p > context.ask() : p < context.bid();
  if (ultraPassive)
  {
    if constexpr (Log)
      _diagnostics.log() << "Incoming entry is ultra-passive, done.\n";
  }
  else if (!CrossingRules::canCrossEntry<Log, IsSell>(_reason, *entry, context))
  {
    if constexpr (Log)
      _diagnostics.log() << idOf(*entry) << " can't cross: " << _reason << '\n';
  }
  else
  {
    // The incoming side's row is not walked; drop it so that it cannot
    // keep a reference to the incoming entry once that is exhausted.
    _referencesEnd[IsSell] = _referencesBegin[IsSell];
    // The logging form names refusals in the order of the sorted row.
    bool walked = false;
    if constexpr (!Log)
      walked = readyToWalk<!IsSell>(context, same) && walkOneToMany<IsSell>(context, entry, p);
    if (!walked)
    {
      sortReferences<Log, !IsSell, false>(context, p);
      matchOneToMany<Log, IsSell>(context, entry);
    }
  }
}

void SortingBook::remember(const ContextUS& context) noexcept
{
  // Copied whole, padding too, so that the same context passed again
  // compares by its bytes.
  std::memcpy(static_cast<void*>(&_previousContext), &context, sizeof(ContextUS));
  _quietPrevious = context.valid() && context.ask().raw() - context.bid().raw() < MaxWalkedSpread;
  for (side_t side : {false, true})
    _keptFresh[side] = _kept[side] && sameQuote(_keptQuote[side], context);
}

template <bool Log, side_t IsSell>
void SortingBook::crossEntryImpl(const ContextUS& context, SortingEntryT* entry)
{
  if constexpr (Log)
  {
    _diagnostics.log().str("");
    logBook(context, _diagnostics.log(), entry);
  }

  if (!context.valid())
  {
    if constexpr (Log)
      _diagnostics.log() << "Context not valid for crossing, done.\n";
  }
  else if (context == _previousContext)
  {
    if constexpr (Log)
      _diagnostics.log() << "Context not changed. Match one-to-many:\n\n";
    oneToMany<Log, IsSell>(context, entry, false);
  }
  else
  {
    if constexpr (Log)
      _diagnostics.log() << "Context changed. Match many-to-many:\n\n";
    matchManyToMany<Log>(context);
  }

  // A context equal to the previous one with the same quote is the same in
  // every field: copying it changes nothing but its bytes.
  remember(context);
}

template <side_t IsSell>
void SortingBook::quietRound(const ContextUS& context, SortingEntryT* entry, CrossPair*& end)
{
  // What stays the same from round to round is known.
  oneToMany<false, IsSell>(context, entry, true);
  // Placed here rather than before the next walk of its side, which then
  // mostly finds nothing left to place and keeps the insertion out of line.
  place<IsSell>();
  end = _crossPairsEnd;
}

void SortingBook::crossEntrySlow(const ContextUS& context, SortingEntryT* entry, CrossPair*& end)
{
  if (_diagnostics.loggingEnabled())
  {
    if (entry->isSell())
      crossEntryImpl<true, true>(context, entry);
    else
      crossEntryImpl<true, false>(context, entry);
  }
  else
  {
    if (entry->isSell())
      crossEntryImpl<false, true>(context, entry);
    else
      crossEntryImpl<false, false>(context, entry);
  }
  end = _crossPairsEnd;
}

void SortingBook::crossEntry(const ContextUS& context, EntryHandle entry, CrossPair*& begin, CrossPair*& end)
{
  _crossPairsEnd = _crossPairs;
  begin = _crossPairs;
  // A handle on a free entry has nothing left to cross; reading it would
  // read an entry that is no longer in the book.
  if (entry == nullptr || NoLeavesIsFreePolicy::isFree(*entry))
  {
    end = _crossPairs;
    return;
  }
  if (!_diagnostics.loggingEnabled() && _quietPrevious && sameBytes(context, _previousContext)) [[likely]]
  {
    if (entry->isSell())
      quietRound<true>(context, entry, end);
    else
      quietRound<false>(context, entry, end);
    return;
  }
  crossEntrySlow(context, entry, end);
}

template <bool Log>
void SortingBook::unlockImpl(const ContextUS& context, bool force)
{
  if constexpr (Log)
  {
    _diagnostics.log().str("");
    logBook(context, _diagnostics.log(), nullptr);
  }

  if (!context.valid())
  {
    if constexpr (Log)
      _diagnostics.log() << "Context not valid for crossing, done.\n";
  }
  else if (!force && context == _previousContext)
  {
    if constexpr (Log)
      _diagnostics.log() << "Context not changed, done.\n";
  }
  else
  {
    if constexpr (Log)
      _diagnostics.log() << "Match many-to-many:\n\n";
    matchManyToMany<Log>(context);
  }

  remember(context);
}

void SortingBook::unlock(const ContextUS& context, CrossPair*& begin, CrossPair*& end, bool force)
{
  _crossPairsEnd = _crossPairs;
  if (_diagnostics.loggingEnabled())
    unlockImpl<true>(context, force);
  else
    unlockImpl<false>(context, force);
  begin = _crossPairs;
  end = _crossPairsEnd;
}

void SortingBook::logBook(const ContextUS& context, std::ostream& out, const SortingEntryT* activeEntry) const
{
  context.log(out);
  out << "\n";
  if (_entries[0].empty() && _entries[1].empty())
    out << "No entries.\n";

  Table table(" ");
  for (const EntrySet& side : _entries)
  {
    for (const SortingEntryT& entry : side)
    {
      table.startRow();
      if (activeEntry != nullptr)
        table.addCell("Active", &entry == activeEntry ? "*" : " ");
      table.addCell("ID", idOf(entry));
      table.addCell("SeqNo", entry.sequenceNumber());
      entry.log(context, table);
    }
  }
  out << table << "\n";
}

template price_t SortingBook::sortReferences<true, false, true>(const ContextUS&, price_t);
template price_t SortingBook::sortReferences<true, false, false>(const ContextUS&, price_t);
template price_t SortingBook::sortReferences<true, true, false>(const ContextUS&, price_t);
template price_t SortingBook::sortReferences<false, false, true>(const ContextUS&, price_t);
template price_t SortingBook::sortReferences<false, false, false>(const ContextUS&, price_t);
template price_t SortingBook::sortReferences<false, true, false>(const ContextUS&, price_t);
template price_t SortingBook::findMostAggressivePrice<true>(const ContextUS&) const noexcept;

} // namespace OM
} // namespace pool
} // namespace kre
