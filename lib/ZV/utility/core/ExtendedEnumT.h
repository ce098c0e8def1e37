#pragma once
// An enumeration that extends another: its registered type holds the
// base's names first, then the traits' own. Traits supply `Enum` and
// getMapping like EnumT's traits; Base is an EnumT.
#include <ZV/utility/core/EnumT.h>

namespace kre::utility {

template <class Traits, class Base>
class ExtendedEnumT : public Traits, public EnumBase {
public:
    ExtendedEnumT() : EnumBase(InvalidValue, enumType()) {}
    ExtendedEnumT(EnumValue value) : EnumBase(value, enumType()) {}

    static EnumType initialize()
    {
        static EnumType _EnumType = InvalidType;
        if (_EnumType != InvalidType || _Initialized) return _EnumType;
        Base::initialize();
        EnumValueToStringMap map;
        Base::getMapping(map);
        Traits::getMapping(map);
        _EnumType = registerNewEnumType(map);
        return _EnumType;
    }
    static EnumType enumType() { return initialize(); }

    static bool _Initialized;
};

template <class Traits, class Base>
bool ExtendedEnumT<Traits, Base>::_Initialized = ExtendedEnumT<Traits, Base>::initialize() != EnumBase::InvalidType;

} // namespace kre::utility
