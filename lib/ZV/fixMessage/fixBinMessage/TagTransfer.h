#pragma once
// Tag transfer between two groups as free-standing operations, source first.
// Reports are built by copying tags from the request and erasing the tags
// that must not go out.
#include <ZV/fixMessage/fixBinMessage/TagValueGroup.h>

namespace kre::fix::bin {

class ContentTransfer {
public:
    using TagSet = TagValueGroup::TagSet;

    static bool copyTag(const TagValueGroup& src, TagValueGroup& dest, int tag, bool overwrite)
    {
        return src.copyTag(dest, tag, overwrite);
    }
    static bool transferTag(const TagValueGroup& src, TagValueGroup& dest, int srcTag, int destTag, bool overwrite)
    {
        return src.transferTag(dest, srcTag, destTag, overwrite);
    }
    static void copyTags(const TagValueGroup& src, TagValueGroup& dest, bool overwrite)
    {
        src.copyTags(dest, overwrite);
    }
    static void copyTagsInSet(const TagValueGroup& src, TagValueGroup& dest, const TagSet& tags, bool overwrite)
    {
        src.copyTagsInSet(dest, tags, overwrite);
    }
    static void copyTagsNotInSet(const TagValueGroup& src, TagValueGroup& dest, const TagSet& tags, bool overwrite)
    {
        src.copyTagsNotInSet(dest, tags, overwrite);
    }
    // Erases every tag of the set that holds a live value.
    static void eraseTagsInSet(TagValueGroup& group, const TagSet& tags);
    static void eraseTagsNotInSet(TagValueGroup& group, const TagSet& tags) { group.eraseTagsNotInSet(tags); }
};

}
