#pragma once
// The engine's own FIX fields by name; their dictionary entries are found
// with ZVFixTagBase::lookupUserEntry.
#include <string_view>

#include <fix/ZVFixTagTable.h>

class ZVFixUserTag {
public:
    enum Enum : int {
        Invalid = 0,
#define ZV_FIX_TAG(name, tag) name = tag,
#define ZV_FIX_TAG_ALIAS(name, tag) name = tag,
#include <fix/ZVFixUserTagNames.h>
#undef ZV_FIX_TAG
#undef ZV_FIX_TAG_ALIAS
    };

    ZVFixUserTag() noexcept : _enum(Invalid) {}
    ZVFixUserTag(int tag) noexcept : _enum(tag) {}
    // A user field name or a decimal number text; Invalid for anything else.
    explicit ZVFixUserTag(std::string_view text) : _enum(ZVFixTagBase::lookupUserByName(text)) {}

    int value() const noexcept { return _enum; }

    int _enum;
};
