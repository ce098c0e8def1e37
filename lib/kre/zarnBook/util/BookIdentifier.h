#ifndef KRE_ZARNBOOK_UTIL_BOOKIDENTIFIER_H
#define KRE_ZARNBOOK_UTIL_BOOKIDENTIFIER_H

#include <kre/zarnRules/types/Types.h>

#include <app/base/ProcAlert.h>

#include <string>

namespace kre {
namespace pool {
namespace OM {
namespace alert {

// Names one side of one symbol's book to the alert service; the secondary
// key keeps the sides and symbols apart.
class BookIdentifier : public kre::app::proc::alert::Identifier
{
public:
  BookIdentifier(const std::string& componentName, const std::string& issueName, const std::string& description,
                 const std::string& docLink, const std::string& mdSymbol, side_t side);
  ~BookIdentifier() override;

  const std::string& mdSymbol() const noexcept { return _mdSymbol; }
  side_t bookSide() const noexcept { return _bookSide; }

  static std::string generateSecondaryKey(const std::string& mdSymbol, side_t side);

private:
  std::string _mdSymbol;
  side_t _bookSide;
};

} // namespace alert
} // namespace OM
} // namespace pool
} // namespace kre

#endif
