#include <kre/appKernel/FilterAttributes.h>

#include <cmath>
#include <strings.h>

#include <ZV/utility/core/StringConverter.h>
#include <toolkit/QVLog.h>

namespace kre::appKernel::filter::attribute {

const char* const Y = "Y";
const char* const P = "P";
const char* const On = "On";

namespace detail {

bool equalsIgnoringCase(const std::string& text, const char* constant) noexcept
{
    return strcasecmp(text.c_str(), constant) == 0 && text.size() == std::char_traits<char>::length(constant);
}

bool readPrice(const std::string& text, double& value, const char* name, const RWCString& key)
{
    if (text.empty()) {
        value = 0.0;
        return true;
    }
    double parsed = 0.0;
    // 0.0 would read as "no price" and let the symbol cross without it.
    if (kre::utility::convertFromString(text.data(), static_cast<int>(text.size()), parsed) && std::isfinite(parsed)) {
        value = parsed;
        return true;
    }
    QV_LOG(QVLog::Error) << "Filter data of {" << key << "}: attribute {" << name << "} text {" << text
                         << "} is not a price; update of the attribute not applied" << QVLog::send;
    return false;
}

} // namespace detail

} // namespace kre::appKernel::filter::attribute
