#include <kre/zarnBook/sorting/SortingBook.h>
#include <kre/zarnRules/util/Table.h>

#include <algorithm>
#include <ostream>

namespace kre {
namespace pool {
namespace OM {

namespace {

// The most passive price of each side: where a search for the best starts.
constexpr price_t MostPassiveBuy = price_t::literal(1);
constexpr price_t MostPassiveSell = price_t::literal(~price_t::value_type(0) - 1);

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
  SortingEntryT* entry = _entries[entryData.side()].allocate(SortingEntryT(entryData, order));
  if (entry == nullptr)
  {
    handle = nullptr;
    error = "Internal error";
    return false;
  }
  entry->setSequenceNumber(sequence);
  entry->setLeavesQuantity(leaves);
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

  entry = SortingEntryT(newEntryData, entry.order());
  entry.setSequenceNumber(newSequence);
  entry.setLeavesQuantity(newLeaves);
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
    if (!CrossingRules::canCrossPair<Log>(_reason, *buy, *sell, context, quantity, price))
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
      _entries[Contra].free(contra);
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
      _entries[IsSell].free(incoming);
      return true;
    }
  }
  return false;
}

template <bool Log>
void SortingBook::matchManyToMany(const ContextUS& context)
{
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
      sortReferences<Log, !IsSell, false>(context, p);
      matchOneToMany<Log, IsSell>(context, entry);
    }
  }
  else
  {
    if constexpr (Log)
      _diagnostics.log() << "Context changed. Match many-to-many:\n\n";
    matchManyToMany<Log>(context);
  }

  _previousContext = context;
}

void SortingBook::crossEntry(const ContextUS& context, EntryHandle entry, CrossPair*& begin, CrossPair*& end)
{
  _crossPairsEnd = _crossPairs;
  // A handle on a free entry has nothing left to cross; reading it would
  // read an entry that is no longer in the book.
  if (entry != nullptr && !NoLeavesIsFreePolicy::isFree(*entry))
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
  }
  begin = _crossPairs;
  end = _crossPairsEnd;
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

  _previousContext = context;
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
