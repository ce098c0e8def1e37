#include <app/base/DataFile.h>

#include <fstream>

namespace kre::app::core {

bool readDataFile(const std::string& path, const std::function<bool(const std::string&, std::string&)>& record,
                  std::string& error)
{
    std::ifstream in(path);
    if (!in) {
        error = "cannot read {" + path + "}";
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string::size_type first = line.find_first_not_of(" \t\r\f\v");
        if (first == std::string::npos || line[first] == '#') continue;
        std::string reason;
        if (!record(line, reason)) {
            error = "{" + path + "} line " + std::to_string(number) + ": " + reason;
            return false;
        }
    }
    return true;
}

} // namespace kre::app::core
