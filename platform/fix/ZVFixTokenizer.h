#pragma once
// Field lookup in a FIX text without parsing it.
#include <cstddef>

#include <fix/ZVFixBuffer.h>

class ZVFixTokenizer {
public:
    // Finds the first field of `text` whose tag text is exactly `tagText` and
    // sets `value` to its value (up to the next pair delimiter or the end of
    // the text). False, `value` untouched, when there is no such field or
    // `tagLength` is 0. A field without a tag delimiter is passed over.
    static bool getValue(char tagDelimiter, char pairDelimiter, const char* text, size_t length,
                         const char* tagText, size_t tagLength, ZVFixBuffer& value);
};
