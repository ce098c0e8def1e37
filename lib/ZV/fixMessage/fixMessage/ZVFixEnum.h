#pragma once
// A FIX code list with three faces: the integer value, its name (kept in the
// named-enumeration registry, so it prints and parses like any enumeration)
// and its FIX wire value. Each enumeration keeps one map from wire value back
// to value; lookups take a view of the message's bytes and never copy them.
//
// Class chain for a traits class T: EnumBase <- ZVFixEnumTraits <- T <-
// ZVFixEnum<T>. None adds data, so a value is the 8-byte (value, type) pair.
//
// No locking: each enumeration registers itself while the program loads
// (or at its first use if that comes earlier); afterwards everything is read
// only and may be used from any thread.
#include <string>
#include <utility>

#include <fix/ZVFixBuffer.h>

#include <QVBase/QVHash.h>
#include <QVBase/QVHashFunction.h>
#include <QVBase/QVHashMap.h>
#include <ZV/utility/core/EnumBase.h>

class ZVFixEnumTraits : public kre::utility::EnumBase {
public:
    using EnumValue = kre::utility::EnumValue;
    using EnumType = kre::utility::EnumType;
    // (name, FIX wire value)
    using StringPair = std::pair<std::string, std::string>;
    // The form in which a traits class hands its rows over.
    using EnumValueToStringPairMap = QVHashMap<int, StringPair>;

    // Byte hash of the viewed bytes; equality is ZVFixBuffer's (length and bytes).
    struct FixBufferHash {
        unsigned long operator()(const ZVFixBuffer& b) const noexcept { return qvHashFunction(b._data, b._curSize); }
    };

    // "*** Invalid Fix ***", the wire value of anything without a row, and a
    // view of it; each created on first use and kept for the process.
    static const std::string& invalidFix();
    static const ZVFixBuffer& invalidBuffer();

    // Replaces an earlier row of the same value.
    static void addEnumEntry(EnumValue value, const std::string& name, const std::string& fixValue,
                             EnumValueToStringPairMap& map);

protected:
    ZVFixEnumTraits(EnumValue value, EnumType type) noexcept : EnumBase(value, type) {}
};

template <class T>
class ZVFixEnum : public T {
public:
    using EnumValue = kre::utility::EnumValue;
    using EnumType = kre::utility::EnumType;
    using StringPair = ZVFixEnumTraits::StringPair;
    using EnumValueToStringPairMap = ZVFixEnumTraits::EnumValueToStringPairMap;

    // A registered name that also carries the wire value. The view looks at
    // the entry's own string; the registry never frees entries, so the view
    // stays valid for the process.
    struct EnumEntry : kre::utility::EnumBase::EnumEntry {
        EnumEntry(EnumValue value, const std::string& name, const std::string& fixValue)
            : kre::utility::EnumBase::EnumEntry(value, name), _fixStringValue(fixValue)
        {
            _fixBufferValue = ZVFixBuffer(_fixStringValue.data(), _fixStringValue.size());
        }
        EnumEntry(const EnumEntry&) = delete;
        EnumEntry& operator=(const EnumEntry&) = delete;

        ZVFixBuffer _fixBufferValue;
        std::string _fixStringValue;
    };

    using StringToEnumValueMap = QVHashMap<std::string, EnumValue>;
    using FixBufferToEnumMap = QVHashMap<ZVFixBuffer, EnumValue, ZVFixEnumTraits::FixBufferHash>;
    using EnumTypeToStringEnumMap = QVDefaultHashMap<EnumType, StringToEnumValueMap>;
    using EnumTypeToFixBufferEnumMapType = QVDefaultHashMap<EnumType, FixBufferToEnumMap>;

    // Invalid itself comes from T, as an enumerator of T::Enum.
    using kre::utility::EnumBase::InvalidType;
    using kre::utility::EnumBase::InvalidValue;

    ZVFixEnum() : T(InvalidValue, initialize()) {}
    // Not checked against the registry: isValid() tells.
    ZVFixEnum(int value) : T(InvalidValue, InvalidType)
    {
        this->_type = initialize();
        this->_value = value;
    }
    explicit ZVFixEnum(const std::string& fixValue) : T(InvalidValue, InvalidType) { setFixValue(fixValue); }
    explicit ZVFixEnum(const ZVFixBuffer& fixValue) : T(InvalidValue, InvalidType) { setFixBufferValue(fixValue); }

    void setFixValue(const std::string& fixValue)
    {
        this->_type = initialize();
        this->_value = lookupEnumByFixString(this->_type, fixValue);
    }
    void setFixBufferValue(const ZVFixBuffer& fixValue)
    {
        this->_type = initialize();
        this->_value = lookupEnumByFixBuffer(this->_type, fixValue);
    }
    // From the registered name.
    void set(const std::string& name)
    {
        this->_type = initialize();
        this->_value = kre::utility::EnumBase::lookupEnumValue(name, this->_type);
    }

    // The wire value, or the FIX library's invalid text for a value without a row.
    const std::string& fixValue() const
    {
        const EnumEntry* entry = _entry();
        return entry ? entry->_fixStringValue : ZVFixEnumTraits::invalidFix();
    }
    const ZVFixBuffer& fixBuffer() const
    {
        const EnumEntry* entry = _entry();
        return entry ? entry->_fixBufferValue : ZVFixEnumTraits::invalidBuffer();
    }

    // The name.
    operator const std::string&() const { return this->asString(); }

    bool isValid() const noexcept { return kre::utility::EnumBase::isValid(this->_value, this->_type); }
    static bool isValid(int value) { return kre::utility::EnumBase::isValid(value, initialize()); }
    static EnumValue cardinality() { return kre::utility::EnumBase::cardinality(initialize()); }
    static std::string all(char separator) { return kre::utility::EnumBase::all(separator, initialize()); }

    bool operator==(int value) const noexcept { return this->_value == value; }
    bool operator!=(int value) const noexcept { return this->_value != value; }
    bool operator==(const ZVFixEnum& other) const noexcept { return this->_value == other._value; }
    bool operator!=(const ZVFixEnum& other) const noexcept { return this->_value != other._value; }

    // -1 for a wire value without a row or a type other than this enumeration's.
    static EnumValue lookupEnumByFixBuffer(EnumType type, const ZVFixBuffer& fixValue)
    {
        if (!_EnumTypeToFixBufferEnumMap) return InvalidValue;
        auto typeIt = _EnumTypeToFixBufferEnumMap->find(type);
        if (typeIt == _EnumTypeToFixBufferEnumMap->end()) return InvalidValue;
        auto it = typeIt->second.find(fixValue);
        return it == typeIt->second.end() ? InvalidValue : it->second;
    }
    static EnumValue lookupEnumByFixString(EnumType type, const std::string& fixValue)
    {
        if (!_EnumTypeToFixStringEnumMap) return InvalidValue;
        auto typeIt = _EnumTypeToFixStringEnumMap->find(type);
        if (typeIt == _EnumTypeToFixStringEnumMap->end()) return InvalidValue;
        auto it = typeIt->second.find(fixValue);
        return it == typeIt->second.end() ? InvalidValue : it->second;
    }

    static EnumType initialize();
    static EnumType enumType() { return initialize(); }

    static EnumTypeToStringEnumMap* _EnumTypeToFixStringEnumMap;
    static EnumTypeToFixBufferEnumMapType* _EnumTypeToFixBufferEnumMap;
    // Set at load time; one guard per traits class however many units use it.
    static bool _Initialized;

private:
    // The registry entry of a valid value of this enumeration, else null. The
    // type is checked too: only this enumeration's entries carry a wire value.
    const EnumEntry* _entry() const
    {
        if (this->_type != initialize() || !isValid()) return nullptr;
        return static_cast<const EnumEntry*>(kre::utility::EnumBase::lookupEntry(this->_type, this->_value));
    }
};

template <class T>
typename ZVFixEnum<T>::EnumType ZVFixEnum<T>::initialize()
{
    using kre::utility::EnumBase;
    // Constant-initialised: valid before any load-time code runs.
    static EnumType _EnumType = InvalidType;
    if (_EnumType != InvalidType || _Initialized) return _EnumType;
    EnumBase::initialize();
    _EnumTypeToFixBufferEnumMap = new EnumTypeToFixBufferEnumMapType;
    _EnumTypeToFixStringEnumMap = new EnumTypeToStringEnumMap;

    EnumValueToStringPairMap rows(16);
    T::getMapping(rows);

    const EnumType type = EnumBase::addEnumType();
    _EnumType = type;
    StringToEnumValueMap& strings = (*_EnumTypeToFixStringEnumMap)[type];
    FixBufferToEnumMap& buffers = (*_EnumTypeToFixBufferEnumMap)[type];
    for (const auto& row : rows) {
        if (row.first < 0) continue;
        auto* entry = new EnumEntry(row.first, row.second.first, row.second.second);
        if (EnumBase::registerNewEnumEntry(entry, type) == InvalidType) {
            delete entry;
            continue;
        }
        // A wire value met twice maps to the later row; the key keeps viewing
        // the earlier entry, which stays alive.
        strings[entry->_fixStringValue] = row.first;
        buffers[entry->_fixBufferValue] = row.first;
    }
    return type;
}

template <class T>
typename ZVFixEnum<T>::EnumTypeToStringEnumMap* ZVFixEnum<T>::_EnumTypeToFixStringEnumMap = nullptr;

template <class T>
typename ZVFixEnum<T>::EnumTypeToFixBufferEnumMapType* ZVFixEnum<T>::_EnumTypeToFixBufferEnumMap = nullptr;

template <class T>
bool ZVFixEnum<T>::_Initialized = ZVFixEnum<T>::initialize() != kre::utility::EnumBase::InvalidType;
