#ifndef KRE_ZARNRULES_VALIDATIONS_VALIDATIONST_H
#define KRE_ZARNRULES_VALIDATIONS_VALIDATIONST_H

#include <kre/zarnRules/types/FixTagList.h>

#include <string>
#include <type_traits>

namespace kre {
namespace pool {
namespace OM {

template <typename... Ts>
struct TypeList
{
};

// The tags one validation reads.
template <typename V>
struct getFixTagVector
{
  typedef typename V::FixTags type;
};

// One run of a validation list: every validation sees the same request,
// context and entry, and its answer is folded into the shared result.
template <typename TagAccessT, typename ContextT, typename EntryDataT>
struct ValidationApplicator
{
  bool& _success;
  const TagAccessT& _msg;
  const ContextT& _context;
  std::string& _reason;
  const bool _secondaryRequest;
  EntryDataT& _entry;

  template <typename V>
  void operator()(std::type_identity<V>) const
  {
    const bool ok = V::apply(_msg, _context, _entry, _secondaryRequest, _reason);
    _success = _success && ok;
  }
};

template <typename List>
struct ValidationsT;

// The list is fixed when the program is built and runs as straight-line
// code. It never stops early: every validation runs, and each failing one
// overwrites the reason, so the last failure in list order names the reject.
template <typename... Vs>
struct ValidationsT<TypeList<Vs...>>
{
  typedef TypeList<typename getFixTagVector<Vs>::type...> VectorOfFixTagVectors;
  typedef JoinUnique<typename getFixTagVector<Vs>::type...> FixTags;

  template <typename TagAccessT, typename ContextT, typename EntryDataT>
  static bool apply(const TagAccessT& msg, const ContextT& context, EntryDataT& entry, bool secondaryRequest,
                    std::string& reason)
  {
    bool success = true;
    const ValidationApplicator<TagAccessT, ContextT, EntryDataT> applicator{success, msg,              context,
                                                                          reason,  secondaryRequest, entry};
    (applicator(std::type_identity<Vs>{}), ...);
    return success;
  }
};

} // namespace OM
} // namespace pool
} // namespace kre

#endif
