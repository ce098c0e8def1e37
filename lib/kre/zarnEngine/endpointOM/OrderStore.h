#pragma once
// The order store: each OrderUUId the handler has seen, with its mapped value
// (the highest accepted OrderVId and the live order or none).
//
// Entries are never erased, so they sit in nodes handed out one after the
// other from blocks that the store keeps until it is destroyed; the blocks
// for as many entries as buckets are made with the table, so the sized number
// of new requests costs no allocation, and an entry never moves.
//
// Each bucket heads a chain of node numbers; a lookup compares the stored
// hash first, then the key bytes; a new entry goes to the head of its
// bucket's chain. Sizing: the smallest power of two that is at least the
// requested count, between 1 and 2^29. The resize factor is 4: when an
// insertion brings the entries above 4 x the bucket count, the bucket count
// doubles while the doubled count stays within 2^19; beyond that the chains
// grow, so a store sized at 2^19 buckets or more never rebuilds its table.
// A walk visits the buckets in index order, each chain from its head.
// Large tables and blocks ask for huge pages. One thread at a time.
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
    static constexpr size_type ResizeFactor = 4;
    static constexpr size_type GrowthLimit = size_type(1) << 19;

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
        Iterator(Store* s, uint32_t node, size_type bucket) noexcept
            : _store(s), _value(node != 0 ? &s->node(node).value : nullptr), _node(node), _bucket(bucket)
        {
        }
        operator Iterator<true>() const noexcept
            requires(!Const)
        {
            return {_store, _node, _bucket};
        }

        reference operator*() const noexcept { return *_value; }
        pointer operator->() const noexcept { return _value; }
        // Only while the store gains no entry.
        Iterator& operator++() noexcept
        {
            _node = _store->node(_node).next;
            if (_node == 0) {
                _bucket = _store->occupiedFrom(_bucket + 1);
                _node = _store->headOf(_bucket);
            }
            _value = _node != 0 ? &_store->node(_node).value : nullptr;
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
        // The entry, which never moves, its node and its bucket.
        pointer _value = nullptr;
        uint32_t _node = 0;
        size_type _bucket = 0;
    };
    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;

    OrderStore() : OrderStore(DefaultSize) {}
    // A store of the smallest power-of-two bucket count that covers `requests`.
    explicit OrderStore(size_type requests) : _blockShift(blockShiftFor(roundedBucketCount(requests)))
    {
        const size_type buckets = roundedBucketCount(requests);
        _heads = allocateHeads(buckets);
        _numBuckets = buckets;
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
        std::swap(_heads, other._heads);
        std::swap(_numBuckets, other._numBuckets);
        std::swap(_size, other._size);
        std::swap(_blockShift, other._blockShift);
        _blocks.swap(other._blocks);
    }

    size_type size() const noexcept { return _size; }
    bool empty() const noexcept { return _size == 0; }
    size_type bucket_count() const noexcept { return _numBuckets; }
    // Entries the blocks made so far hold.
    size_type node_capacity() const noexcept { return _blocks.size() << _blockShift; }

    // A present key is answered with its entry, which stays untouched.
    [[gnu::always_inline]] std::pair<iterator, bool> insert(const value_type& v)
    {
        const uint64_t h = QVHash<QVUuid>::hash(v.first);
        size_type bucket = h & (_numBuckets - 1);
        if (const uint32_t n = lookup(bucket, h, v.first)) return {iterator(this, n, bucket), false};
        const uint32_t n = add(bucket, h, v);
        if (_size > ResizeFactor * _numBuckets && 2 * _numBuckets <= GrowthLimit) [[unlikely]] {
            grow();
            bucket = h & (_numBuckets - 1);
        }
        return {iterator(this, n, bucket), true};
    }

    // Asks for the bucket head of `k` ahead of an insert or find of it (the
    // one cache miss of either on a large table). Only a hint.
    void prefetch(const QVUuid& k) const noexcept
    {
        const uint64_t h = QVHash<QVUuid>::hash(k);
        __builtin_prefetch(&_heads[h & (_numBuckets - 1)], 1);
    }

    iterator find(const QVUuid& k) noexcept
    {
        const uint64_t h = QVHash<QVUuid>::hash(k);
        const size_type bucket = h & (_numBuckets - 1);
        const uint32_t n = lookup(bucket, h, k);
        return n != 0 ? iterator(this, n, bucket) : end();
    }
    const_iterator find(const QVUuid& k) const noexcept
    {
        const uint64_t h = QVHash<QVUuid>::hash(k);
        const size_type bucket = h & (_numBuckets - 1);
        const uint32_t n = lookup(bucket, h, k);
        return n != 0 ? const_iterator(this, n, bucket) : end();
    }
    size_type count(const QVUuid& k) const noexcept
    {
        const uint64_t h = QVHash<QVUuid>::hash(k);
        return lookup(h & (_numBuckets - 1), h, k) != 0 ? 1 : 0;
    }

    iterator begin() noexcept
    {
        const size_type bucket = occupiedFrom(0);
        return iterator(this, headOf(bucket), bucket);
    }
    const_iterator begin() const noexcept
    {
        const size_type bucket = occupiedFrom(0);
        return const_iterator(this, headOf(bucket), bucket);
    }
    iterator end() noexcept { return iterator(this, 0, _numBuckets); }
    const_iterator end() const noexcept { return const_iterator(this, 0, _numBuckets); }

private:
    // Node numbers start at 1; 0 ends a chain.
    struct Node {
        value_type value;
        uint64_t hash;
        uint32_t next;
    };
    static_assert(std::is_trivially_destructible_v<Node>, "nodes are dropped with their blocks");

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

    static uint32_t* allocateHeads(size_type n)
    {
        auto* s = static_cast<uint32_t*>(storeDetail::allocateLarge(n * sizeof(uint32_t)));
        std::memset(s, 0, n * sizeof(uint32_t));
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
        storeDetail::releaseLarge(_heads, _numBuckets * sizeof(uint32_t));
        _heads = nullptr;
    }

    Node& node(uint32_t n) const noexcept
    {
        const size_type i = n - 1;
        return _blocks[i >> _blockShift][i & (blockSize() - 1)];
    }
    uint32_t headOf(size_type bucket) const noexcept { return bucket < _numBuckets ? _heads[bucket] : 0; }

    // The node that holds k in its bucket's chain, or 0.
    [[gnu::always_inline]] uint32_t lookup(size_type bucket, uint64_t h, const QVUuid& k) const noexcept
    {
        for (uint32_t n = _heads[bucket]; n != 0;) {
            const Node& e = node(n);
            if (e.hash == h && e.value.first == k) return n;
            n = e.next;
        }
        return 0;
    }

    uint32_t add(size_type bucket, uint64_t h, const value_type& v)
    {
        if (_size == node_capacity()) [[unlikely]] addBlock();
        const auto n = static_cast<uint32_t>(_size + 1);
        ::new (static_cast<void*>(&node(n))) Node{v, h, _heads[bucket]};
        _heads[bucket] = n;
        ++_size;
        return n;
    }

    // Twice the buckets; the entries are chained again in node order, each
    // at the head of its new chain.
    [[gnu::noinline]] void grow()
    {
        const size_type m = 2 * _numBuckets;
        uint32_t* heads = allocateHeads(m);
        for (size_type i = 1; i <= _size; ++i) {
            Node& e = node(static_cast<uint32_t>(i));
            const size_type bucket = e.hash & (m - 1);
            e.next = heads[bucket];
            heads[bucket] = static_cast<uint32_t>(i);
        }
        storeDetail::releaseLarge(_heads, _numBuckets * sizeof(uint32_t));
        _heads = heads;
        _numBuckets = m;
    }

    size_type occupiedFrom(size_type bucket) const noexcept
    {
        if (_size == 0) return _numBuckets;
        while (bucket < _numBuckets && _heads[bucket] == 0) ++bucket;
        return bucket;
    }

    uint32_t* _heads = nullptr;
    size_type _numBuckets = 0;
    size_type _size = 0;
    unsigned _blockShift;
    std::vector<Node*> _blocks;
};

}
