#pragma once
// An enumeration whose value/name pairs come from a traits class. The traits
// supply `Enum` (their enumerators) and a static
// getMapping(EnumBase::EnumValueToStringMap&) that fills the pairs.
//
// The enumeration registers itself at load time through _Initialized, or at
// its first use if that comes earlier; whichever asks first registers, once.
#include <string>

#include <ZV/utility/core/EnumBase.h>

namespace kre::utility {

template <class Traits>
class EnumT : public Traits, public EnumBase {
public:
    using EnumBase::Invalid;
    using EnumBase::InvalidType;
    using EnumBase::InvalidValue;
    using EnumBase::EnumValueToStringMap;
    using EnumBase::all;
    using EnumBase::cardinality;
    using EnumBase::isValid;

    EnumT() : EnumBase(InvalidValue, enumType()) {}
    // Not checked against the registry: isValid() tells.
    EnumT(EnumValue value) : EnumBase(value, enumType()) {}
    EnumT(const std::string& name) : EnumBase(lookupEnumValue(name, enumType()), enumType()) {}
    EnumT(EnumValue value, EnumType type) noexcept : EnumBase(value, type) {}

    void set(const std::string& name)
    {
        _type = enumType();
        _value = lookupEnumValue(name, _type);
    }

    static EnumType initialize()
    {
        // Constant-initialised: valid before any load-time code runs.
        static EnumType _EnumType = InvalidType;
        if (_EnumType != InvalidType || _Initialized) return _EnumType;
        EnumBase::initialize();
        EnumValueToStringMap map;
        Traits::getMapping(map);
        _EnumType = registerNewEnumType(map);
        return _EnumType;
    }
    static EnumType enumType() { return initialize(); }
    static void getMapping(EnumValueToStringMap& map) { Traits::getMapping(map); }

    bool isValid() const noexcept { return EnumBase::isValid(_value, _type); }
    static bool isValid(EnumValue value) { return EnumBase::isValid(value, enumType()); }
    static EnumValue cardinality() { return EnumBase::cardinality(enumType()); }
    static std::string all(char separator) { return EnumBase::all(separator, enumType()); }

    bool operator==(EnumValue value) const noexcept { return _value == value; }
    bool operator==(const EnumT& other) const noexcept { return _value == other._value; }

    // Set at load time; one guard per traits class however many units use it.
    static bool _Initialized;
};

template <class Traits>
bool EnumT<Traits>::_Initialized = EnumT<Traits>::initialize() != EnumBase::InvalidType;

} // namespace kre::utility
