// The debug dump of a group: its buffers pair by pair as they lie in
// memory, erased pairs and unused room included.
#include "TagValueGroup.h"

#include "TextEscape.h"

#include <cstring>

namespace kre::fix::bin {

namespace {

uint32_t load32(const char* p) noexcept
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

}

std::string TagValueGroup::asDebugBuffer() const
{
    ensureSlots();
    std::string s;
    s.reserve(64 + 24 * size_t(tagsBuffLen() / 8));
    const uint32_t version = load32(_buffer + 4);
    s += "{Version: ";
    s += std::to_string(version >> 16);
    s += '.';
    s += std::to_string(version & 0xFFFF);
    s += "; Lengths of internal buffers: ";
    s += std::to_string(_buffSize);
    for (const ExtraBuffer& e : _extraBuffers) {
        s += ", ";
        s += std::to_string(e.second);
    }
    s += ".}";

    // A lazily read group has not bound its other tags yet: show those
    // pairs as they stand rather than parse them for a dump.
    const bool asStored = needsLazyParse();
    auto dump = [&](char* p, char* end) {
        while (p < end) {
            TagValuePair stored;
            const int tag = stored.setBuffOffset(p, 0);
            p += stored.totalSize();
            if (stored.type() == TagValuePair::Invalid) {
                s += "[tag";
                s += std::to_string(tag);
                s += ',';
                s += std::to_string(stored.totalSize());
                s += "];";
                continue;
            }
            // The tag's current value; the pair itself when the tag has none
            // (an earlier occurrence of a tag whose latest one was erased).
            const TagValuePair* d = asStored ? nullptr : findPairNoParse(tag);
            if (d == nullptr || !d->isLive()) d = &stored;
            std::string text;
            d->value(text);
            s += std::to_string(tag);
            s += "=<";
            s += TagValuePair::getValueTypeString(stored.type());
            s += '>';
            // Every pair ends with ';': one inside a value is shown escaped.
            appendEscaped(s, text.data(), text.size(), ';');
            const size_t used = d->usedSize();
            if (used < stored._header._capacity) {
                s += '[';
                s += std::to_string(stored._header._capacity - used);
                s += ']';
            }
            s += ';';
        }
    };
    dump(_buffer + MAGIC_NUM_AND_VERSION_SIZE, _buffer + _buffSize);
    for (const ExtraBuffer& e : _extraBuffers) dump(e.first, e.first + e.second);
    return s;
}

}
