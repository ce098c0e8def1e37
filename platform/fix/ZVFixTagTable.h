#pragma once
// The FIX library's field dictionary: the number, decimal text and name of
// every standard FIX field (ZVFixTagBase, under ZVFixTag) and of the engine's
// own fields (ZVFixUserTag). The tables are built on first use
// (doInitialize, thread-safe) and never change afterwards.
#include <cstddef>
#include <string_view>

// One field of the dictionary. `_enum` is the tag number, 0 for a number
// without a field; `_dataLenTag` is the length field of a data field, else 0.
struct FixTagEntry {
    int _enum;
    const char* _fixValue;    // the tag number in decimal, "" when undefined
    const char* _stringValue; // the field name, "" when undefined
    int _dataLenTag;
};

class ZVFixTagBase {
public:
    enum Enum : int {
        Invalid = 0,
#define ZV_FIX_TAG(name, tag) name = tag,
#define ZV_FIX_TAG_ALIAS(name, tag) name = tag,
#include <fix/ZVFixTagNames.h>
#undef ZV_FIX_TAG
#undef ZV_FIX_TAG_ALIAS
    };

    ZVFixTagBase() noexcept : _enum(Invalid) {}
    ZVFixTagBase(int tag) noexcept : _enum(tag) {}
    // A standard field name or a decimal number text (at most 2147483647);
    // Invalid for anything else.
    explicit ZVFixTagBase(std::string_view text) : _enum(lookupByName(text)) {}

    int value() const noexcept { return _enum; }
    bool operator==(const ZVFixTagBase& o) const noexcept { return _enum == o._enum; }

    // Builds the tables once; every lookup below calls it.
    static void doInitialize();

    // The entry of a standard tag when 1 <= tag < _cardinality, else the
    // user entry; an undefined entry (_enum 0, empty texts) when unknown.
    static const FixTagEntry& lookupEntry(int tag);
    // The entry of a user-defined tag; an undefined entry when unknown.
    static const FixTagEntry& lookupUserEntry(int tag);
    // The name of lookupEntry(tag); "" when unknown.
    static const char* tagName(int tag) { return lookupEntry(tag)._stringValue; }

    // A standard field name, or a number text; Invalid when neither.
    static int lookupByName(std::string_view text);
    // A user field name, or a number text; Invalid when neither.
    static int lookupUserByName(std::string_view text);

    // Size of the standard table (highest standard tag + 1) and the table
    // itself, one entry per tag number; set by doInitialize.
    static inline int _cardinality = 0;
    static inline const FixTagEntry* _pEntries = nullptr;

    int _enum;
};
