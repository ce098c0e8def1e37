#pragma once
// Typed reads of single settings from the XML configuration. Nothing here
// throws: a failure is logged and answered with false, and the target keeps
// the caller's default.
#include <string>
#include <type_traits>

#include <QVBase/QVManagedPointer.h>
#include <toolkit/QVXml.h>

namespace kre::utility {

class ConfigReader {
public:
    using ConfigPtr = QVManagedPointer<QVHDOMElement>;

    // The text at `xpath` below `config`, converted to T. A missing value is
    // not logged: absent settings are normal.
    template <class T>
    static bool get(T& value, const ConfigPtr& config, const char* xpath)
    {
        static_assert(std::is_same_v<T, unsigned int> || std::is_same_v<T, bool> || std::is_same_v<T, std::string>,
                      "ConfigReader reads unsigned int, bool and std::string");
        return read(value, config, xpath);
    }

    // As above; when that fails, the document entity named `entity`.
    static bool get(unsigned int& value, const ConfigPtr& config, const char* xpath, const char* entityName);

    static bool entity(unsigned int& value, QVHDOMDocument* document, const char* entityName);

private:
    static bool read(unsigned int& value, const ConfigPtr& config, const char* xpath);
    static bool read(bool& value, const ConfigPtr& config, const char* xpath);
    static bool read(std::string& value, const ConfigPtr& config, const char* xpath);
};

}
