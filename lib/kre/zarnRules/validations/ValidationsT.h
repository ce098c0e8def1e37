#ifndef KRE_ZARNRULES_VALIDATIONS_VALIDATIONST_H
#define KRE_ZARNRULES_VALIDATIONS_VALIDATIONST_H

#include <kre/zarnRules/types/FixTagList.h>
#include <kre/zarnRules/validations/Validation.h>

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

  // Every validation sees the same request, context and entry. The fields
  // are read through one reader for the run, and the entry is filled in a
  // copy that the compiler may keep in registers, stored back whole at the
  // end, pass or fail.
  template <typename TagAccessT, typename ContextT, typename EntryDataT>
  [[gnu::noinline]] static bool apply(const TagAccessT& msg, const ContextT& context, EntryDataT& entry, bool secondaryRequest,
                    std::string& reason)
  {
    const auto fields = requestFields(msg);
    EntryDataT run(entry);
    bool success = true;
    ((success = Vs::apply(fields, context, run, secondaryRequest, reason) && success), ...);
    entry = run;
    return success;
  }
};

} // namespace OM
} // namespace pool
} // namespace kre

#endif
