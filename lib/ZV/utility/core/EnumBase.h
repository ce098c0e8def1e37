#pragma once
// Named enumerations: an integer value tagged with the number of its
// enumeration type. The names of every type live in one process-wide registry
// that is reached only through the statics below. Lookups report failure by
// value (-1, "*** Invalid ***", the shared invalid entry) and never throw.
//
// No locking: registration runs on the loading thread; afterwards the
// registry is only read, from any thread.
#include <string>
#include <vector>

#include <QVBase/QVHashMap.h>

namespace kre::utility {

using EnumValue = int;
using EnumType = int;

struct EnumBaseImpl;

class EnumBase {
public:
    using EnumValue = kre::utility::EnumValue;
    using EnumType = kre::utility::EnumType;

    static constexpr int Invalid = -1;
    static constexpr EnumValue InvalidValue = -1;
    static constexpr EnumType InvalidType = -1;

    // Key under which a traits mapping marks its names as case-insensitive
    // (0xAAAAAAAB as a signed 32-bit value); never registered as a value.
    static constexpr EnumValue CaseInsensitiveKey = -1431655765;

    // One registered name. Derived entries may carry more data; the registry
    // owns every entry it accepts and never frees it, so references to names
    // stay valid for the process.
    struct EnumEntry {
        EnumEntry(EnumValue value, const std::string& name) : _enum(value), _string(name) {}
        virtual ~EnumEntry() = default;

        EnumValue _enum;
        std::string _string;
    };

    using EntryVector = std::vector<EnumEntry*>;
    // The form in which a traits class hands its value/name pairs over.
    using EnumValueToStringMap = QVHashMap<int, std::string>;

    EnumBase(EnumValue value, EnumType type) noexcept : _value(value), _type(type) {}

    EnumValue value() const noexcept { return _value; }
    EnumType type() const noexcept { return _type; }
    void setValue(EnumValue value) noexcept { _value = value; }
    void setEnumType(EnumType type) noexcept { _type = type; }
    bool isValid() const noexcept { return isValid(_value, _type); }
    const std::string& asString() const { return lookupString(_value, _type); }

    static void initialize();
    static EnumType addEnumType();
    static EnumType registerNewEnumType(const EnumValueToStringMap& map);
    // Takes ownership of an accepted entry; a refused one stays the caller's.
    static EnumType registerNewEnumEntry(EnumEntry* entry, EnumType type);
    static EnumValue extendEnumType(EnumType type, const std::string& name);
    static void ignoreCase(EnumValueToStringMap& map);

    static EnumValue lookupEnumValue(const std::string& name, EnumType type);
    static const std::string& lookupString(EnumValue value, EnumType type);
    static const EnumEntry* lookupEntry(EnumType type, EnumValue value);
    static const EntryVector* lookupEntryVector(EnumType type);
    static bool isValid(EnumValue value, EnumType type) noexcept;
    static EnumValue cardinality(EnumType type) noexcept;
    static std::string all(char separator, EnumType type);

protected:
    EnumValue _value;
    EnumType _type;

private:
    friend struct EnumBaseImpl;

    static EnumType _NextEnumType;        // last type handed out; the first type is 1
    static const std::string* _InvalidStr;  // "*** Invalid ***", created by initialize()
};

} // namespace kre::utility
