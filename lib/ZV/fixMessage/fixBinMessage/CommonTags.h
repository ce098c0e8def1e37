#pragma once
// The process-wide registry of common tags: tags whose descriptor every
// group keeps at a fixed slot, reached by one byte load from the index and
// one array index instead of a hash lookup.
//
// Filled by static initialisers before main: the default list of the binary
// FIX model, then (replacing it) an application's own list. Registrations
// take the write lock; lookups read the index without a lock, which holds
// because nothing registers once groups exist and other threads run.
//
// Each piece of state lives in a function-local static so that it is ready
// whichever static initialiser reaches it first.
#include <cstddef>
#include <cstdint>

#include <QVBase/QVLiteRWLock.h>

namespace kre::fix::bin {

class CommonTags {
public:
    // Index entries exist for tags 0..TAG_INDEX_SIZE-1; tag 0 is never common.
    static constexpr int TAG_INDEX_SIZE = 100000;
    // A slot is one byte: at most this many common tags.
    static constexpr int MAX_COMMON_TAGS = 255;

    // Entry t is the slot of tag t, 0 when t is not common. Inline: the slot
    // lookup reads it once per pair. The array is zero-initialised, so it is
    // ready before any dynamic initialiser and needs no guard.
    static unsigned char* commonTagIndices() noexcept
    {
        static unsigned char indices[TAG_INDEX_SIZE] = {};
        return indices;
    }
    // The decimal text of a slot's tag, made when the slot is given, so that
    // a writer copies it instead of converting the number. `digits` is read
    // as one 8-byte block; the FIX tag delimiter follows the `length` digits
    // in it, so that a FIX write takes both in one store.
    struct SlotTagText {
        int32_t tag;
        uint8_t length;
        char digits[8];
    };
    static const SlotTagText* slotTagTexts() noexcept { return slotTagTextTable(); }

    // The last slot given.
    static int& indexInCommonTags();
    // The count groups size their common slots with.
    static unsigned char& numOfCommonTags() noexcept
    {
        static unsigned char count = 0;
        return count;
    }
    // Set by an application's registration.
    static bool& isCommonTagsRegistered();
    static QVLiteRWLock& commonTagsRegisterLock();

    // The next slot for `tag`; no check of any kind: the caller holds the
    // write lock, passes the registry's index and a tag below TAG_INDEX_SIZE,
    // and makes sure the tag has no slot yet when it must not get a second.
    static void makeIndex(unsigned char* indices, int tag);

    // The slot of a tag, 0 when it has none (also for tags outside the index).
    static unsigned slotOf(int tag) noexcept
    {
        return static_cast<unsigned>(tag) < static_cast<unsigned>(TAG_INDEX_SIZE) ? commonTagIndices()[tag] : 0u;
    }

    // Where a group's table of the fields of a parsed text keeps a tag, for
    // tags below TEXT_PLACE_TAGS, so that the parse finds it by one load:
    // the tag's slot, or for a tag without one MAX_COMMON_TAGS + 1 + tag %
    // UNSLOTTED_PLACES; SKIPPED_PLACE for the CheckSum tag, which is never
    // kept; 0 for a tag that the parse takes apart (0, length and data
    // tags). Every registration keeps it beside the index; all 0 (every tag
    // taken apart) until the first.
    static constexpr int TEXT_PLACE_TAGS = 16384;
    static constexpr unsigned UNSLOTTED_PLACES = 32;
    static constexpr uint16_t SKIPPED_PLACE = 0xFFFF;
    static constexpr unsigned unslottedPlace(int tag) noexcept
    {
        return MAX_COMMON_TAGS + 1 + unsigned(tag) % UNSLOTTED_PLACES;
    }
    static const uint16_t* textPlaces() noexcept { return textPlaceTable(); }

    // Changes whenever a slot is given or the index is emptied, so that
    // what is derived from the index can tell that it is out of date.
    static uint64_t indexVersion() noexcept { return indexVersionRef(); }

    // Whether a length or a data tag has a slot. The text writer's runs
    // write slots as plain fields; such a slot must go out beside its
    // partner, length first, which only the pair-by-pair writing does.
    static bool lengthOrDataSlots() noexcept { return lengthOrDataSlotsRef(); }

    // Registers the default list unless an application registered its own;
    // true when it registered.
    static bool registerDefaultCommonTags();

    // An application's registration: unless one already ran, replaces
    // whatever is registered by `tags` (distinct, in slot order from 1)
    // followed by the header tags 8, 9, 35, 52, 34 that the list lacks, and
    // sets the registered mark. False when a registration already ran, or
    // when the list cannot be registered (a tag outside 1..99999, or more
    // than 255 slots in all); the table is then left as it was.
    static bool registerApplicationCommonTags(const int* tags, size_t count);

    // Adds one tag to an application's list; false before an application
    // registration and for a tag that cannot be common (outside 1..99999, or
    // no slot left). True, changing nothing, for a tag that is common already.
    static bool addCommonTag(int tag);

    // The result of the default registration at load time.
    static bool defInit;

private:
    static SlotTagText* slotTagTextTable() noexcept
    {
        static SlotTagText texts[MAX_COMMON_TAGS + 1] = {};
        return texts;
    }
    static uint16_t* textPlaceTable() noexcept
    {
        static uint16_t places[TEXT_PLACE_TAGS] = {};
        return places;
    }
    static uint64_t& indexVersionRef() noexcept
    {
        static uint64_t version = 0;
        return version;
    }
    static bool& lengthOrDataSlotsRef() noexcept
    {
        static bool any = false;
        return any;
    }
    // Empties the index and sets every place to that of a tag without a
    // slot; the lock is held.
    static void clearIndex(unsigned char* indices);
    // Gives the header tags without a slot theirs; the lock is held.
    static void addHeaderTags(unsigned char* indices);
};

}
