#pragma once
// The value that a class T owns in an enumeration E (an EnumT, or a class
// built on one): at load time, or at first use if that comes earlier, the
// class name of T (T::className()) is appended to E, exactly once.
#include <string>

#include <rw/RWCString.h>
#include <ZV/utility/core/EnumBase.h>

namespace kre::utility {

template <class T, class E>
class TypedEnum : public E {
public:
    TypedEnum() : E(enumValue(), E::enumType()) {}

    static EnumValue initialize()
    {
        // Constant-initialised: valid before any load-time code runs.
        static EnumValue _EnumValue = EnumBase::InvalidValue;
        if (_EnumValue == EnumBase::InvalidValue && !_Initialized)
            _EnumValue = EnumBase::extendEnumType(E::initialize(), _nameText(T::className()));
        return _EnumValue;
    }
    static EnumValue enumValue() { return initialize(); }

    // Set at load time; one guard per (T, E) however many units carry it.
    static bool _Initialized;

private:
    static const std::string& _nameText(const std::string& name) noexcept { return name; }
    static const std::string& _nameText(const RWCString& name) noexcept { return name.std(); }

    static bool _registerAtLoad()
    {
        initialize();
        return E::enumType() != EnumBase::InvalidType;
    }
};

template <class T, class E>
bool TypedEnum<T, E>::_Initialized = TypedEnum<T, E>::_registerAtLoad();

} // namespace kre::utility
