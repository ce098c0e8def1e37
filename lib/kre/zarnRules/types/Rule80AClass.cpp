#include <kre/zarnRules/types/Rule80AClass.h>

namespace kre::pool::OM {

std::array<signed char, 256> rule80AClasses() noexcept
{
    std::array<signed char, 256> classes{};
    for (unsigned c = 0; c < classes.size(); ++c) {
        const char letter = static_cast<char>(c);
        classes[c] =
            static_cast<signed char>(ZVFixEnum<ZVFixRule80ATraits>(ZVFixBuffer(&letter, 1)).getAgencyPrincipal());
    }
    return classes;
}

}
