#include <ZV/utility/core/TypedBitSet.h>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace kre::utility::bitset::detail {

std::string qualifiedName(const std::type_info& type)
{
    int status = 0;
    const std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                      std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

std::string stripQualification(const std::string& name)
{
    const size_t colon = name.rfind(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

} // namespace kre::utility::bitset::detail
