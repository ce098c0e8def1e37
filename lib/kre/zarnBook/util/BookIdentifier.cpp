#include <kre/zarnBook/util/BookIdentifier.h>

namespace kre {
namespace pool {
namespace OM {
namespace alert {

BookIdentifier::BookIdentifier(const std::string& componentName, const std::string& issueName,
                               const std::string& description, const std::string& docLink,
                               const std::string& mdSymbol, side_t side)
  : Identifier(componentName, issueName, description, docLink, generateSecondaryKey(mdSymbol, side)),
    _mdSymbol(mdSymbol),
    _bookSide(side)
{
}

BookIdentifier::~BookIdentifier() = default;

std::string BookIdentifier::generateSecondaryKey(const std::string& mdSymbol, side_t side)
{
  return mdSymbol + (side ? "_Sell" : "_Buy");
}

} // namespace alert
} // namespace OM
} // namespace pool
} // namespace kre
