#ifndef KRE_ZARNRULES_TYPES_TYPES_H
#define KRE_ZARNRULES_TYPES_TYPES_H

#include <kre/zarnRules/types/FixedPoint.h>

#include <cstdint>

namespace kre {
namespace pool {
namespace OM {

typedef std::uint32_t quantity_t;
typedef std::uint32_t client_t;
typedef std::uint32_t sequence_t;
typedef std::uint32_t band_t;
typedef std::uint32_t flags_t;

// true = sell; also the index of a side's row (0 buy, 1 sell).
typedef bool side_t;

// The live order behind a book entry; the book never looks inside it.
typedef void* BookOrderPtr;

enum peg_t : std::uint32_t
{
  PegNone = 0,
  PegFar = 1,
  PegPriceImprovement = 2,
  PegMid = 3,
  PegNear = 4,
  PegSize = 5
};

// Which orders may not cross in a symbol.
enum restriction_t : std::uint32_t
{
  RestrictionForNone = 0,
  RestrictionForPrincipal = 1,
  RestrictionForPrincipalAndRECF = 2,
  RestrictionForAll = 3,
  RestrictionSize = 4
};

enum category_t : std::uint32_t
{
  CategoryNoCross = 0,
  CategoryRelatedEntityCustomerFacilitation = 1,
  CategoryRelatedEntityProprietary = 2,
  CategoryAgency = 3,
  CategoryAffiliates = 4,
  CategorySoftDollar = 5,
  CategoryRetail = 6,
  CategoryPrincipal = 7,
  CategorySize = 8
};

// Which contra capacity an order accepts.
enum execute_with_t : std::uint32_t
{
  ExecuteWithEither = 0,
  ExecuteWithAgencyOnly = 1,
  ExecuteWithPrincipalOnly = 2,
  ExecuteWithSize = 3
};

enum domain_t : std::uint32_t
{
  DomainDefault = 0,
  DomainProfessionalTrader = 1,
  DomainNoProfessionalTraderCross = 2,
  DomainSize = 3
};

} // namespace OM
} // namespace pool
} // namespace kre

#endif
