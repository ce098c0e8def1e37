#pragma once
// Data files of the framework's services: one record a line; blank lines
// and lines whose first non-blank character is '#' are skipped.
#include <functional>
#include <string>

namespace kre::app::core {

// Hands every record line to `record`, which answers false with a reason
// to stop the read. False with `error` set when the file cannot be read
// ("cannot read {path}") or a line is refused ("{path} line N: reason").
bool readDataFile(const std::string& path, const std::function<bool(const std::string&, std::string&)>& record,
                  std::string& error);

} // namespace kre::app::core
