#include <fix/ZVFixTokenizer.h>

#include <cstring>

bool ZVFixTokenizer::getValue(char tagDelimiter, char pairDelimiter, const char* text, size_t length,
                              const char* tagText, size_t tagLength, ZVFixBuffer& value)
{
    if (text == nullptr || tagText == nullptr || tagLength == 0) return false;
    const char* p = text;
    const char* const end = text + length;
    while (p < end) {
        const char* q = p;
        while (q < end && *q != tagDelimiter && *q != pairDelimiter) ++q;
        if (q == end) return false;
        if (*q == pairDelimiter) {
            p = q + 1;
            continue;
        }
        const char* v = q + 1;
        const char* e = static_cast<const char*>(std::memchr(v, pairDelimiter, static_cast<size_t>(end - v)));
        if (e == nullptr) e = end;
        if (static_cast<size_t>(q - p) == tagLength && std::memcmp(p, tagText, tagLength) == 0) {
            value = ZVFixBuffer(v, static_cast<size_t>(e - v));
            return true;
        }
        if (e == end) break;
        p = e + 1;
    }
    return false;
}
