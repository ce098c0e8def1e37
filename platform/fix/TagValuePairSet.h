#pragma once
// A small hash set of pair descriptors keyed by tag, for the tags of a group
// that have no common slot.
//
// Main buckets are addressed by tag & (main bucket count - 1); collisions are
// chained through overflow ("free") buckets taken in order from position 1.
// Neither array ever moves, so a reference returned by operator[] stays valid
// until clear() or destruction. Iteration visits the main buckets first to
// last, then the overflow buckets from position 1 up to the next free one.
// A bit per main bucket tells the used ones, so that clearing and iterating
// cost what the set holds, not its size. The first word of them lives in
// the set itself: most sets have no more main buckets than it covers, and
// then the walks start without a load through a pointer, and a store to it
// is known to leave the owner's other fields alone.
//
// The main buckets are allocated with the first entry: most groups keep
// every tag in a slot and never need them, and a table made and freed
// with every group costs its allocation and, being value-initialized, a
// few kilobytes of stores that push other data out of the cache.
//
// Pair must be default-constructible (the "holds no value" descriptor) and
// copyable; the set never looks inside it.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <fix/LowestBit.h>

namespace kre::fix::bin {

template <class Pair>
class BasicTagValuePairSet {
public:
    explicit BasicTagValuePairSet(unsigned short initialSize = 47)
        : _initialSize(initialSize), _mainCount(mainCountFor(initialSize)), _usedMore(moreWordsFor(_mainCount))
    {
    }

    BasicTagValuePairSet(const BasicTagValuePairSet& o)
        : _initialSize(o._initialSize), _mainCount(o._mainCount),
          _main(o._main ? std::make_unique<Bucket[]>(_mainCount) : nullptr), _usedFirst(o._usedFirst),
          _usedMore(moreWordsFor(_mainCount)), _nextFree(1), _size(o._size)
    {
        if (_main)
            for (size_t i = 0; i < _mainCount; ++i) _main[i] = o._main[i];
        for (size_t w = 1; w < wordsFor(_mainCount); ++w) _usedMore[w - 1] = o._usedMore[w - 1];
        for (uint32_t p = 1; p < o._nextFree; ++p) freeBucket(allocateFree()) = o.freeBucket(p);
    }

    BasicTagValuePairSet& operator=(const BasicTagValuePairSet& o)
    {
        if (this != &o) {
            BasicTagValuePairSet copy(o);
            swap(copy);
        }
        return *this;
    }

    void swap(BasicTagValuePairSet& o) noexcept
    {
        std::swap(_initialSize, o._initialSize);
        std::swap(_mainCount, o._mainCount);
        std::swap(_main, o._main);
        std::swap(_usedFirst, o._usedFirst);
        std::swap(_usedMore, o._usedMore);
        std::swap(_chunks, o._chunks);
        std::swap(_nextFree, o._nextFree);
        std::swap(_size, o._size);
    }

    // The descriptor of `tag`, created as Pair() when absent.
    Pair& operator[](int tag)
    {
        bool made;
        return entry(tag, made);
    }
    // The same, inline wherever it is used, for the writes that take it on
    // their fast path; `made` tells a descriptor made here in a main bucket,
    // which is Pair() (one made in a chain does not tell).
    [[gnu::always_inline]] Pair& entry(int tag, bool& made)
    {
        // Inline for a tag in its main bucket or a free one; chains out of
        // line. The bucket's use is told by its bit, which is read without
        // waiting for the bucket's address.
        const size_t i = index(tag);
        if (_main == nullptr) [[unlikely]]
            allocateMain();
        Bucket& b = _main[i];
        const uint64_t bit = uint64_t(1) << (i & 63);
        uint64_t& used = i < 64 ? _usedFirst : _usedMore[(i >> 6) - 1];
        made = (used & bit) == 0;
        if (made) [[likely]] {
            used |= bit;
            return take(b, tag);
        }
        if (b._key == tag) return b._pair;
        return inChain(b, tag);
    }

    Pair* find(int tag) { return const_cast<Pair*>(std::as_const(*this).find(tag)); }

    const Pair* find(int tag) const
    {
        const size_t i = index(tag);
        if (!isUsed(i)) return nullptr;
        const Bucket* b = &_main[i];
        for (;;) {
            if (b->_key == tag) return &b->_pair;
            if (b->_next == 0) return nullptr;
            b = &freeBucket(b->_next);
        }
    }

    // Removes every entry; the overflow room is kept for reuse.
    void clear()
    {
        if (_size == 0 && _nextFree == 1) return;
        // Each word of used bits once, through locals: the bucket stores
        // could otherwise alias the counts and the bits.
        Bucket* const main = _main.get();
        uint64_t bits = _usedFirst;
        _usedFirst = 0;
        for (; bits != 0; bits &= bits - 1) main[lowestBit(bits)] = Bucket();
        uint64_t* const more = _usedMore.get();
        const uint32_t taken = _nextFree;
        if (more != nullptr || taken != 1) [[unlikely]] {
            for (size_t w = 1; w < wordsFor(_mainCount); ++w) {
                bits = more[w - 1];
                more[w - 1] = 0;
                for (; bits != 0; bits &= bits - 1) main[w * 64 + lowestBit(bits)] = Bucket();
            }
            for (uint32_t p = 1; p < taken; ++p) freeBucket(p) = Bucket();
            _nextFree = 1;
        }
        _size = 0;
    }

    size_t size() const noexcept { return _size; }
    bool empty() const noexcept { return _size == 0; }
    unsigned short initialSize() const noexcept { return _initialSize; }

    // Calls f(tag, pair) for every entry in iteration order.
    template <class F>
    void foreach(F&& f)
    {
        if (_size == 0) return;
        forEachUsedMain([&](size_t i) { f(_main[i]._key, _main[i]._pair); });
        for (uint32_t p = 1; p < _nextFree; ++p) {
            Bucket& b = freeBucket(p);
            f(b._key, b._pair);
        }
    }

    template <class F>
    void foreach(F&& f) const
    {
        if (_size == 0) return;
        forEachUsedMain([&](size_t i) { f(_main[i]._key, static_cast<const Pair&>(_main[i]._pair)); });
        for (uint32_t p = 1; p < _nextFree; ++p) {
            const Bucket& b = freeBucket(p);
            f(b._key, b._pair);
        }
    }

    // Calls f(tag, pair) in iteration order while it returns true; false
    // when it stopped. The first word of used bits is walked from values
    // read first (for the compiler, what f writes could be the set), with
    // one test for any more main buckets or overflow made before it: the
    // walk wants every register it can have. The rare rest reads the set
    // again.
    template <class F>
    bool every(F&& f) const
    {
        const Bucket* const main = _main.get();
        const bool beyondFirst = _usedMore != nullptr || _nextFree != 1;
        for (uint64_t bits = _usedFirst; bits != 0; bits &= bits - 1) {
            const Bucket& b = main[lowestBit(bits)];
            if (!f(b._key, b._pair)) return false;
        }
        if (!beyondFirst) [[likely]]
            return true;
        const uint64_t* const more = _usedMore.get();
        const size_t words = wordsFor(_mainCount);
        const uint32_t taken = _nextFree;
        for (size_t w = 1; w < words; ++w)
            for (uint64_t bits = more[w - 1]; bits != 0; bits &= bits - 1) {
                const Bucket& b = main[w * 64 + lowestBit(bits)];
                if (!f(b._key, b._pair)) return false;
            }
        for (uint32_t p = 1; p < taken; ++p) {
            const Bucket& b = freeBucket(p);
            if (!f(b._key, b._pair)) return false;
        }
        return true;
    }

private:
    // In 16-byte steps, so that the clear stores an empty bucket as whole
    // words rather than field by field around the pair's padding.
    struct alignas(16) Bucket {
        Pair _pair{};
        int _key = 0;
        uint32_t _next = 0; // overflow position of the next bucket of the chain, 0 at its end
    };

    static constexpr uint32_t ChunkSize = 32;

    static size_t mainCountFor(unsigned short n)
    {
        size_t c = 1;
        while (c < n) c <<= 1;
        return c;
    }

    static size_t wordsFor(size_t mainCount) noexcept { return (mainCount + 63) / 64; }
    // The words of used bits past the first, none for a set of one word.
    static std::unique_ptr<uint64_t[]> moreWordsFor(size_t mainCount)
    {
        const size_t n = wordsFor(mainCount) - 1;
        return n != 0 ? std::make_unique<uint64_t[]>(n) : nullptr;
    }
    uint64_t usedWord(size_t w) const noexcept { return w == 0 ? _usedFirst : _usedMore[w - 1]; }
    bool isUsed(size_t i) const noexcept { return (usedWord(i >> 6) >> (i & 63) & 1) != 0; }

    // g(i) for every used main bucket i, in index order.
    template <class G>
    void forEachUsedMain(G&& g) const
    {
        for (size_t w = 0; w < wordsFor(_mainCount); ++w)
            for (uint64_t bits = usedWord(w); bits != 0; bits &= bits - 1)
                g(w * 64 + size_t(std::countr_zero(bits)));
    }

    size_t index(int tag) const noexcept { return static_cast<unsigned>(tag) & (_mainCount - 1); }

    // The main buckets, at the first entry: until then no bucket is used,
    // and every walk and lookup stops at the used bits.
    [[gnu::noinline]] void allocateMain() { _main = std::make_unique<Bucket[]>(_mainCount); }

    // operator[] of a tag whose main bucket `b` holds another tag.
    [[gnu::noinline]] Pair& inChain(Bucket& main, int tag)
    {
        Bucket* b = &main;
        while (b->_next != 0) {
            b = &freeBucket(b->_next);
            if (b->_key == tag) return b->_pair;
        }
        const uint32_t p = allocateFree();
        b->_next = p; // allocateFree never moves existing buckets
        return take(freeBucket(p), tag);
    }

    Pair& take(Bucket& b, int tag)
    {
        b._key = tag;
        ++_size;
        return b._pair;
    }

    // Overflow positions start at 1; position p lives in chunk (p - 1) / ChunkSize.
    Bucket& freeBucket(uint32_t p) { return _chunks[(p - 1) / ChunkSize][(p - 1) % ChunkSize]; }
    const Bucket& freeBucket(uint32_t p) const { return _chunks[(p - 1) / ChunkSize][(p - 1) % ChunkSize]; }

    uint32_t allocateFree()
    {
        const uint32_t p = _nextFree++;
        if ((p - 1) / ChunkSize >= _chunks.size()) _chunks.push_back(std::make_unique<Bucket[]>(ChunkSize));
        return p;
    }

    unsigned short _initialSize;
    size_t _mainCount;
    std::unique_ptr<Bucket[]> _main; // null until the first entry
    uint64_t _usedFirst = 0;               // bit i: main bucket i is used
    std::unique_ptr<uint64_t[]> _usedMore; // the same for main buckets 64 and up
    std::vector<std::unique_ptr<Bucket[]>> _chunks;
    uint32_t _nextFree = 1;
    size_t _size = 0;
};

// The set of the binary FIX model's descriptors (TagValuePair is defined by
// the model and must be complete wherever the set is used).
class TagValuePair;
using TagValuePairSet = BasicTagValuePairSet<TagValuePair>;

}
