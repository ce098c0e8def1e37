#include <kre/zarnRules/util/Table.h>

#include <iomanip>
#include <ostream>

namespace kre {
namespace pool {
namespace OM {

void Table::addText(const std::string& name, std::string text)
{
  Row& row = _rows.back();
  if (_rows.size() == 1)
  {
    _names.push_back(name);
    _widths.push_back(name.size());
  }
  std::size_t& width = _widths.at(row.size());
  if (text.size() > width)
    width = text.size();
  row.push_back(std::move(text));
}

std::ostream& operator<<(std::ostream& out, const Table& table)
{
  if (table._rows.empty())
    return out;

  out << std::right;
  const std::size_t columns = table._names.size();
  for (std::size_t c = 0; c < columns; ++c)
  {
    if (c != 0)
      out << table._sep;
    out << std::setw(static_cast<int>(table._widths[c])) << table._names[c];
  }
  out << '\n';

  out << std::setfill('-');
  for (std::size_t c = 0; c < columns; ++c)
  {
    if (c != 0)
      out << table._sep;
    out << std::setw(static_cast<int>(table._widths[c])) << "";
  }
  out << '\n' << std::setfill(' ');

  for (const Table::Row& row : table._rows)
  {
    if (row.empty())
      continue;
    for (std::size_t c = 0; c < row.size(); ++c)
    {
      if (c != 0)
        out << table._sep;
      out << std::setw(static_cast<int>(table._widths[c])) << row[c];
    }
    out << '\n';
  }
  return out;
}

} // namespace OM
} // namespace pool
} // namespace kre
