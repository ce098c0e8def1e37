#include <fix/ZVFixTagTable.h>

#include <algorithm>
#include <climits>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <fix/ZVFixNonASCIITag.h>

namespace {

struct NamedTag {
    const char* _name;
    int _tag;
    bool _alias;
};

constexpr NamedTag StandardTags[] = {
#define ZV_FIX_TAG(name, tag) {#name, tag, false},
#define ZV_FIX_TAG_ALIAS(name, tag) {#name, tag, true},
#include <fix/ZVFixTagNames.h>
#undef ZV_FIX_TAG
#undef ZV_FIX_TAG_ALIAS
};

constexpr NamedTag UserTags[] = {
#define ZV_FIX_TAG(name, tag) {#name, tag, false},
#define ZV_FIX_TAG_ALIAS(name, tag) {#name, tag, true},
#include <fix/ZVFixUserTagNames.h>
#undef ZV_FIX_TAG
#undef ZV_FIX_TAG_ALIAS
};

// Tag numbers as decimal texts, generated alongside the names.
#define ZV_FIX_TAG(name, tag) #tag,
#define ZV_FIX_TAG_ALIAS(name, tag) #tag,
constexpr const char* StandardTexts[] = {
#include <fix/ZVFixTagNames.h>
};
constexpr const char* UserTexts[] = {
#include <fix/ZVFixUserTagNames.h>
};
#undef ZV_FIX_TAG
#undef ZV_FIX_TAG_ALIAS

constexpr FixTagEntry Undefined = {0, "", "", 0};

struct Tables {
    std::vector<FixTagEntry> _standard;
    std::vector<FixTagEntry> _user; // sorted by tag
    std::unordered_map<std::string_view, int> _standardByName;
    std::unordered_map<std::string_view, int> _userByName;
};

Tables* tables = nullptr;
std::once_flag tablesBuilt;

void build()
{
    auto* t = new Tables; // lives for the process
    int highest = 0;
    for (const auto& n : StandardTags) highest = std::max(highest, n._tag);
    t->_standard.assign(static_cast<size_t>(highest) + 1, Undefined);
    for (size_t i = 0; i < std::size(StandardTags); ++i) {
        const NamedTag& n = StandardTags[i];
        t->_standardByName.emplace(n._name, n._tag);
        if (n._alias) continue;
        const ZVFixNonASCIITagInfo* info = ZVFixNonASCIITag::getTagInfo(n._tag);
        const int lengthTag = info != nullptr && info->_dataTag == n._tag ? info->_lengthTag : 0;
        t->_standard[static_cast<size_t>(n._tag)] = FixTagEntry{n._tag, StandardTexts[i], n._name, lengthTag};
    }
    for (size_t i = 0; i < std::size(UserTags); ++i) {
        const NamedTag& n = UserTags[i];
        t->_userByName.emplace(n._name, n._tag);
        if (!n._alias) t->_user.push_back(FixTagEntry{n._tag, UserTexts[i], n._name, 0});
    }
    std::sort(t->_user.begin(), t->_user.end(),
              [](const FixTagEntry& a, const FixTagEntry& b) { return a._enum < b._enum; });
    tables = t;
    ZVFixTagBase::_cardinality = static_cast<int>(t->_standard.size());
    ZVFixTagBase::_pEntries = t->_standard.data();
}

// A non-empty text of decimal digits up to INT_MAX; else Invalid (0).
int numberText(std::string_view text)
{
    if (text.empty()) return ZVFixTagBase::Invalid;
    long long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return ZVFixTagBase::Invalid;
        v = v * 10 + (c - '0');
        if (v > INT_MAX) return ZVFixTagBase::Invalid;
    }
    return static_cast<int>(v);
}

int byName(const std::unordered_map<std::string_view, int>& names, std::string_view text)
{
    if (!text.empty() && text[0] >= '0' && text[0] <= '9') return numberText(text);
    auto it = names.find(text);
    return it == names.end() ? ZVFixTagBase::Invalid : it->second;
}

}

void ZVFixTagBase::doInitialize()
{
    std::call_once(tablesBuilt, build);
}

const FixTagEntry& ZVFixTagBase::lookupEntry(int tag)
{
    doInitialize();
    if (tag >= 1 && tag < _cardinality) return _pEntries[tag];
    return lookupUserEntry(tag);
}

const FixTagEntry& ZVFixTagBase::lookupUserEntry(int tag)
{
    doInitialize();
    const auto& user = tables->_user;
    auto it = std::lower_bound(user.begin(), user.end(), tag,
                               [](const FixTagEntry& e, int t) { return e._enum < t; });
    return it != user.end() && it->_enum == tag ? *it : Undefined;
}

int ZVFixTagBase::lookupByName(std::string_view text)
{
    doInitialize();
    return byName(tables->_standardByName, text);
}

int ZVFixTagBase::lookupUserByName(std::string_view text)
{
    doInitialize();
    return byName(tables->_userByName, text);
}
