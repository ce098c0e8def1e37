#ifndef KRE_ZARNRULES_VALIDATIONS_VALIDATIONSUSTABLE_H
#define KRE_ZARNRULES_VALIDATIONS_VALIDATIONSUSTABLE_H

#include <kre/zarnRules/validations/ValidateCapacity.h>
#include <kre/zarnRules/validations/ValidateOrder.h>
#include <kre/zarnRules/validations/ValidationsT.h>

#include <cstddef>
#include <tuple>
#include <type_traits>

namespace kre {
namespace pool {
namespace OM {

// The US validations and which kind of engine runs each. A row is the
// validation class and one mark per kind of engine, in table order. The
// rows that only other kinds of engine run are not part of this system.
struct ValidationsUSTable
{
  enum Index
  {
    IndexType = 0,
    IndexPool = 1,
    IndexTrvn = 2,
    IndexPub = 3
  };

  struct Y
  {
  };
  struct N
  {
  };

  typedef TypeList<TypeList<ValidateApplicationUS, Y, N, N>,
                   TypeList<ValidateSideUS, Y, Y, Y>,
                   TypeList<ValidatePrice<PriceCheckSubPennyUS>, Y, N, N>,
                   TypeList<ValidatePeg, Y, Y, Y>,
                   TypeList<ValidateQuantity<true, false>, Y, N, N>,
                   TypeList<ValidateExecInstUS, Y, Y, Y>,
                   TypeList<ValidateCategory, Y, Y, Y>,
                   TypeList<ValidateBandUS, Y, Y, Y>,
                   TypeList<ValidateSelfCross, Y, Y, Y>,
                   TypeList<ValidateLockedCrossUS, Y, Y, Y>,
                   TypeList<ValidateMinQuantity, Y, Y, Y>,
                   TypeList<ValidateExecuteWith<false>, Y, Y, Y>,
                   TypeList<ValidateRestrictionOverrideUS, Y, Y, Y>,
                   TypeList<ValidateCorpBuybackUS, Y, N, N>>
    type;
};

namespace detail {

template <typename Row, std::size_t I>
struct RowAt;
template <typename... Cells, std::size_t I>
struct RowAt<TypeList<Cells...>, I>
{
  typedef std::tuple_element_t<I, std::tuple<Cells...>> type;
};

template <typename... A, typename... B>
TypeList<A..., B...> operator+(TypeList<A...>, TypeList<B...>);

template <template <typename> class Pred, typename List>
struct FilterList;
template <template <typename> class Pred, typename... Ts>
struct FilterList<Pred, TypeList<Ts...>>
{
  typedef decltype((TypeList<>{} + ... + std::conditional_t<Pred<Ts>::value, TypeList<Ts>, TypeList<>>{})) type;
};

template <typename List, std::size_t I>
struct Column;
template <typename... Rows, std::size_t I>
struct Column<TypeList<Rows...>, I>
{
  typedef TypeList<typename RowAt<Rows, I>::type...> type;
};

} // namespace detail

// The validation classes of the rows marked Y in one column, in table order.
template <ValidationsUSTable::Index I>
struct ValidationsFilter
{
  template <typename Row>
  struct ByIndex : std::is_same<typename detail::RowAt<Row, I>::type, ValidationsUSTable::Y>
  {
  };

  typedef typename detail::FilterList<ByIndex, ValidationsUSTable::type>::type FilteredTable;
  typedef typename detail::Column<FilteredTable, ValidationsUSTable::IndexType>::type type;
};

} // namespace OM
} // namespace pool
} // namespace kre

#endif
