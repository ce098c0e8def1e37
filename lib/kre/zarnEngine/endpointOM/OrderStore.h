#pragma once
// The order store: each OrderUUId the handler has seen, with its mapped value
// (the highest accepted OrderVId and the live order or none).
//
// Entries are never erased, so they sit in nodes handed out one after the
// other from blocks that the store keeps until it is destroyed; the blocks
// for as many entries as buckets are made with the table, so the sized number
// of new requests costs no allocation, and an entry never moves.
//
// The table is open-addressed: two 8-byte slots per bucket, each the upper
// half of an entry's hash beside its node number, probed linearly from the
// slot the hash's low bits pick. A new identifier, the common case, is
// settled in its first slots without reading any node; a known one costs one
// node read, whose full hash is compared before the key bytes. Large tables
// and blocks ask for huge pages. The table doubles when an insertion brings
// the entries above one per bucket (half the slots), so probes stay short.
//
// Sizing: the smallest power of two that is at least the requested count,
// between 1 and 2^29. A walk visits the slots in index order (hash order).
// One thread at a time.
#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include <QVTools/QVUuid.h>

namespace kre::pool::OM {

namespace storeDetail {

constexpr size_t HugePage = size_t(1) << 21;

// Room for `bytes`, on huge pages when it spans at least one; release with
// the same count.
inline void* allocateLarge(size_t bytes)
{
    if (bytes < HugePage) return ::operator new(bytes);
    const size_t rounded = (bytes + HugePage - 1) & ~(HugePage - 1);
    void* p = ::operator new(rounded, std::align_val_t(HugePage));
    // Only advice: without huge pages the table works the same, slower.
    (void)::madvise(p, rounded, MADV_HUGEPAGE);
    return p;
}

inline void releaseLarge(void* p, size_t bytes) noexcept
{
    if (p == nullptr) return;
    if (bytes < HugePage) {
        ::operator delete(p);
        return;
    }
    ::operator delete(p, std::align_val_t(HugePage));
}

}

template <class T>
class OrderStore {
    struct Node;

public:
    using key_type = QVUuid;
    using mapped_type = T;
    using value_type = std::pair<const QVUuid, T>;
    using size_type = size_t;

    static constexpr size_type DefaultSize = 16;
    static constexpr size_type MaxRequest = size_type(1) << 29;

    template <bool Const>
    class Iterator {
        using Store = std::conditional_t<Const, const OrderStore, OrderStore>;

    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = OrderStore::value_type;
        using difference_type = std::ptrdiff_t;
        using pointer = std::conditional_t<Const, const value_type*, value_type*>;
        using reference = std::conditional_t<Const, const value_type&, value_type&>;

        Iterator() noexcept = default;
        Iterator(Store* s, pointer v, size_type slot) noexcept : _store(s), _value(v), _slot(slot) {}
        operator Iterator<true>() const noexcept
            requires(!Const)
        {
            return {_store, _value, _slot};
        }

        reference operator*() const noexcept { return *_value; }
        pointer operator->() const noexcept { return _value; }
        // Only while the store gains no entry.
        Iterator& operator++() noexcept
        {
            _slot = _store->occupiedFrom(_slot + 1);
            _value = _store->valueAt(_slot);
            return *this;
        }
        Iterator operator++(int) noexcept
        {
            Iterator r(*this);
            ++*this;
            return r;
        }
        friend bool operator==(const Iterator& a, const Iterator& b) noexcept { return a._value == b._value; }

    private:
        Store* _store = nullptr;
        // The entry, which never moves, and the slot a walk goes on from.
        pointer _value = nullptr;
        size_type _slot = 0;
    };
    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;

    OrderStore() : OrderStore(DefaultSize) {}
    // A store of the smallest power-of-two bucket count that covers `requests`.
    explicit OrderStore(size_type requests) : _blockShift(blockShiftFor(roundedBucketCount(requests)))
    {
        const size_type buckets = roundedBucketCount(requests);
        _slots = allocateSlots(2 * buckets);
        _numSlots = 2 * buckets;
        try {
            const size_type blocks = (buckets + blockSize() - 1) >> _blockShift;
            _blocks.reserve(2 * blocks + 1);
            while (_blocks.size() < blocks) addBlock();
        } catch (...) {
            releaseAll();
            throw;
        }
    }
    OrderStore(const OrderStore&) = delete;
    OrderStore& operator=(const OrderStore&) = delete;
    ~OrderStore() { releaseAll(); }

    void swap(OrderStore& other) noexcept
    {
        std::swap(_slots, other._slots);
        std::swap(_numSlots, other._numSlots);
        std::swap(_size, other._size);
        std::swap(_blockShift, other._blockShift);
        _blocks.swap(other._blocks);
    }

    size_type size() const noexcept { return _size; }
    bool empty() const noexcept { return _size == 0; }
    size_type bucket_count() const noexcept { return _numSlots / 2; }
    // Entries the blocks made so far hold.
    size_type node_capacity() const noexcept { return _blocks.size() << _blockShift; }

    // A present key is answered with its entry, which stays untouched.
    [[gnu::always_inline]] std::pair<iterator, bool> insert(const value_type& v)
    {
        const uint64_t h = QVHash<QVUuid>::hash(v.first);
        size_type slot = probe(h, v.first);
        if (_slots[slot] != 0) return {iterator(this, valueAt(slot), slot), false};
        if (_size + 1 > bucket_count()) [[unlikely]] {
            grow();
            slot = probe(h, v.first);
        }
        return {iterator(this, &add(slot, h, v).value, slot), true};
    }

    iterator find(const QVUuid& k) noexcept
    {
        const size_type slot = probe(QVHash<QVUuid>::hash(k), k);
        return iterator(this, valueAt(slot), slot);
    }
    const_iterator find(const QVUuid& k) const noexcept
    {
        const size_type slot = probe(QVHash<QVUuid>::hash(k), k);
        return const_iterator(this, valueAt(slot), slot);
    }
    size_type count(const QVUuid& k) const noexcept { return _slots[probe(QVHash<QVUuid>::hash(k), k)] != 0 ? 1 : 0; }

    iterator begin() noexcept
    {
        const size_type slot = occupiedFrom(0);
        return iterator(this, valueAt(slot), slot);
    }
    const_iterator begin() const noexcept
    {
        const size_type slot = occupiedFrom(0);
        return const_iterator(this, valueAt(slot), slot);
    }
    iterator end() noexcept { return iterator(this, nullptr, _numSlots); }
    const_iterator end() const noexcept { return const_iterator(this, nullptr, _numSlots); }

private:
    // Node numbers start at 1; a slot of 0 is empty.
    struct Node {
        value_type value;
        uint64_t hash;
    };
    static_assert(std::is_trivially_destructible_v<Node>, "nodes are dropped with their blocks");

    static uint64_t slotOf(uint64_t h, uint32_t n) noexcept { return (h & 0xFFFFFFFF00000000ULL) | n; }

    static size_type roundedBucketCount(size_type n) noexcept
    {
        const size_type target = std::min(n, MaxRequest);
        size_type m = 1;
        while (m < target) m *= 2;
        return m;
    }
    // Blocks of as many nodes as buckets, from 16 to 65,536 nodes.
    static unsigned blockShiftFor(size_type buckets) noexcept
    {
        unsigned s = 4;
        while (s < 16 && (size_type(1) << s) < buckets) ++s;
        return s;
    }
    size_type blockSize() const noexcept { return size_type(1) << _blockShift; }

    static uint64_t* allocateSlots(size_type n)
    {
        auto* s = static_cast<uint64_t*>(storeDetail::allocateLarge(n * sizeof(uint64_t)));
        std::memset(s, 0, n * sizeof(uint64_t));
        return s;
    }

    [[gnu::noinline]] void addBlock()
    {
        if (node_capacity() >= std::numeric_limits<uint32_t>::max() - blockSize())
            throw std::length_error("order store full");
        void* b = storeDetail::allocateLarge(blockSize() * sizeof(Node));
        try {
            _blocks.push_back(static_cast<Node*>(b));
        } catch (...) {
            storeDetail::releaseLarge(b, blockSize() * sizeof(Node));
            throw;
        }
    }

    void releaseAll() noexcept
    {
        for (Node* b : _blocks) storeDetail::releaseLarge(b, blockSize() * sizeof(Node));
        _blocks.clear();
        storeDetail::releaseLarge(_slots, _numSlots * sizeof(uint64_t));
        _slots = nullptr;
    }

    Node& node(uint32_t n) const noexcept
    {
        const size_type i = n - 1;
        return _blocks[i >> _blockShift][i & (blockSize() - 1)];
    }
    value_type* valueAt(size_type slot) const noexcept
    {
        if (slot >= _numSlots || _slots[slot] == 0) return nullptr;
        return &node(static_cast<uint32_t>(_slots[slot])).value;
    }

    // The slot that holds k, or the empty slot where it would go.
    [[gnu::always_inline]] size_type probe(uint64_t h, const QVUuid& k) const noexcept
    {
        const size_type mask = _numSlots - 1;
        const uint64_t tag = h & 0xFFFFFFFF00000000ULL;
        for (size_type slot = h & mask;; slot = (slot + 1) & mask) {
            const uint64_t s = _slots[slot];
            if (s == 0) return slot;
            if ((s & 0xFFFFFFFF00000000ULL) == tag) {
                const Node& e = node(static_cast<uint32_t>(s));
                if (e.hash == h && e.value.first == k) return slot;
            }
        }
    }

    Node& add(size_type slot, uint64_t h, const value_type& v)
    {
        if (_size == node_capacity()) [[unlikely]] addBlock();
        const auto n = static_cast<uint32_t>(_size + 1);
        Node* e = ::new (static_cast<void*>(&node(n))) Node{v, h};
        _slots[slot] = slotOf(h, n);
        ++_size;
        return *e;
    }

    // Twice the slots; the entries are placed again in node order.
    [[gnu::noinline]] void grow()
    {
        const size_type m = 2 * _numSlots;
        uint64_t* table = allocateSlots(m);
        for (size_type i = 1; i <= _size; ++i) {
            const uint64_t h = node(static_cast<uint32_t>(i)).hash;
            size_type slot = h & (m - 1);
            while (table[slot] != 0) slot = (slot + 1) & (m - 1);
            table[slot] = slotOf(h, static_cast<uint32_t>(i));
        }
        storeDetail::releaseLarge(_slots, _numSlots * sizeof(uint64_t));
        _slots = table;
        _numSlots = m;
    }

    size_type occupiedFrom(size_type slot) const noexcept
    {
        if (_size == 0) return _numSlots;
        while (slot < _numSlots && _slots[slot] == 0) ++slot;
        return slot;
    }

    uint64_t* _slots = nullptr;
    size_type _numSlots = 0;
    size_type _size = 0;
    unsigned _blockShift;
    std::vector<Node*> _blocks;
};

}
