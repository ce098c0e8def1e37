#include <ZV/utility/core/EnumBaseImpl.h>

#include <climits>
#include <cstring>
#include <locale>

#include <QVBase/QVHashFunction.h>

namespace kre::utility {

constinit EnumType EnumBase::_NextEnumType = 0;
constinit const std::string* EnumBase::_InvalidStr = nullptr;

constinit InfoVector* _pInfoVector = nullptr;
constinit EnumBaseImpl::EntryVector* EnumBaseImpl::_InvalidVector = nullptr;
constinit EnumBaseImpl::EnumEntry* EnumBaseImpl::_InvalidEntry = nullptr;
constinit bool EnumBaseImpl::initialized = false;

namespace {

// Entries pushed out of their slot by a later entry of the same value; kept
// reachable because names handed out earlier may still be referenced.
constinit EnumBaseImpl::EntryVector* _pReplacedEntries = nullptr;

const std::ctype<char>& defaultCType()
{
    return std::use_facet<std::ctype<char>>(std::locale());
}

void ensureInitialized()
{
    if (!EnumBaseImpl::initialized) EnumBase::initialize();
}

} // namespace

// ---- EnumBaseImpl -------------------------------------------------------

unsigned long EnumBaseImpl::CIHash::operator()(const std::string& name) const
{
    const std::ctype<char>& ct = defaultCType();
    // Names are short: fold on the stack and keep lookups free of allocation.
    char local[128];
    if (name.size() <= sizeof(local)) {
        std::memcpy(local, name.data(), name.size());
        ct.tolower(local, local + name.size());
        return qvHashFunction(local, name.size());
    }
    std::string lower(name);
    ct.tolower(lower.data(), lower.data() + lower.size());
    return qvHashFunction(lower.data(), lower.size());
}

bool EnumBaseImpl::CICompare::operator()(const std::string& a, const std::string& b) const
{
    if (a.size() != b.size()) return false;
    const std::ctype<char>& ct = defaultCType();
    for (size_t i = 0; i < a.size(); ++i) {
        if (ct.tolower(a[i]) != ct.tolower(b[i])) return false;
    }
    return true;
}

bool EnumBaseImpl::EnumInfo::addEntry(EnumEntry* entry)
{
    const EnumValue value = entry->_enum;
    if (value < 0) return false;
    const size_t slot = static_cast<size_t>(value);
    if (slot >= _entries.size()) _entries.resize(slot + 1, nullptr);
    if (EnumEntry* old = _entries[slot]) {
        if (!_pReplacedEntries) _pReplacedEntries = new EntryVector;
        _pReplacedEntries->push_back(old);
    }
    _entries[slot] = entry;
    if (_caseInsensitive)
        _ciMap[entry->_string] = value;
    else
        _map[entry->_string] = value;
    if (value > _largestValue) _largestValue = value;
    return true;
}

EnumValue EnumBaseImpl::EnumInfo::lookupValue(const std::string& name) const
{
    if (_caseInsensitive) {
        auto it = _ciMap.find(name);
        return it == _ciMap.end() ? EnumBase::InvalidValue : it->second;
    }
    auto it = _map.find(name);
    return it == _map.end() ? EnumBase::InvalidValue : it->second;
}

const std::string& EnumBaseImpl::ignoreCase()
{
    static const std::string text("\x01\x02\x03\x04\x05\x06\x07", 7);
    return text;
}

EnumBaseImpl::EnumInfo* EnumBaseImpl::info(EnumType type) noexcept
{
    if (!_pInfoVector || type < 0 || static_cast<size_t>(type) >= _pInfoVector->size()) return nullptr;
    return (*_pInfoVector)[static_cast<size_t>(type)];
}

size_t EnumBaseImpl::recordCount() noexcept
{
    return _pInfoVector ? _pInfoVector->size() : 0;
}

// ---- EnumBase -----------------------------------------------------------

void EnumBase::initialize()
{
    if (!_pInfoVector) {
        auto* table = new InfoVector;
        table->reserve(EnumBaseImpl::RecordIncrement);
        for (size_t i = 0; i < EnumBaseImpl::RecordIncrement; ++i) table->push_back(new EnumBaseImpl::EnumInfo);
        _InvalidStr = new std::string("*** Invalid ***");
        EnumBaseImpl::_InvalidVector = new EntryVector;
        EnumBaseImpl::_InvalidEntry = new EnumEntry(InvalidValue, std::string());
        _pInfoVector = table;
    }
    EnumBaseImpl::initialized = true;
}

EnumType EnumBase::addEnumType()
{
    ensureInitialized();
    const EnumType type = ++_NextEnumType;
    const size_t wanted = static_cast<size_t>(type) + EnumBaseImpl::RecordIncrement;
    if (static_cast<size_t>(type) >= _pInfoVector->size()) {
        _pInfoVector->reserve(wanted);
        while (_pInfoVector->size() < wanted) _pInfoVector->push_back(new EnumBaseImpl::EnumInfo);
    }
    return type;
}

EnumType EnumBase::registerNewEnumType(const EnumValueToStringMap& map)
{
    const EnumType type = addEnumType();
    if (map.count(CaseInsensitiveKey)) EnumBaseImpl::info(type)->_caseInsensitive = true;
    for (const auto& [value, name] : map) {
        if (value == CaseInsensitiveKey) continue;
        auto* entry = new EnumEntry(value, name);
        // A refused pair (negative value) is nobody's: free it here.
        if (registerNewEnumEntry(entry, type) == InvalidType) delete entry;
    }
    return type;
}

EnumType EnumBase::registerNewEnumEntry(EnumEntry* entry, EnumType type)
{
    ensureInitialized();
    if (!entry || entry->_enum < 0) return InvalidType;
    EnumBaseImpl::EnumInfo* info = EnumBaseImpl::info(type);
    if (!info) return InvalidType;
    return info->addEntry(entry) ? type : InvalidType;
}

EnumValue EnumBase::extendEnumType(EnumType type, const std::string& name)
{
    EnumBaseImpl::EnumInfo* info = EnumBaseImpl::info(type);
    if (!info) return InvalidValue;
    if (!info->_entries.empty() && info->_largestValue == INT_MAX) return InvalidValue;
    const EnumValue value = info->_entries.empty() ? 0 : info->_largestValue + 1;
    auto* entry = new EnumEntry(value, name);
    if (!info->addEntry(entry)) {
        delete entry;
        return InvalidValue;
    }
    return value;
}

void EnumBase::ignoreCase(EnumValueToStringMap& map)
{
    map[CaseInsensitiveKey] = EnumBaseImpl::ignoreCase();
}

EnumValue EnumBase::lookupEnumValue(const std::string& name, EnumType type)
{
    const EnumBaseImpl::EnumInfo* info = EnumBaseImpl::info(type);
    return info ? info->lookupValue(name) : InvalidValue;
}

namespace {

const EnumBase::EnumEntry* findEntry(EnumType type, EnumValue value) noexcept
{
    const EnumBaseImpl::EnumInfo* info = EnumBaseImpl::info(type);
    if (!info || value < 0 || static_cast<size_t>(value) >= info->_entries.size()) return nullptr;
    return info->_entries[static_cast<size_t>(value)];
}

} // namespace

const std::string& EnumBase::lookupString(EnumValue value, EnumType type)
{
    if (const EnumEntry* entry = findEntry(type, value)) return entry->_string;
    ensureInitialized();
    return *_InvalidStr;
}

const EnumBase::EnumEntry* EnumBase::lookupEntry(EnumType type, EnumValue value)
{
    if (const EnumEntry* entry = findEntry(type, value)) return entry;
    ensureInitialized();
    return EnumBaseImpl::_InvalidEntry;
}

const EnumBase::EntryVector* EnumBase::lookupEntryVector(EnumType type)
{
    if (const EnumBaseImpl::EnumInfo* info = EnumBaseImpl::info(type)) return &info->_entries;
    ensureInitialized();
    return EnumBaseImpl::_InvalidVector;
}

bool EnumBase::isValid(EnumValue value, EnumType type) noexcept
{
    return findEntry(type, value) != nullptr;
}

EnumValue EnumBase::cardinality(EnumType type) noexcept
{
    const EnumBaseImpl::EnumInfo* info = EnumBaseImpl::info(type);
    return info ? info->_largestValue + 1 : 1;
}

std::string EnumBase::all(char separator, EnumType type)
{
    std::string out;
    const EnumBaseImpl::EnumInfo* info = EnumBaseImpl::info(type);
    if (!info) return out;
    for (const EnumEntry* entry : info->_entries) {
        if (!entry) continue;
        out += entry->_string;
        out += separator;
    }
    return out;
}

} // namespace kre::utility
