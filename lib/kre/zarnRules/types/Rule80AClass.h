#pragma once
// The agency or principal class of a one-byte Rule80A value (tag 47), as the
// FIX enumeration gives it, in one load: the enumeration's answer for every
// byte is taken once, where each answer costs two hash lookups.
#include <ZV/fixMessage/fixMessage/ZVFixRule80A.h>

#include <array>

namespace kre::pool::OM {

// The enumeration's class of every one-byte value.
std::array<signed char, 256> rule80AClasses() noexcept;

// Agency, Principal or Invalid.
inline ZVFixRule80ATraits::Enum rule80AClass(unsigned char value) noexcept
{
    static const std::array<signed char, 256> classes = rule80AClasses();
    return static_cast<ZVFixRule80ATraits::Enum>(classes[value]);
}

}
