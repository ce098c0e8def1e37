#ifndef KRE_ZARNRULES_UTIL_TABLE_H
#define KRE_ZARNRULES_UTIL_TABLE_H

#include <boost/lexical_cast.hpp>

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

namespace kre {
namespace pool {
namespace OM {

// A small right-aligned column table for diagnostics. The first row defines
// the columns; every later row adds its cells in the same order.
class Table
{
public:
  typedef std::vector<std::string> Row;
  typedef std::vector<Row> Rows;
  typedef std::vector<std::size_t> Widths;

  explicit Table(const std::string& sep) : _sep(sep) {}

  void startRow() { _rows.emplace_back(); }

  void addCell(const std::string& name, const char* value) { addText(name, std::string(value)); }
  void addCell(const std::string& name, char value) { addText(name, std::string(1, value)); }
  void addCell(const std::string& name, const std::string& value) { addText(name, value); }
  void addCell(const std::string& name, unsigned int value)
  {
    addText(name, boost::lexical_cast<std::string>(value));
  }
  void addCell(const std::string& name, bool value)
  {
    addText(name, boost::lexical_cast<std::string>(value));
  }

  const Row& names() const noexcept { return _names; }
  const Rows& rows() const noexcept { return _rows; }
  const Widths& widths() const noexcept { return _widths; }

  friend std::ostream& operator<<(std::ostream& out, const Table& table);

private:
  // A row with more cells than the first has no width: at() throws.
  void addText(const std::string& name, std::string text);

  const std::string _sep;
  Row _names;
  Rows _rows;
  Widths _widths;
};

std::ostream& operator<<(std::ostream& out, const Table& table);

} // namespace OM
} // namespace pool
} // namespace kre

#endif
