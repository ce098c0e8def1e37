// Copying, renaming and erasing tags between groups. Raw value bytes are
// copied without conversion, in place whenever the destination has room.
#include "TagTransfer.h"

#include <cstring>

namespace kre::fix::bin {

bool TagValueGroup::transferTagHelper(const TagValuePair* src, TagValuePair& destPair, int destTag,
                                      TagValueGroup& dest, bool overwrite)
{
    if (src == nullptr || !src->isLive()) return false;
    if (destPair.isLive() && !overwrite) return false;
    if (src->type() == TagValuePair::String) {
        // Carried over as its text, in the destination's own prefix width.
        TagValueBuffer text{};
        src->value(text);
        return dest.writeText(destPair, destTag, text._start, text._size);
    }
    const size_t n = src->usedSize();
    const char* const bytes = src->_header._valuep;
    if (!destPair.hasValue() || destPair._header._capacity < n) {
        destPair.markErased();
        dest.appendFixed(destTag, src->type(), bytes, n, destPair);
        return true;
    }
    // The source may be this very pair.
    std::memmove(destPair._header._valuep, bytes, n);
    destPair._header._tag = destTag;
    if (destPair.type() != src->type()) destPair.setType(src->type());
    return true;
}

bool TagValueGroup::transferTag(TagValueGroup& dest, int srcTag, int destTag, bool overwrite) const
{
    const TagValuePair* src = getTVPairPointer(srcTag);
    // A missing source leaves no empty entry behind in the destination.
    if (src == nullptr || !src->isLive()) return false;
    return transferTagHelper(src, dest.getTVPairReference(destTag), destTag, dest, overwrite);
}

void TagValueGroup::copyTagsInSet(TagValueGroup& dest, const TagSet& tags, bool overwrite) const
{
    for (const int tag : tags) copyTag(dest, tag, overwrite);
}

void TagValueGroup::copyTagsHelper(TagValueGroup& dest, const TagSet* tags, bool overwrite) const
{
    ensureSlots();
    auto copyOne = [&](const TagValuePair& p) {
        const int tag = p.tag();
        if (tag <= 0 || !p.isLive() || (tags != nullptr && tags->find(tag))) return;
        transferTagHelper(&p, dest.getTVPairReference(tag), tag, dest, overwrite);
    };
    for (unsigned k = 1; k <= _numCommonPairs; ++k) copyOne(_commonPairs[k]);
    if (needsLazyParse()) const_cast<TagValueGroup*>(this)->parseNonCommonTags();
    _pairs.foreach([&](int, const TagValuePair& p) { copyOne(p); });
}

void TagValueGroup::eraseTagsNotInSet(const TagSet& tags)
{
    ensureSlots();
    parseNonCommonTags();
    auto eraseOne = [&](TagValuePair& p) {
        if (p.tag() > 0 && p.isLive() && !tags.find(p.tag())) p.markErased();
    };
    for (unsigned k = 1; k <= _numCommonPairs; ++k) eraseOne(_commonPairs[k]);
    _pairs.foreach([&](int, TagValuePair& p) { eraseOne(p); });
}

void ContentTransfer::eraseTagsInSet(TagValueGroup& group, const TagSet& tags)
{
    for (const int tag : tags) group.eraseTag(tag);
}

}
