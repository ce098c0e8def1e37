#include "TagValueGroup.h"

#include "ByteScan.h"
#include "RecycledMemory.h"
#include "RepeatingGroup.h"
#include "TextWriteCode.h"

#include <toolkit/QVLog.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace kre::fix::bin {

const DecimalWordConstants decimalWordConstants = {
    0x3030303030303030, 2561, 0x7676767676767676, 0x8080808080808080, 0x00FF00FF00FF00FF, 0x0000FFFF0000FFFF, 42949672960001,
    0x00004080C1014181,
    {2561, 2561, 2561, 2561, 2561, 2561, 2561, 2561},
};

namespace {

uint32_t load32(const char* p) noexcept
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Out of line: a clear seldom has repeating groups to drop.
[[gnu::noinline]] void clearGroups(TagValueGroup::RepeatingGroupMap& groups) { groups.clear(); }

void logTextTooLong(int tag, size_t length)
{
    QV_LOG(QVLog::Error) << "Cannot store a text of " << length << " bytes for tag " << tag
                         << ": a binary fix pair holds at most " << TagValuePair::MAX_STRING_LENGTH
                         << " bytes. The value is not written." << QVLog::send;
}

}

// ---------------------------------------------------------------- life

void TagValueGroup::allocateBlock(size_t capacity)
{
    const size_t slots = size_t(_numCommonPairs) + 1;
    _blockBytes = slots * sizeof(TagValuePair) + capacity + SPARE_BYTES;
    _recycledBlock = capacity == DEFAULT_RESERVED_BUFF_LEN;
    char* block = static_cast<char*>(_recycledBlock ? RecycledMemory<TagValueGroup>::allocate(_blockBytes)
                                                    : ::operator new(_blockBytes));
    _commonPairs = reinterpret_cast<TagValuePair*>(block);
    for (size_t i = 0; i < slots; ++i) new (&_commonPairs[i]) TagValuePair();
    _buffer = block + slots * sizeof(TagValuePair);
    _sharedBuffer = true;
    _buffCapacity = capacity;
    syncAppendLimit();
}

TagValueGroup::TagValueGroup() : TagValueGroup(false, DEFAULT_RESERVED_BUFF_LEN, DEFAULT_NON_COMMON_TAGS_NUM) {}

TagValueGroup::TagValueGroup(bool commonTagsOnly, size_t reserveBufferSize, unsigned short nonCommonTagsNum)
    : _buffer(nullptr), _buffSize(MAGIC_NUM_AND_VERSION_SIZE), _buffCapacity(0),
      _extraLen(0), _commonPairs(nullptr), _commonTagsOnly(commonTagsOnly),
      _parsedNonCommonTags(false), _sharedBuffer(false), _tvpairOffset(MAGIC_NUM_AND_VERSION_SIZE),
      _pairs(nonCommonTagsNum), _freeSpaceLen(0), _serializableTags(nullptr), _allowAllStdTags(true),
      _numCommonPairs(numOfCommonTags()), _firstWordSlots(std::min(_numCommonPairs, 63u))
{
    // The prefix always fits, whatever the reserve.
    allocateBlock(std::max(reserveBufferSize, MAGIC_NUM_AND_VERSION_SIZE));
    writeMagicAndVersion(_buffer);
}

TagValueGroup::TagValueGroup(const TagValueGroup& g)
    // g's pairs are built before any of its members is read.
    : QVBodyBase(), CommonTags(), _buffer((g.ensureSlots(), nullptr)), _buffSize(g.tagsBuffLen()), _buffCapacity(0),
      _extraLen(0), _commonPairs(nullptr), _commonTagsOnly(g._commonTagsOnly),
      _parsedNonCommonTags(g._parsedNonCommonTags), _sharedBuffer(false), _tvpairOffset(g._tvpairOffset),
      _pairs(g._pairs), _freeSpaceLen(0), _serializableTags(g._serializableTags),
      _allowAllStdTags(g._allowAllStdTags), _numCommonPairs(g._numCommonPairs),
      _firstWordSlots(g._firstWordSlots)
{
    // Every slot is copied below: what g may have bound, this copy may have.
    std::memcpy(_boundSlots, g._boundSlots, sizeof _boundSlots);
    allocateBlock(std::max(g._buffCapacity, g.tagsBuffLen()));
    std::memcpy(_buffer, g._buffer, g._buffSize);
    size_t at = g._buffSize;
    for (const ExtraBuffer& e : g._extraBuffers) {
        std::memcpy(_buffer + at, e.first, e.second);
        at += e.second;
    }
    char* const base = _buffer;
    auto repoint = [base](TagValuePair& p) {
        if (p.hasValue()) p._header._valuep = base + p._offsetInMsgBuff + p._header._size;
    };
    for (unsigned k = 1; k <= _numCommonPairs; ++k) {
        _commonPairs[k] = g._commonPairs[k];
        repoint(_commonPairs[k]);
    }
    // Every bound entry points into g's message, whatever the lazy state.
    _pairs.foreach([&](int, TagValuePair& p) { repoint(p); });
    if (!g.hasRepeatingGroups()) return;
    try {
        _groupsPtr.reset(new RepeatingGroupMap());
        for (const auto& [noTag, entries] : *g._groupsPtr) {
            RepeatingGroupEntries& mine = (*_groupsPtr)[noTag];
            mine.reserve(entries.size());
            for (const RepeatingGroupEntryPtr& e : entries)
                mine.emplace_back(static_cast<RepeatingGroupEntry*>(e->clone()), QVExplicitInit());
        }
    } catch (...) {
        // The destructor does not run for a copy that failed half-way.
        releaseBlock();
        throw;
    }
}

TagValueGroup::~TagValueGroup()
{
    freeText();
    freeExtraBuffers();
    freeMainBuffer();
    releaseBlock();
}

void TagValueGroup::releaseBlock() noexcept
{
    if (_recycledBlock)
        RecycledMemory<TagValueGroup>::release(_commonPairs, _blockBytes);
    else
        ::operator delete(_commonPairs);
}

TagValueGroup* TagValueGroup::clone() const { return new TagValueGroup(*this); }

bool TagValueGroup::isValid(std::string&) const { return true; }

// Out of line: a clear seldom has extra buffers to free.
[[gnu::noinline]] void TagValueGroup::freeExtraBuffers() noexcept
{
    for (ExtraBuffer& e : _extraBuffers) delete[] e.first;
    _extraBuffers.clear();
    _freeSpaceLen = 0;
    syncAppendLimit();
}

void TagValueGroup::freeMainBuffer() noexcept
{
    if (!_sharedBuffer && _buffer != nullptr) delete[] _buffer;
    _buffer = nullptr;
}

// Out of line: the resets that call it mostly find nothing to clear.
[[gnu::noinline]] void TagValueGroup::clearContent()
{
    if (_textPending) endTextFields();
    clearStored();
}

// Inline in reset and clearContent.
[[gnu::always_inline]] inline void TagValueGroup::clearStored()
{
    if (!_extraBuffers.empty()) freeExtraBuffers();
    if (_groupsPtr) clearGroups(*_groupsPtr);
    // Last: the rest of the clear is then a jump.
    clearPairsAndSlots();
}

namespace {

static_assert(sizeof(TagValuePair) == 32, "a slot is one 32-byte store of the wide clear");

// An empty slot as one block: one store with the wide instructions, two
// without.
using SlotBlock = long long __attribute__((vector_size(32), aligned(1), may_alias));

// Empties the slots of `table` marked in `bits`, one word of marks; with
// the bit instructions the lowest bit is dropped in one step, so that the
// loop waits on nothing else.
[[gnu::always_inline]] inline void clearSlotBits(char* table, uint64_t bits) noexcept
{
    for (; bits != 0; bits &= bits - 1) *reinterpret_cast<SlotBlock*>(table + (lowestBit(bits) << 5)) = SlotBlock{};
}

}

// The counters and the pair set, for every clear.
[[gnu::always_inline]] inline void TagValueGroup::clearCountersAndSet() noexcept
{
    _tvpairOffset = _buffSize = MAGIC_NUM_AND_VERSION_SIZE;
    _extraLen = 0;
    _freeSpaceLen = 0;
    if (!_commonTagsOnly || _parsedNonCommonTags) _pairs.clear();
    _parsedNonCommonTags = false;
}

// Empties the slots marked in `bits` (BOUND_SLOT_WORDS words); the words are
// walked without a loop over them: nearly every group has one or two.
[[gnu::always_inline]] inline void TagValueGroup::clearSlots(const uint64_t* bits) noexcept
{
    // Only the words this group's slots reach can hold marks.
    const unsigned last = _numCommonPairs >> 6;
    char* const table = reinterpret_cast<char*>(_commonPairs);
    constexpr size_t wordSpan = 64 * sizeof(TagValuePair);
    clearSlotBits(table, bits[0]);
    if (last == 0) return;
    clearSlotBits(table + wordSpan, bits[1]);
    if (last == 1) return;
    clearSlotBits(table + 2 * wordSpan, bits[2]);
    if (last == 2) return;
    clearSlotBits(table + 3 * wordSpan, bits[3]);
}

// The counters, the pair set and the bound and stale slots, built by each
// code of its own; the words of marks are read and emptied at once.
[[gnu::always_inline]] inline void TagValueGroup::clearPairsAndSlotsBody() noexcept
{
    clearCountersAndSet();
    static_assert(BOUND_SLOT_WORDS == 4, "the clear below takes four words");
    uint64_t bits[BOUND_SLOT_WORDS];
    for (unsigned wd = 0; wd < BOUND_SLOT_WORDS; ++wd) bits[wd] = markWord(_boundSlots[wd]) | markWord(_staleSlots[wd]);
    *reinterpret_cast<SlotBlock*>(_boundSlots) = SlotBlock{};
    *reinterpret_cast<SlotBlock*>(_staleSlots) = SlotBlock{};
    _slotsStale = false;
    clearSlots(bits);
}

// Out of line: only a look at the descriptors after the reset of a built
// group finds stale slots.
[[gnu::noinline]] void TagValueGroup::dropStaleSlots() noexcept
{
    uint64_t bits[BOUND_SLOT_WORDS];
    for (unsigned wd = 0; wd < BOUND_SLOT_WORDS; ++wd) {
        bits[wd] = markWord(_staleSlots[wd]) & ~markWord(_boundSlots[wd]);
        _staleSlots[wd] = 0;
    }
    _slotsStale = false;
    clearSlots(bits);
}

void TagValueGroup::settleSlots()
{
    // Before the pairs of a text are built, which bind slots.
    if (_slotsStale) dropStaleSlots();
    ensurePairs();
}

// Everything the clear calls is built into it with the wide instructions.
#if defined(__x86_64__)
[[gnu::target("avx2,bmi"), gnu::flatten]] void TagValueGroup::clearPairsAndSlotsWide() noexcept
{
    clearPairsAndSlotsBody();
}
#endif

void TagValueGroup::clearPairsAndSlotsBaseline() noexcept { clearPairsAndSlotsBody(); }

// The first clear of the process, which chooses the code.
[[gnu::noinline]] void TagValueGroup::clearPairsAndSlotsChoosing() noexcept
{
#if defined(__x86_64__)
    if (textcode::choose() == textcode::Wide) return clearPairsAndSlotsWide();
#endif
    clearPairsAndSlotsBaseline();
}

// Inline in the clears, a jump to the code chosen: nothing waits on its return.
[[gnu::always_inline]] inline void TagValueGroup::clearPairsAndSlots() noexcept
{
    const textcode::State s = textcode::state.load(std::memory_order_relaxed);
#if defined(__x86_64__)
    if (s == textcode::Wide) return clearPairsAndSlotsWide();
#endif
    if (s == textcode::Unchosen) [[unlikely]]
        return clearPairsAndSlotsChoosing();
    clearPairsAndSlotsBaseline();
}

// The steps every reset begins with: true when they leave nothing to clear.
[[gnu::always_inline]] inline bool TagValueGroup::endTextLeavesNothing() noexcept
{
    // Fields of a text that were never built leave nothing else behind.
    if (_textPending) endTextFields();
    // A group holding only repeating groups is not empty either, nor one
    // whose slots a reset left stale.
    return tagsBuffLen() == MAGIC_NUM_AND_VERSION_SIZE && !hasRepeatingGroups() && !_slotsStale;
}

void TagValueGroup::reset()
{
    // A group only built since the last clear, as a reply is, in one test
    // up front: the append limit is 0 while a text waits or extra buffers
    // exist, and no repeating groups were ever kept. Without extra buffers
    // the message is the main buffer's.
    if (_appendLimit != 0 && !_groupsPtr) [[likely]] {
        if (_buffSize == MAGIC_NUM_AND_VERSION_SIZE) return;
        return unbindPairsAndSlots();
    }
    resetApart();
}

// The slots are unbound and their descriptors left as they are: the next
// build writes those it binds whole, and what else looks at a descriptor
// empties the stale ones first (ensureSlots). A few word operations
// instead of a store per slot, and the builds after it find their marks in
// registers.
[[gnu::always_inline]] inline void TagValueGroup::unbindPairsAndSlots() noexcept
{
    clearCountersAndSet();
    for (unsigned wd = 0; wd < BOUND_SLOT_WORDS; ++wd) {
        _staleSlots[wd] = markWord(_staleSlots[wd]) | markWord(_boundSlots[wd]);
        _boundSlots[wd] = 0;
    }
    _slotsStale = true;
}

// Out of line: the reset of a built group then keeps no register.
[[gnu::noinline]] void TagValueGroup::resetApart()
{
    if (!endTextLeavesNothing()) clearStored();
}

void TagValueGroup::resetForText()
{
    // Before: the reset is the last step, a jump.
    _appendLimit = 0;
    // The parse's reset mostly finds nothing to clear: the clear stays out of line.
    if (!endTextLeavesNothing()) clearContent();
}

// ---------------------------------------------------------------- prefix

void TagValueGroup::writeMagicAndVersion(char* buffer) noexcept
{
    const uint32_t words[2] = {MAGIC_NUM, VERSION};
    std::memcpy(buffer, words, MAGIC_NUM_AND_VERSION_SIZE);
}

bool TagValueGroup::isCompatible(const char* buffer, size_t length) noexcept
{
    return length >= MAGIC_NUM_AND_VERSION_SIZE && load32(buffer) == MAGIC_NUM && load32(buffer + 4) == VERSION;
}

// Bus payloads can be shorter than the magic: those are text, and nothing
// past them is read.
TagValueGroup::Encoding TagValueGroup::getEncoding(const char* buffer, size_t length) noexcept
{
    return length >= sizeof(uint32_t) && load32(buffer) == MAGIC_NUM ? Binary : ASCII;
}

// ---------------------------------------------------------------- reading

void TagValueGroup::logMalformed(TagValuePair::DecodeResult r, size_t offset, size_t size)
{
    QV_LOG(QVLog::Warning) << "Malformed binary fix message : " << TagValuePair::decodeResultText(r)
                           << " (pair at offset " << offset << " of " << size << " bytes)."
                           << " The message is dropped." << QVLog::send;
}

bool TagValueGroup::setBinBuffer(const char* buffer, size_t length, bool copy, bool check)
{
    ensureSlots();
    const char* payload;
    size_t n;
    if (check) {
        if (length < MAGIC_NUM_AND_VERSION_SIZE) {
            QV_LOG(QVLog::Warning) << "Incompatible binary fix message : The size is expected to be at least "
                                   << MAGIC_NUM_AND_VERSION_SIZE << " bytes, but the buffer to be parsed is only "
                                   << length << " bytes."
                                   << " It is better to check the fix message source to see if it uses the same "
                                      "version of binary fix."
                                   << QVLog::send;
            return false;
        }
        if (!isCompatible(buffer, length)) {
            QV_LOG(QVLog::Warning) << "Incompatible binary fix message : The expected magic number and version are "
                                   << MAGIC_NUM << " and " << VERSION << ", however they are " << load32(buffer)
                                   << " and " << load32(buffer + 4) << " in the buffer to be parsed."
                                   << " It is better to check the fix message source to see if it uses the same "
                                      "version of binary fix."
                                   << QVLog::send;
            return false;
        }
        payload = buffer + MAGIC_NUM_AND_VERSION_SIZE;
        n = length - MAGIC_NUM_AND_VERSION_SIZE;
    } else if (copy) {
        payload = buffer;
        n = length;
    } else {
        payload = buffer + MAGIC_NUM_AND_VERSION_SIZE;
        n = length;
    }

    if (tagsBuffLen() > MAGIC_NUM_AND_VERSION_SIZE || !_pairs.empty() || hasRepeatingGroups()) clearContent();
    _parsedNonCommonTags = false;
    _buffSize = MAGIC_NUM_AND_VERSION_SIZE + n;
    if (copy) {
        if (_buffCapacity < _buffSize) {
            freeMainBuffer();
            _buffer = new char[_buffSize + SPARE_BYTES];
            writeMagicAndVersion(_buffer);
            _buffCapacity = _buffSize;
            _sharedBuffer = false;
        }
        std::memcpy(_buffer + MAGIC_NUM_AND_VERSION_SIZE, payload, n);
    } else {
        freeMainBuffer();
        _buffer = const_cast<char*>(buffer);
        _buffCapacity = 0;
        _sharedBuffer = false;
    }
    syncAppendLimit();

    size_t flat = 0;
    const bool ok = parse(_buffer + MAGIC_NUM_AND_VERSION_SIZE, n, MAGIC_NUM_AND_VERSION_SIZE, _commonTagsOnly, flat);
    if (!ok) {
        // Nothing may stay bound to a buffer that was refused.
        clearContent();
        return false;
    }
    _buffSize = MAGIC_NUM_AND_VERSION_SIZE + flat;
    return true;
}

namespace {

// By the indicator byte of a pair that bindSlotRun binds (1-byte capacity
// field, a tag size, a type a slot holds): the descriptor's first word but
// the capacity (Header::initShort's), with byte 0, 0 in the descriptor,
// holding the least capacity of the type, and byte 5, also 0 there, 1 for
// a String. 0 for every other indicator (byte 1 of an entry is never 0).
struct SlotRunTable {
    uint64_t entries[256];
};
constexpr uint64_t SlotRunString = uint64_t(1) << 40;
// The entry's bytes that are the descriptor's.
constexpr uint64_t SlotRunHeader = 0x000000FFFFFFFF00;
constexpr SlotRunTable makeSlotRunTable()
{
    SlotRunTable t{};
    constexpr uint8_t least[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 4, 4, 8, 8, 16};
    for (unsigned ind = 0; ind < 256; ++ind) {
        const unsigned tagSize = (ind >> 5) & 3, type = ind & TagValuePair::TYPE_MASK;
        const bool held = type == TagValuePair::String || (type >= TagValuePair::Char && type <= TagValuePair::Uuid);
        if ((ind & TagValuePair::BIG_CAPACITY_BIT) != 0 || tagSize == 0 || !held) continue;
        t.entries[ind] = uint64_t(least[type]) | uint64_t(1) << 8 | uint64_t(tagSize) << 16 |
                         uint64_t(2 + tagSize) << 24 | uint64_t(type) << 32 |
                         (type == TagValuePair::String ? SlotRunString : 0);
    }
    return t;
}
constexpr SlotRunTable slotRunTable = makeSlotRunTable();

}

// The run of pairs from p that bind slots of the group's own, each with a
// 1-byte capacity field, a type a slot holds and at least 8 bytes from its
// start to the end (read as one word): bound as the general loop of parse
// binds them (the descriptor whole, as bindShort writes it), with the same
// checks (those of decodeShortHeader). Returns where the run ends, at the
// first pair of another kind, which the general loop takes.
char* TagValueGroup::bindSlotRun(char* start, char* p, const char* end, size_t offset) noexcept
{
    TagValuePair* const slots = _commonPairs;
    const unsigned numSlots = _numCommonPairs;
    const unsigned char* const indices = commonTagIndices();
    // By the tag size, the bytes of the tag in the word from the pair's third byte.
    static constexpr uint32_t tagMasks[4] = {0, 0xFF, 0xFFFF, 0xFFFFFF};
    // The offset of p in the message is p plus this.
    const uintptr_t base = uintptr_t(offset) - reinterpret_cast<uintptr_t>(start);
    // The marks in locals: the descriptor stores could alias the group's own.
    uint64_t bound[BOUND_SLOT_WORDS];
    std::memcpy(bound, _boundSlots, sizeof bound);
    while (end - p >= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        const uint64_t e = slotRunTable.entries[w & 0xFF];
        if (e == 0) break;
        const unsigned capacity = unsigned(w >> 8) & 0xFF;
        const auto tag = static_cast<unsigned>(w >> 16) & tagMasks[(e >> 16) & 3];
        // Within the 8 bytes read.
        char* const valuep = p + ((e >> 24) & 0xFF);
        // A capacity below the type's least, past the end, or a text
        // longer than its room; tag 0 and tags without a slot: the
        // general loop's.
        if (capacity < (e & 0xFF) || size_t(end - valuep) < capacity) break;
        if ((e & SlotRunString) != 0 && static_cast<unsigned char>(*valuep) >= capacity) break;
        const unsigned k = tag < unsigned(TAG_INDEX_SIZE) ? indices[tag] : 0u;
        if (k - 1 >= numSlots) break;
        char* const d = reinterpret_cast<char*>(&slots[k]);
        TagValuePair::storeBytes(d, (e & SlotRunHeader) | uint64_t(capacity) << 48);
        TagValuePair::storeBytes(d + 8, uint64_t(tag));
        TagValuePair::storeBytes(d + 16, valuep);
        // The offset, no mark and the padding, as bindShort stores them.
        const auto at = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p) + base);
        TagValuePair::storeBytes(d + 24, uint64_t(at));
        bound[k >> 6] |= uint64_t(1) << (k & 63);
        p = valuep + capacity;
    }
    std::memcpy(_boundSlots, bound, sizeof bound);
    return p;
}

bool TagValueGroup::parse(char* start, size_t size, size_t offset, bool commonTagsOnly, size_t& topLevelSize)
{
    ensureSlots();
    const char* const end = start + size;
    char* p = start;
    TagValuePair::Header h;
    // Runs of slot pairs by the word, each other pair here.
    while ((p = bindSlotRun(start, p, end, offset)) < end) {
        if (!TagValuePair::decodeShortHeader(p, end, h)) [[unlikely]] {
            const TagValuePair::DecodeResult r = TagValuePair::decodeHeader(p, end, h);
            if (r != TagValuePair::Ok) {
                logMalformed(r, offset + size_t(p - start), offset + size);
                return false;
            }
        }
        if (h._type == TagValuePair::RepeatingGroup) break;
        if (h._type != TagValuePair::Invalid) {
            TagValuePair* d = nullptr;
            const unsigned k = slotOf(h._tag);
            if (k != 0 && k <= _numCommonPairs) {
                d = &_commonPairs[k];
                markSlotBound(k);
            } else if (!commonTagsOnly) {
                d = &_pairs[h._tag];
            }
            if (d != nullptr) {
                d->_header = h;
                d->_offsetInMsgBuff = static_cast<uint32_t>(offset + size_t(p - start));
            }
        }
        p = h._valuep + h._capacity;
    }
    topLevelSize = size_t(p - start);
    return p < end ? parseGroups(start, p, const_cast<char*>(end), offset) : true;
}

bool TagValueGroup::parseGroups(char* start, char* p, char* end, size_t offset)
{
    // Entries parse their own nested groups through this function: count the
    // levels so that a hostile buffer cannot exhaust the stack.
    static thread_local unsigned depth = 0;
    struct Level {
        Level() noexcept { ++depth; }
        ~Level() { --depth; }
    } level;
    const size_t size = size_t(end - start);
    if (depth > MAX_GROUP_DEPTH) {
        logMalformed(TagValuePair::GroupsTooDeep, offset + size_t(p - start), offset + size);
        return false;
    }
    if (!_groupsPtr) _groupsPtr.reset(new RepeatingGroupMap());

    // Every pair from here on is a group pair whose value area holds its
    // entries, each framed as a pair of its own.
    TagValuePair::Header h;
    while (p < end) {
        TagValuePair::DecodeResult r = TagValuePair::decodeFrame(p, end, h);
        if (r != TagValuePair::Ok) {
            logMalformed(r, offset + size_t(p - start), offset + size);
            return false;
        }
        char* const groupEnd = h._valuep + h._capacity;
        RepeatingGroupEntries* entries = nullptr;
        for (char* e = h._valuep; e < groupEnd;) {
            TagValuePair::Header eh;
            r = TagValuePair::decodeFrame(e, groupEnd, eh, true);
            if (r != TagValuePair::Ok) {
                logMalformed(r, offset + size_t(e - start), offset + size);
                return false;
            }
            const size_t n = size_t(eh._size) + eh._capacity;
            RepeatingGroupEntryPtr entry(
                new RepeatingGroupEntry(0, _commonTagsOnly, DEFAULT_RESERVED_BUFF_LEN, DEFAULT_NON_COMMON_TAGS_NUM),
                QVExplicitInit());
            // The entry logs its own fault.
            if (!entry->setBinBuffer(e, n, true, false)) return false;
            if (entries == nullptr) entries = &(*_groupsPtr)[h._tag];
            entries->push_back(entry);
            e += n;
        }
        p = groupEnd;
    }
    return true;
}

// Out of line: the lookups that may need it stay small.
[[gnu::noinline]] void TagValueGroup::parseNonCommonTags()
{
    ensurePairs();
    if (!needsLazyParse()) return;
    size_t flat = 0;
    // Our own buffers: the received part was checked when it was read. Not
    // through the virtual: an entry's own parse would take a header off.
    TagValueGroup::parse(_buffer + MAGIC_NUM_AND_VERSION_SIZE, _buffSize - MAGIC_NUM_AND_VERSION_SIZE,
                         MAGIC_NUM_AND_VERSION_SIZE, false, flat);
    size_t offset = _buffSize;
    for (const ExtraBuffer& e : _extraBuffers) {
        TagValueGroup::parse(e.first, e.second, offset, false, flat);
        offset += e.second;
    }
    _parsedNonCommonTags = true;
}

// ---------------------------------------------------------------- descriptors

TagValuePair& TagValueGroup::setEntryReference(int tag)
{
    ensurePairs();
    if (needsLazyParse()) parseNonCommonTags();
    return _pairs[tag];
}

TagValuePair* TagValueGroup::findSetEntry(int tag)
{
    if (needsLazyParse()) parseNonCommonTags();
    return _pairs.find(tag);
}

void TagValueGroup::getTags(std::set<int>& tags) const
{
    ensureSlots();
    for (unsigned k = 1; k <= _numCommonPairs; ++k)
        if (_commonPairs[k].isLive()) tags.insert(_commonPairs[k].tag());
    if (needsLazyParse()) return;
    _pairs.foreach([&](int, const TagValuePair& p) {
        if (p.tag() > 0 && p.isLive()) tags.insert(p.tag());
    });
}

// ---------------------------------------------------------------- room

char* TagValueGroup::getExtraBufferForTVPair(size_t n)
{
    if (_extraBuffers.empty() && _buffSize + n <= _buffCapacity) {
        // The limit left by a parsed text.
        syncAppendLimit();
        char* room = _buffer + _buffSize;
        _buffSize += n;
        return room;
    }
    if (!_extraBuffers.empty() && n <= _freeSpaceLen) {
        ExtraBuffer& last = _extraBuffers.back();
        char* room = last.first + last.second;
        last.second += n;
        _freeSpaceLen -= n;
        _extraLen += n;
        return room;
    }
    const size_t size = std::max(EXTRA_BUFF_LEN, n);
    char* buffer = new char[size + SPARE_BYTES];
    _extraBuffers.emplace_back(buffer, n);
    _freeSpaceLen = size - n;
    _extraLen += n;
    _appendLimit = 0;
    return buffer;
}

bool TagValueGroup::appendToBuffer(int tag, const char* text, size_t length, TagValuePair& pair)
{
    ensurePairs();
    if (length > TagValuePair::MAX_STRING_LENGTH) return false;
    if (length <= TagValuePair::MAX_SHORT_STRING_LENGTH) {
        appendShortText(tag, text, length, pair);
        return true;
    }
    // A 2-byte length prefix.
    TagValuePair::Header h;
    h.init(tag, TagValuePair::String, length + 2);
    const size_t offset = tagsBuffLen();
    char* room = getBufferForTVPair(size_t(h._size) + h._capacity);
    h.write(room);
    const auto n = static_cast<uint16_t>(length);
    std::memcpy(h._valuep, &n, 2);
    std::memcpy(h._valuep + 2, text, length);
    markIfSlot(pair);
    pair._header = h;
    pair._offsetInMsgBuff = static_cast<uint32_t>(offset);
    return true;
}

void TagValueGroup::appendToBuffer(int tag, const unsigned long& value, TagValuePair& pair)
{
    ensurePairs();
    appendFixed(tag, TagValuePair::Int64, &value, 8, pair);
}

void TagValueGroup::appendToBuffer(int tag, const char (&text)[3], TagValuePair& pair)
{
    appendToBuffer(tag, text, text[2] != '\0' ? 3 : 2, pair);
}

// ---------------------------------------------------------------- writes

bool TagValueGroup::setTextApart(int tag, const char* text, size_t length)
{
    return setPairHelper(getTVPairReference(tag), tag, TagValueBuffer{text, length});
}

bool TagValueGroup::writeText(TagValuePair& pair, int tag, const char* text, size_t length)
{
    if (text != nullptr && pair.storeText(text, length)) {
        pair._header._tag = tag;
        return true;
    }
    if (length > TagValuePair::MAX_STRING_LENGTH) {
        logTextTooLong(tag, length);
        return false;
    }
    pair._header._tag = tag;
    pair.markErased();
    return appendToBuffer(tag, text, length, pair);
}

char* TagValueGroup::appendShortPairOutside(unsigned slot, int tag, TagValuePair::ValueType type, size_t capacity,
                                            TagValuePair& pair, uint64_t first, const char* rest, size_t restAt,
                                            size_t restLength)
{
    const size_t offset = tagsBuffLen();
    char* room = getExtraBufferForTVPair(2 + size_t(TagValuePair::Header::getTagSize(tag)) + capacity);
    return writeShortPair(room, offset, slot, tag, type, capacity, pair, first, rest, restAt, restLength);
}

bool TagValueGroup::reappendFixed(TagValuePair& pair, int tag, const void* value, size_t width,
                                  TagValuePair::ValueType type)
{
    pair.markErased();
    appendFixed(tag, type, value, width, pair);
    return true;
}

bool TagValueGroup::rewriteText(TagValuePair& pair, int tag, const TagValueBuffer& v)
{
    // A short text that does not fit a pair with a 1-byte capacity field.
    if (v._start != nullptr && v._size <= TagValuePair::MAX_SHORT_STRING_LENGTH && !pair._header._bigCapacity) {
        pair.markErased();
        appendShortText(tag, v._start, v._size, pair);
        return true;
    }
    return writeText(pair, tag, v._start, v._start != nullptr ? v._size : 0);
}

bool TagValueGroup::eraseTag(int tag)
{
    TagValuePair* d = getTVPairPointer(tag);
    return d != nullptr && d->markErased();
}

bool TagValueGroup::addPair(int tag, const char* text) { return addPair(tag, text, text != nullptr ? std::strlen(text) : 0); }

bool TagValueGroup::addPair(int tag, const char* text, size_t length)
{
    if (text == nullptr || length == 0 || text[0] == '\0') return false;
    TagValuePair& pair = getTVPairReference(tag);
    if (pair.isLive()) return false;
    return writeText(pair, tag, text, length);
}

bool TagValueGroup::addPair(int tag, const std::string& v)
{
    if (v.empty()) return false;
    TagValuePair& pair = getTVPairReference(tag);
    if (pair.isLive()) return false;
    return writeText(pair, tag, v.data(), v.size());
}

// ---------------------------------------------------------------- reads

template <class T>
bool TagValueGroup::readStored(TagValuePair& d, int tag, T& v) const
{
    if (!d.value(v)) return false;
    // Later reads find the binary form.
    if (d.type() == TagValuePair::String) const_cast<TagValueGroup*>(this)->setPairHelper(d, tag, v);
    return true;
}

template bool TagValueGroup::readStored(TagValuePair&, int, char&) const;
template bool TagValueGroup::readStored(TagValuePair&, int, int&) const;
template bool TagValueGroup::readStored(TagValuePair&, int, unsigned int&) const;
template bool TagValueGroup::readStored(TagValuePair&, int, long&) const;
template bool TagValueGroup::readStored(TagValuePair&, int, unsigned long&) const;
template bool TagValueGroup::readStored(TagValuePair&, int, float&) const;
template bool TagValueGroup::readStored(TagValuePair&, int, double&) const;
template bool TagValueGroup::readStored(TagValuePair&, int, QVUuid&) const;

bool TagValueGroup::getPair(int tag, std::string& v) const
{
    if (_textPending) {
        const char* start;
        size_t length;
        const int r = textView(tag, start, length);
        if (r == 1) v.assign(start, length);
        if (r >= 0) return r != 0;
    }
    const TagValuePair* d = getTVPairPointer(tag);
    return d != nullptr && d->value(v);
}

}
