#pragma once
// Stand-in for the class library's tokenizer: each call yields the next token
// of the text, delimited by any of the given characters. Delimiters in a row
// count as one; once the text is used up every call yields an empty token.
#include <cstring>
#include <string>

#include "RWCString.h"

class RWCTokenizer {
public:
    explicit RWCTokenizer(const RWCString& text) : _text(text.data(), text.length()) {}

    RWCString operator()(const char* delims = " \t\n")
    {
        const std::string d = delims ? delims : "";
        size_t start = _text.find_first_not_of(d, _pos);
        if (start == std::string::npos) {
            _pos = _text.size();
            return RWCString();
        }
        size_t end = _text.find_first_of(d, start);
        if (end == std::string::npos)
            end = _text.size();
        _pos = end;
        return RWCString(_text.data() + start, end - start);
    }

private:
    std::string _text;  // own copy: the tokenizer may outlive its argument
    size_t _pos = 0;
};
