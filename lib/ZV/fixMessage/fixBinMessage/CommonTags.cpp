#include "CommonTags.h"

#include <fix/ZVFixNonASCIITag.h>

#include <algorithm>
#include <cstring>

namespace kre::fix::bin {

namespace {

constexpr int DEFAULT_TAGS[] = {8,  9,  35, 52, 37,  38, 39, 40, 44,   47,   54,    59,
                                11, 150, 20, 17, 32, 31, 22, 48, 7202, 7319, 10914, 10916};

// Every registration ends with the standard header fields, so that a
// message's header is always reached by slot.
constexpr int HEADER_TAGS[] = {8, 9, 35, 52, 34};

constexpr int CHECKSUM_TAG = 10;

// The place of a tag below TEXT_PLACE_TAGS whose slot the index holds.
uint16_t textPlace(const unsigned char* indices, int tag)
{
    if (tag == 0 || ZVFixNonASCIITag::type(tag) != ZVFixNonASCIITag::Ordinary) return 0;
    if (tag == CHECKSUM_TAG) return CommonTags::SKIPPED_PLACE;
    if (indices[tag] != 0) return indices[tag];
    return static_cast<uint16_t>(CommonTags::MAX_COMMON_TAGS + 1 + unsigned(tag) % CommonTags::UNSLOTTED_PLACES);
}

}

int& CommonTags::indexInCommonTags()
{
    static int counter = 0;
    return counter;
}

unsigned char& CommonTags::numOfCommonTags()
{
    static unsigned char count = 0;
    return count;
}

bool& CommonTags::isCommonTagsRegistered()
{
    static bool registered = false;
    return registered;
}

QVLiteRWLock& CommonTags::commonTagsRegisterLock()
{
    static QVLiteRWLock lock;
    return lock;
}

void CommonTags::makeIndex(unsigned char* indices, int tag)
{
    const int slot = ++indexInCommonTags();
    indices[tag] = static_cast<unsigned char>(slot);
    if (tag < TEXT_PLACE_TAGS) textPlaceTable()[tag] = textPlace(indices, tag);
    if (slot > MAX_COMMON_TAGS) return;
    // Tags are below TAG_INDEX_SIZE: at most five digits.
    SlotTagText& text = slotTagTextTable()[slot];
    char reversed[8];
    uint8_t n = 0;
    for (int v = tag; v != 0; v /= 10) reversed[n++] = static_cast<char>('0' + v % 10);
    std::memset(text.digits, 0, sizeof text.digits);
    for (uint8_t i = 0; i < n; ++i) text.digits[i] = reversed[n - 1 - i];
    text.length = n;
    text.tag = tag;
}

void CommonTags::makeTextTags(const unsigned char* indices)
{
    // The tags in the index with their place, and the CheckSum tag.
    struct Tag {
        uint64_t key;
        int tag;
        uint16_t place;
    };
    Tag tags[MAX_COMMON_TAGS + 1];
    size_t count = 0;
    const SlotTagText* texts = slotTagTextTable();
    const int last = std::min(indexInCommonTags(), MAX_COMMON_TAGS);
    auto add = [&](int tag, uint16_t place) {
        char digits[8] = {};
        size_t n = 0;
        for (int v = tag; v != 0; v /= 10) ++n;
        for (int v = tag, i = int(n) - 1; i >= 0; v /= 10, --i) digits[i] = static_cast<char>('0' + v % 10);
        uint64_t word;
        std::memcpy(&word, digits, 8);
        tags[count++] = Tag{textTagKey(word, n), tag, place};
    };
    for (int slot = 1; slot <= last; ++slot) {
        const int tag = texts[slot].tag;
        // Tags past the places are all plain.
        const unsigned place = tag < TEXT_PLACE_TAGS ? textPlaceTable()[tag] : unsigned(slot);
        if (indices[tag] == slot && place == unsigned(slot)) add(tag, uint16_t(place));
    }
    add(CHECKSUM_TAG, SKIPPED_PLACE);
    // The first of a few multipliers that gives every tag an entry of its
    // own; with none, the one that leaves out fewest (those are converted).
    static constexpr uint64_t Multipliers[] = {0x9E3779B97F4A7C15, 0xC2B2AE3D27D4EB4F, 0x165667B19E3779F9,
                                               0xD6E8FEB86659FD93, 0xFF51AFD7ED558CCD, 0xC4CEB9FE1A85EC53,
                                               0x94D049BB133111EB, 0xBF58476D1CE4E5B9};
    constexpr size_t Entries = size_t(1) << TEXT_TAG_BITS;
    uint64_t best = Multipliers[0];
    size_t fewest = count + 1;
    for (uint64_t m : Multipliers) {
        bool taken[Entries] = {};
        size_t meets = 0;
        for (size_t i = 0; i < count; ++i) {
            bool& t = taken[textTagEntry(tags[i].key, m)];
            meets += t;
            t = true;
        }
        if (meets < fewest) {
            fewest = meets;
            best = m;
        }
        if (meets == 0) break;
    }
    TextTag* table = textTagTable();
    std::memset(table, 0, sizeof(TextTag) * Entries);
    for (size_t i = 0; i < count; ++i) {
        TextTag& e = table[textTagEntry(tags[i].key, best)];
        if (e.key == 0) e = TextTag{tags[i].key, uint32_t(tags[i].tag), tags[i].place};
    }
    textTagMultiplierRef() = best;
}

void CommonTags::clearIndex(unsigned char* indices)
{
    indexInCommonTags() = 0;
    std::memset(indices, 0, TAG_INDEX_SIZE);
    uint16_t* places = textPlaceTable();
    for (int tag = 0; tag < TEXT_PLACE_TAGS; ++tag) places[tag] = textPlace(indices, tag);
}

void CommonTags::addHeaderTags(unsigned char* indices)
{
    for (int tag : HEADER_TAGS)
        if (indices[tag] == 0) makeIndex(indices, tag);
}

bool CommonTags::registerDefaultCommonTags()
{
    if (isCommonTagsRegistered()) return false;
    QVLiteRWLock::WriteLockGuard guard(commonTagsRegisterLock());
    if (isCommonTagsRegistered()) return false;
    unsigned char* indices = commonTagIndices();
    clearIndex(indices);
    for (int tag : DEFAULT_TAGS) makeIndex(indices, tag);
    addHeaderTags(indices);
    numOfCommonTags() = static_cast<unsigned char>(indexInCommonTags());
    makeTextTags(indices);
    return true;
}

bool CommonTags::registerApplicationCommonTags(const int* tags, size_t count)
{
    if (isCommonTagsRegistered()) return false;
    // A list that does not fit the one-byte slots or the index would give
    // two tags one slot or write outside the index.
    size_t headerExtra = 0;
    for (int h : HEADER_TAGS) {
        bool listed = false;
        for (size_t i = 0; i < count && !listed; ++i) listed = tags[i] == h;
        headerExtra += listed ? 0 : 1;
    }
    if (count + headerExtra > size_t(MAX_COMMON_TAGS)) return false;
    for (size_t i = 0; i < count; ++i)
        if (tags[i] <= 0 || tags[i] >= TAG_INDEX_SIZE) return false;

    QVLiteRWLock::WriteLockGuard guard(commonTagsRegisterLock());
    if (isCommonTagsRegistered()) return false;
    unsigned char* indices = commonTagIndices();
    clearIndex(indices);
    for (size_t i = 0; i < count; ++i) makeIndex(indices, tags[i]);
    addHeaderTags(indices);
    numOfCommonTags() = static_cast<unsigned char>(indexInCommonTags());
    makeTextTags(indices);
    isCommonTagsRegistered() = true;
    return true;
}

bool CommonTags::addCommonTag(int tag)
{
    if (!isCommonTagsRegistered()) return false;
    if (tag <= 0 || tag >= TAG_INDEX_SIZE) return false;
    QVLiteRWLock::WriteLockGuard guard(commonTagsRegisterLock());
    unsigned char* indices = commonTagIndices();
    if (indices[tag] != 0) return true;
    if (indexInCommonTags() >= MAX_COMMON_TAGS) return false;
    makeIndex(indices, tag);
    ++numOfCommonTags();
    makeTextTags(indices);
    return true;
}

bool CommonTags::defInit = CommonTags::registerDefaultCommonTags();

}
