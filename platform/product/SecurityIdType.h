#pragma once
// Kinds of identifier by which the product service finds products.

namespace kre::product {

enum class SecurityIdType {
    Unknown = 0,
    Cusip = 1,
    Sedol = 2,
    Isin = 3,
    Ric = 4,
    MarketID = 5,
    MDSymbol = 6,
    TradeSymbol = 7,
    IssueID = 8,
};

} // namespace kre::product
