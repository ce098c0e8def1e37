#include "CommonTags.h"

#include <fix/ZVFixNonASCIITag.h>
#include <fix/ZVFixProtocol.h>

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
    return static_cast<uint16_t>(CommonTags::unslottedPlace(tag));
}

}

int& CommonTags::indexInCommonTags()
{
    static int counter = 0;
    return counter;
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
    if (ZVFixNonASCIITag::type(tag) != ZVFixNonASCIITag::Ordinary) lengthOrDataSlotsRef() = true;
    ++indexVersionRef();
    if (slot > MAX_COMMON_TAGS) return;
    // Tags are below TAG_INDEX_SIZE: at most five digits.
    SlotTagText& text = slotTagTextTable()[slot];
    char reversed[8];
    uint8_t n = 0;
    for (int v = tag; v != 0; v /= 10) reversed[n++] = static_cast<char>('0' + v % 10);
    std::memset(text.digits, 0, sizeof text.digits);
    for (uint8_t i = 0; i < n; ++i) text.digits[i] = reversed[n - 1 - i];
    text.digits[n] = ZVFixProtocol::_tagByte;
    text.length = n;
    text.tag = tag;
}

void CommonTags::clearIndex(unsigned char* indices)
{
    indexInCommonTags() = 0;
    std::memset(indices, 0, TAG_INDEX_SIZE);
    lengthOrDataSlotsRef() = false;
    uint16_t* places = textPlaceTable();
    for (int tag = 0; tag < TEXT_PLACE_TAGS; ++tag) places[tag] = textPlace(indices, tag);
    ++indexVersionRef();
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
    return true;
}

bool CommonTags::defInit = CommonTags::registerDefaultCommonTags();

}
