#include <fix/ZVFixMessageFactory.h>

#include <string>

namespace {

constexpr char SOH = '\x01';

}

ZVFixMessagePtr ZVFixMessageFactory::allocate(const char* text, size_t length)
{
    if (text == nullptr || length == 0) return ZVFixMessagePtr();
    auto* m = new ZVFixMessage();
    ZVFixMessagePtr out(m, QVExplicitInit());
    const char* p = text;
    const char* const end = text + length;
    while (p < end) {
        int tag = 0;
        const char* digits = p;
        while (p < end && *p >= '0' && *p <= '9') {
            tag = tag * 10 + (*p - '0');
            if (tag > 16777215) return ZVFixMessagePtr();
            ++p;
        }
        if (p == digits || tag == 0 || p == end || *p != '=') return ZVFixMessagePtr();
        const char* value = ++p;
        while (p < end && *p != SOH) ++p;
        m->putField(tag, std::string(value, p));
        if (p < end) ++p;
    }
    return out;
}
