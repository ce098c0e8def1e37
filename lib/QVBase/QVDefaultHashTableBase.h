#pragma once
// Storage engine of the chained hash containers: a power-of-two array of
// bucket heads, one singly linked chain per bucket. Each node keeps the full
// hash of its element, so growing, copying and erasing never hash again.
// Keys are unknown here; the containers hash, pick buckets and compare.
// No locking: one thread at a time.
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <new>
#include <utility>

namespace QVBaseInternal {

template <class V, class A>
class QVDefaultHashTableBase {
public:
    struct HashTableNode {
        template <class... Args>
        explicit HashTableNode(Args&&... args)
            : _pNext(nullptr), _hashValue(0), _value(std::forward<Args>(args)...)
        {
        }

        HashTableNode* _pNext;
        size_t _hashValue;
        V _value;
    };

    using value_type = V;
    using allocator_type = A;
    using size_type = size_t;
    using difference_type = std::ptrdiff_t;
    using reference = V&;
    using const_reference = const V&;
    using pointer = V*;
    using const_pointer = const V*;
    using link_type = HashTableNode*;

    enum { DefaultSize = 16 };

    class const_iterator;

    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = V;
        using difference_type = std::ptrdiff_t;
        using pointer = V*;
        using reference = V&;

        iterator() noexcept : _pHashTable(nullptr), _pNode(nullptr) {}
        iterator(const QVDefaultHashTableBase* t, HashTableNode* n) noexcept : _pHashTable(t), _pNode(n) {}

        reference operator*() const noexcept { return _pNode->_value; }
        pointer operator->() const noexcept { return std::addressof(_pNode->_value); }
        iterator& operator++() noexcept
        {
            _pHashTable->_setToNext(_pNode);
            return *this;
        }
        iterator operator++(int) noexcept
        {
            iterator r(*this);
            ++*this;
            return r;
        }
        friend bool operator==(const iterator& a, const iterator& b) noexcept { return a._pNode == b._pNode; }

    private:
        friend class QVDefaultHashTableBase;
        friend class const_iterator;
        const QVDefaultHashTableBase* _pHashTable;
        HashTableNode* _pNode;
    };

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = V;
        using difference_type = std::ptrdiff_t;
        using pointer = const V*;
        using reference = const V&;

        const_iterator() noexcept : _pHashTable(nullptr), _pNode(nullptr) {}
        const_iterator(const QVDefaultHashTableBase* t, HashTableNode* n) noexcept : _pHashTable(t), _pNode(n) {}
        const_iterator(const iterator& it) noexcept : _pHashTable(it._pHashTable), _pNode(it._pNode) {}

        reference operator*() const noexcept { return _pNode->_value; }
        pointer operator->() const noexcept { return std::addressof(_pNode->_value); }
        const_iterator& operator++() noexcept
        {
            _pHashTable->_setToNext(_pNode);
            return *this;
        }
        const_iterator operator++(int) noexcept
        {
            const_iterator r(*this);
            ++*this;
            return r;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) noexcept
        {
            return a._pNode == b._pNode;
        }

    private:
        friend class QVDefaultHashTableBase;
        const QVDefaultHashTableBase* _pHashTable;
        HashTableNode* _pNode;
    };

    class const_local_iterator;

    class local_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = V;
        using difference_type = std::ptrdiff_t;
        using pointer = V*;
        using reference = V&;

        local_iterator() noexcept : _pNode(nullptr) {}
        explicit local_iterator(HashTableNode* n) noexcept : _pNode(n) {}

        reference operator*() const noexcept { return _pNode->_value; }
        pointer operator->() const noexcept { return std::addressof(_pNode->_value); }
        local_iterator& operator++() noexcept
        {
            _pNode = _pNode->_pNext;
            return *this;
        }
        local_iterator operator++(int) noexcept
        {
            local_iterator r(*this);
            _pNode = _pNode->_pNext;
            return r;
        }
        friend bool operator==(const local_iterator& a, const local_iterator& b) noexcept
        {
            return a._pNode == b._pNode;
        }

    private:
        friend class const_local_iterator;
        HashTableNode* _pNode;
    };

    class const_local_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = V;
        using difference_type = std::ptrdiff_t;
        using pointer = const V*;
        using reference = const V&;

        const_local_iterator() noexcept : _pNode(nullptr) {}
        explicit const_local_iterator(const HashTableNode* n) noexcept : _pNode(n) {}
        const_local_iterator(const local_iterator& it) noexcept : _pNode(it._pNode) {}

        reference operator*() const noexcept { return _pNode->_value; }
        pointer operator->() const noexcept { return std::addressof(_pNode->_value); }
        const_local_iterator& operator++() noexcept
        {
            _pNode = _pNode->_pNext;
            return *this;
        }
        const_local_iterator operator++(int) noexcept
        {
            const_local_iterator r(*this);
            _pNode = _pNode->_pNext;
            return r;
        }
        friend bool operator==(const const_local_iterator& a, const const_local_iterator& b) noexcept
        {
            return a._pNode == b._pNode;
        }

    private:
        const HashTableNode* _pNode;
    };

    QVDefaultHashTableBase() { _createHashTable(DefaultSize); }
    explicit QVDefaultHashTableBase(size_type n) { _createHashTable(_roundedBucketCount(n)); }

    QVDefaultHashTableBase(const QVDefaultHashTableBase& other)
    {
        _createHashTable(other._numBuckets);
        try {
            _copyHashTable(other);
        } catch (...) {
            // No destructor runs for a half-built object: release what was copied.
            clear();
            _freeBuckets(_pTable, _numBuckets);
            throw;
        }
    }

    QVDefaultHashTableBase& operator=(const QVDefaultHashTableBase& other)
    {
        if (this != &other) {
            clear();
            _copyHashTable(other);
        }
        return *this;
    }

    ~QVDefaultHashTableBase()
    {
        clear();
        _freeBuckets(_pTable, _numBuckets);
    }

    size_type size() const noexcept { return _numElements; }
    bool empty() const noexcept { return _numElements == 0; }
    size_type bucket_count() const noexcept { return _numBuckets; }
    size_type resize_factor() const noexcept { return _resizeFactor; }
    size_type max_num_buckets() const noexcept { return _maxNumBuckets; }
    size_type max_bucket_count() const noexcept { return _maxNumBuckets; }
    size_type bucket_size(size_type n) const noexcept
    {
        size_type len = 0;
        for (const HashTableNode* p = _pTable[n]; p; p = p->_pNext) ++len;
        return len;
    }

    // Number of elements the table holds before its next growth.
    size_type capacity() const noexcept { return _resizeThreshold; }
    // Share of buckets that hold at least one element.
    float fill_ratio() const noexcept
    {
        size_type used = 0;
        for (size_type i = 0; i < _numBuckets; ++i) used += _pTable[i] != nullptr;
        return static_cast<float>(used) / static_cast<float>(_numBuckets);
    }
    float load_factor() const noexcept
    {
        return static_cast<float>(_numElements) / static_cast<float>(_numBuckets);
    }
    float max_load_factor() const noexcept { return static_cast<float>(_resizeFactor); }
    // The growth factor is fixed; a requested load factor is not applied.
    void max_load_factor(float) noexcept {}
    void resize_factor(size_type n) noexcept
    {
        _resizeFactor = n == 0 ? 1 : n;
        _resizeThreshold = _numBuckets * _resizeFactor;
    }
    void max_num_buckets(size_type n) noexcept { _maxNumBuckets = n; }
    void rehash(size_type n) { resize(n); }
    allocator_type get_allocator() const noexcept { return allocator_type(); }
    size_type max_size() const noexcept { return std::allocator_traits<NodeAlloc>::max_size(_nodeAlloc); }
    size_type getMemoryConsumption() const noexcept
    {
        return sizeof(*this) + _numBuckets * sizeof(link_type) + _numElements * sizeof(HashTableNode);
    }

    iterator begin() noexcept
    {
        HashTableNode* n;
        _setToFirst(n);
        return iterator(this, n);
    }
    const_iterator begin() const noexcept
    {
        HashTableNode* n;
        _setToFirst(n);
        return const_iterator(this, n);
    }
    iterator end() noexcept { return iterator(this, nullptr); }
    const_iterator end() const noexcept { return const_iterator(this, nullptr); }
    local_iterator begin(size_type n) noexcept { return local_iterator(_pTable[n]); }
    const_local_iterator begin(size_type n) const noexcept { return const_local_iterator(_pTable[n]); }
    local_iterator end(size_type) noexcept { return local_iterator(nullptr); }
    const_local_iterator end(size_type) const noexcept { return const_local_iterator(nullptr); }

    // Grows to the power-of-two multiple of the current count that covers n;
    // never shrinks and never passes _maxNumBuckets.
    void resize(size_type n)
    {
        if (n <= _numBuckets) return;
        const size_type target = std::min<size_type>(n, kMaxRequest);
        size_type m = _numBuckets;
        while (m < target) m *= 2;
        if (m > _maxNumBuckets) return;
        HashTableNode** table = _allocBuckets(m);
        const size_type mask = m - 1;
        for (size_type i = 0; i < _numBuckets; ++i) {
            _prefetchHead(i + kPrefetchAhead);
            HashTableNode* p = _pTable[i];
            while (p) {
                HashTableNode* next = p->_pNext;
                HashTableNode*& head = table[p->_hashValue & mask];
                p->_pNext = head;
                head = p;
                p = next;
            }
        }
        _freeBuckets(_pTable, _numBuckets);
        _pTable = table;
        _numBuckets = m;
        _resizeThreshold = m * _resizeFactor;
    }

    void clear() noexcept
    {
        if (_numElements == 0) return;
        for (size_type i = 0; i < _numBuckets; ++i) {
            _prefetchHead(i + kPrefetchAhead);
            HashTableNode* p = _pTable[i];
            while (p) {
                HashTableNode* next = p->_pNext;
                _destroyNode(p);
                p = next;
            }
            _pTable[i] = nullptr;
        }
        _numElements = 0;
    }

    void swap(QVDefaultHashTableBase& other) noexcept { _swapHashTable(other); }

    iterator erase(iterator it)
    {
        HashTableNode* n = it._pNode;
        _setToNext(it._pNode);
        _removeElement(n);
        return it;
    }
    const_iterator erase(const_iterator it)
    {
        HashTableNode* n = it._pNode;
        _setToNext(it._pNode);
        _removeElement(n);
        return it;
    }
    iterator erase(iterator first, iterator last)
    {
        while (first != last) first = erase(first);
        return last;
    }
    const_iterator erase(const_iterator first, const_iterator last)
    {
        while (first != last) first = erase(first);
        return last;
    }

    static HashTableNode* extractIterator(iterator it) noexcept { return it._pNode; }
    static HashTableNode* extractIterator(const_iterator it) noexcept { return it._pNode; }

protected:
    using NodeAlloc = typename std::allocator_traits<A>::template rebind_alloc<HashTableNode>;
    using NodeTraits = std::allocator_traits<NodeAlloc>;
    using BucketAlloc = typename std::allocator_traits<A>::template rebind_alloc<HashTableNode*>;
    using BucketTraits = std::allocator_traits<BucketAlloc>;

    // Largest count a request is rounded up to, and the largest array whose
    // size in bytes still fits a size_t.
    static constexpr size_type kMaxRequest = size_type(1) << 29;
    static constexpr size_type kMaxArray = (size_type(1) << 61) - 1;

    static size_type _roundedBucketCount(size_type n) noexcept
    {
        const size_type target = std::min(n, kMaxRequest);
        size_type m = 1;
        while (m < target) m *= 2;
        return m;
    }

    void _createHashTable(size_type n)
    {
        _numElements = 0;
        _numBuckets = 0;
        _resizeFactor = 4;
        _maxNumBuckets = 524288;
        _pTable = nullptr;
        if (n == 0) n = 1;
        _pTable = _allocBuckets(n);
        _numBuckets = n;
        _resizeThreshold = n * _resizeFactor;
    }

    // Only on an empty table: what the heads held is not freed.
    void _copyHashTable(const QVDefaultHashTableBase& other)
    {
        if (_numBuckets != other._numBuckets) {
            _addAllFrom(other);
            return;
        }
        for (size_type i = 0; i < _numBuckets; ++i) {
            _pTable[i] = nullptr;
            for (const HashTableNode* p = other._pTable[i]; p; p = p->_pNext) {
                HashTableNode* n = _getNode(p->_value);
                n->_hashValue = p->_hashValue;
                n->_pNext = _pTable[i];
                _pTable[i] = n;
                // Counted as linked so that a throwing copy leaves a table clear() can free.
                ++_numElements;
            }
        }
        _numElements = other._numElements;
    }

    // Copies every node of other without comparing keys.
    void _addAllFrom(const QVDefaultHashTableBase& other)
    {
        const size_type total = _numElements + other._numElements;
        if (_numBuckets * _resizeFactor < total) resize(total / _resizeFactor);
        const size_type mask = _numBuckets - 1;
        for (size_type i = 0; i < other._numBuckets; ++i) {
            for (const HashTableNode* p = other._pTable[i]; p; p = p->_pNext) {
                HashTableNode* n = _getNode(p->_value);
                n->_hashValue = p->_hashValue;
                HashTableNode*& head = _pTable[p->_hashValue & mask];
                n->_pNext = head;
                head = n;
                ++_numElements;
            }
        }
    }

    HashTableNode* _getNode(const V& v) { return _makeNode(v); }

    template <class... Args>
    HashTableNode* _makeNode(Args&&... args)
    {
        HashTableNode* n = NodeTraits::allocate(_nodeAlloc, 1);
        try {
            NodeTraits::construct(_nodeAlloc, n, std::forward<Args>(args)...);
        } catch (...) {
            NodeTraits::deallocate(_nodeAlloc, n, 1);
            throw;
        }
        return n;
    }

    void _putNode(HashTableNode* n) noexcept
    {
        _destroyNode(n);
        --_numElements;
    }

    void _removeElement(HashTableNode* n) noexcept
    {
        HashTableNode** link = &_pTable[n->_hashValue & (_numBuckets - 1)];
        while (*link != n) link = &(*link)->_pNext;
        *link = n->_pNext;
        _putNode(n);
    }

    void _setToFirst(HashTableNode*& n) const noexcept
    {
        n = nullptr;
        if (_numElements == 0) return;
        for (size_type i = 0; i < _numBuckets; ++i) {
            if (_pTable[i]) {
                n = _pTable[i];
                return;
            }
        }
    }

    void _setToNext(HashTableNode*& n) const noexcept
    {
        if (n->_pNext) {
            n = n->_pNext;
            return;
        }
        for (size_type i = (n->_hashValue & (_numBuckets - 1)) + 1; i < _numBuckets; ++i) {
            if (_pTable[i]) {
                n = _pTable[i];
                return;
            }
        }
        n = nullptr;
    }

    void _swapHashTable(QVDefaultHashTableBase& other) noexcept
    {
        std::swap(_pTable, other._pTable);
        std::swap(_numBuckets, other._numBuckets);
        std::swap(_numElements, other._numElements);
        std::swap(_resizeThreshold, other._resizeThreshold);
        std::swap(_resizeFactor, other._resizeFactor);
        std::swap(_maxNumBuckets, other._maxNumBuckets);
    }

    // Ensures room for n elements without growth.
    void _reserve(size_type n) { resize((n + _resizeFactor - 1) / _resizeFactor); }

    // Growth rule of every adding insertion: count, grow when the count passes
    // the threshold, then build the node and link it at the head of its chain.
    // On failure the count is restored (the array may already have doubled).
    template <class... Args>
    HashTableNode* _addAtHead(size_type h, Args&&... args)
    {
        ++_numElements;
        HashTableNode* n;
        try {
            if (_numElements > _resizeThreshold) resize(2 * _numBuckets);
            n = _makeNode(std::forward<Args>(args)...);
        } catch (...) {
            --_numElements;
            throw;
        }
        n->_hashValue = h;
        HashTableNode*& head = _pTable[h & (_numBuckets - 1)];
        n->_pNext = head;
        head = n;
        return n;
    }

    HashTableNode* _bucketHead(size_type h) const noexcept { return _pTable[h & (_numBuckets - 1)]; }

    // Walks over all buckets touch nodes scattered over the heap; fetching a
    // head some buckets early overlaps those misses.
    static constexpr size_type kPrefetchAhead = 8;
    void _prefetchHead(size_type i) const noexcept
    {
        if (i < _numBuckets) __builtin_prefetch(_pTable[i]);
    }

    [[no_unique_address]] BucketAlloc _bucketAlloc;
    [[no_unique_address]] NodeAlloc _nodeAlloc;
    HashTableNode** _pTable;
    size_t _numBuckets;
    size_t _numElements;
    size_t _resizeThreshold;
    size_t _resizeFactor;
    size_t _maxNumBuckets;

private:
    HashTableNode** _allocBuckets(size_type n)
    {
        if (n > kMaxArray) throw std::bad_alloc();
        HashTableNode** t = BucketTraits::allocate(_bucketAlloc, n);
        std::fill_n(t, n, nullptr);
        return t;
    }

    void _freeBuckets(HashTableNode** t, size_type n) noexcept
    {
        if (t) BucketTraits::deallocate(_bucketAlloc, t, n);
    }

    void _destroyNode(HashTableNode* n) noexcept
    {
        NodeTraits::destroy(_nodeAlloc, n);
        NodeTraits::deallocate(_nodeAlloc, n, 1);
    }
};

} // namespace QVBaseInternal
