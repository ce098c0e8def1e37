#pragma once
// Inside of the enumeration registry: one record per enumeration type.
#include <string>
#include <vector>

#include <QVBase/QVHash.h>
#include <QVBase/QVHashMap.h>
#include <ZV/utility/core/EnumBase.h>

namespace kre::utility {

struct EnumBaseImpl {
    using EnumEntry = EnumBase::EnumEntry;
    using EntryVector = EnumBase::EntryVector;

    // Hash of the name lower-cased under the default locale, so that names
    // equal under CICompare hash alike.
    struct CIHash {
        unsigned long operator()(const std::string& name) const;
    };
    // Equality without regard to case under the default locale.
    struct CICompare {
        bool operator()(const std::string& a, const std::string& b) const;
    };

    struct EnumInfo {
        bool _caseInsensitive = false;
        EnumValue _largestValue = 0;
        EntryVector _entries;  // indexed by value; null where a value has no name
        QVHashMap<std::string, EnumValue, QVHash<std::string>> _map;
        QVHashMap<std::string, EnumValue, CIHash, CICompare> _ciMap;

        // False for a negative value. An entry already in the slot is
        // replaced but kept alive: references to its name may be held.
        bool addEntry(EnumEntry* entry);
        EnumValue lookupValue(const std::string& name) const;
    };

    // Records are held by pointer so that growing the table leaves them, and
    // the entry vectors handed out by lookupEntryVector, where they are.
    using InfoVector = std::vector<EnumInfo*>;

    static constexpr size_t RecordIncrement = 100;

    // The 7-byte text (bytes 1 to 7) stored under the case-insensitivity key.
    static const std::string& ignoreCase();

    // The record of a known type, null for an unknown one (or no table yet).
    static EnumInfo* info(EnumType type) noexcept;
    static size_t recordCount() noexcept;

    static EntryVector* _InvalidVector;
    static EnumEntry* _InvalidEntry;
    static bool initialized;
};

using InfoVector = EnumBaseImpl::InfoVector;
extern InfoVector* _pInfoVector;

} // namespace kre::utility
