#pragma once
// Insert-only hash map with a fixed bucket count, for tables that are filled
// while other threads already read them. An insert is one compare-and-swap on
// the bucket head; lookups and iteration take no lock. Entries are never
// removed or moved, so a found entry stays valid until the map dies.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <new>
#include <type_traits>
#include <utility>

#include <pthread.h>

#include <toolkit/QVBaseException.h>

#include "QVAtomicCounter.h"
#include "QVHash.h"

namespace QVBaseInternal {

// Process-private POSIX spin lock; a failed call is raised with its text.
class QVSpinLock {
public:
    QVSpinLock()
    {
        if (int rc = ::pthread_spin_init(&_lock, PTHREAD_PROCESS_PRIVATE))
            qvRaiseError("::pthread_spin_init(&_lock, PTHREAD_PROCESS_PRIVATE)", rc);
    }
    ~QVSpinLock() noexcept(false)
    {
        if (int rc = ::pthread_spin_destroy(&_lock))
            qvRaiseError("::pthread_spin_destroy(&_lock)", rc);
    }
    QVSpinLock(const QVSpinLock&) = delete;
    QVSpinLock& operator=(const QVSpinLock&) = delete;

    void lock()
    {
        if (int rc = ::pthread_spin_lock(&_lock))
            qvRaiseError("::pthread_spin_lock(&_lock)", rc);
    }
    void unlock()
    {
        if (int rc = ::pthread_spin_unlock(&_lock))
            qvRaiseError("::pthread_spin_unlock(&_lock)", rc);
    }

private:
    pthread_spinlock_t _lock;
};

// Stack of elements linked through their _pNext. push and pop take the spin
// lock; peek reads the top without it.
template <class T>
class QVThreadSafeStack {
public:
    QVThreadSafeStack() : _pHead(nullptr) {}
    QVThreadSafeStack(const QVThreadSafeStack&) = delete;
    QVThreadSafeStack& operator=(const QVThreadSafeStack&) = delete;

    void push(T* e)
    {
        _lock.lock();
        e->_pNext = _pHead.load(std::memory_order_relaxed);
        _pHead.store(e, std::memory_order_release);
        _lock.unlock();
    }
    T* pop()
    {
        _lock.lock();
        T* top = _pHead.load(std::memory_order_relaxed);
        if (top)
            _pHead.store(top->_pNext, std::memory_order_release);
        _lock.unlock();
        return top;
    }
    // The element's fields written before its push are visible to the reader.
    T* peek() const { return _pHead.load(std::memory_order_acquire); }
    bool empty() const { return peek() == nullptr; }

private:
    std::atomic<T*> _pHead;
    QVSpinLock _lock;
};

} // namespace QVBaseInternal

template <class K, class V, class H = QVHash<K>, class E = std::equal_to<K>>
class QVLiteHashMap {
public:
    typedef K key_type;
    typedef V mapped_type;
    typedef std::pair<const K, V> value_type;
    typedef size_t size_type;

    enum { DefaultSize = 32 };

    struct HashMapNode {
        HashMapNode* _pNext;
        size_t _hashValue;
        union {
            value_type _pair; // built and destroyed by the map, not by the node
        };
        HashMapNode() {}
        ~HashMapNode() {}
    };

    struct HashMapNodeBuffer {
        HashMapNodeBuffer* _pNext;
        HashMapNode* _pEnd;
        QVAtomicCounter _size; // nodes not yet handed out, minus one
        HashMapNodeBuffer(HashMapNode* end, int32_t count) : _pNext(nullptr), _pEnd(end), _size(count - 1) {}
    };

    template <bool Const>
    class Iterator {
    public:
        typedef std::forward_iterator_tag iterator_category;
        typedef typename QVLiteHashMap::value_type value_type;
        typedef std::ptrdiff_t difference_type;
        typedef std::conditional_t<Const, const value_type*, value_type*> pointer;
        typedef std::conditional_t<Const, const value_type&, value_type&> reference;

        Iterator() : _map(nullptr), _node(nullptr) {}
        Iterator(const QVLiteHashMap* map, HashMapNode* node) : _map(map), _node(node) {}
        // iterator converts to const_iterator
        template <bool C = Const, class = std::enable_if_t<C>>
        Iterator(const Iterator<false>& o) : _map(o._map), _node(o._node)
        {
        }

        reference operator*() const { return _node->_pair; }
        pointer operator->() const { return &_node->_pair; }
        Iterator& operator++()
        {
            _node = _map->_next(_node);
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator old = *this;
            ++*this;
            return old;
        }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a._node == b._node; }

    private:
        friend class QVLiteHashMap;
        template <bool>
        friend class Iterator;
        const QVLiteHashMap* _map;
        HashMapNode* _node;
    };
    typedef Iterator<false> iterator;
    typedef Iterator<true> const_iterator;

    explicit QVLiteHashMap(size_t numBuckets)
        : _pTable(nullptr), _hashFunction(), _equalFunction(), _numBuckets(_roundUp(numBuckets)), _numElements(0)
    {
        _pTable = new std::atomic<HashMapNode*>[_numBuckets];
        for (size_t i = 0; i < _numBuckets; ++i)
            _pTable[i].store(nullptr, std::memory_order_relaxed);
    }

    QVLiteHashMap(const QVLiteHashMap&) = delete;
    QVLiteHashMap& operator=(const QVLiteHashMap&) = delete;

    // Must not overlap any other use of the map.
    ~QVLiteHashMap()
    {
        if (_numElements.getValue() > 0) {
            for (size_t i = 0; i < _numBuckets; ++i)
                for (HashMapNode* n = _pTable[i].load(std::memory_order_relaxed); n; n = n->_pNext)
                    n->_pair.~value_type();
        }
        // Nodes on _freeNodes were emptied when they lost their race and live inside the buffers.
        while (HashMapNodeBuffer* b = _usedBuffers.pop())
            _freeBuffer(b);
        while (HashMapNodeBuffer* b = _activeBuffers.pop())
            _freeBuffer(b);
        delete[] _pTable;
    }

    std::pair<iterator, bool> insert(const value_type& value)
    {
        const size_t h = _hashFunction(value.first);
        std::atomic<HashMapNode*>& bucket = _pTable[h & (_numBuckets - 1)];
        HashMapNode* node = nullptr;
        for (;;) {
            HashMapNode* head = bucket.load(std::memory_order_acquire);
            if (HashMapNode* found = _findInChain(head, h, value.first)) {
                if (node) {
                    node->_pair.~value_type();
                    _freeNodes.push(node);
                }
                return {iterator(this, found), false};
            }
            if (!node) {
                if (bucket.load(std::memory_order_acquire) != head)
                    continue;
                node = new (_allocateNode()) HashMapNode;
                node->_hashValue = h;
                try {
                    new (&node->_pair) value_type(value);
                } catch (...) {
                    _freeNodes.push(node);
                    throw;
                }
            }
            node->_pNext = head;
            // Release: the node is fully built before anyone can reach it.
            if (bucket.compare_exchange_strong(head, node, std::memory_order_acq_rel, std::memory_order_acquire)) {
                _numElements.increment();
                return {iterator(this, node), true};
            }
        }
    }

    iterator find(const K& key) { return iterator(this, _find(key)); }
    const_iterator find(const K& key) const { return const_iterator(this, _find(key)); }
    size_type count(const K& key) const { return _find(key) ? 1 : 0; }

    // Also takes a type convertible to the key (a C string for a text key).
    template <class Key>
    HashMapNode* _find(const Key& key) const
    {
        if constexpr (std::is_same_v<Key, K>) {
            const size_t h = _hashFunction(key);
            return _findInChain(_pTable[h & (_numBuckets - 1)].load(std::memory_order_acquire), h, key);
        } else {
            return _find(static_cast<const K&>(K(key)));
        }
    }

    iterator begin() { return iterator(this, _first()); }
    iterator end() { return iterator(this, nullptr); }
    const_iterator begin() const { return const_iterator(this, _first()); }
    const_iterator end() const { return const_iterator(this, nullptr); }

    size_type size() const { return static_cast<size_type>(_numElements.getValue()); }
    bool empty() const { return _numElements.getValue() == 0; }

private:
    static size_t _roundUp(size_t requested)
    {
        size_t n = 1;
        while (n < requested)
            n <<= 1;
        return n;
    }

    HashMapNode* _findInChain(HashMapNode* n, size_t h, const K& key) const
    {
        for (; n; n = n->_pNext)
            if (n->_hashValue == h && _equalFunction(n->_pair.first, key))
                return n;
        return nullptr;
    }

    HashMapNode* _first() const { return _firstFrom(0); }
    HashMapNode* _firstFrom(size_t bucket) const
    {
        for (; bucket < _numBuckets; ++bucket)
            if (HashMapNode* n = _pTable[bucket].load(std::memory_order_acquire))
                return n;
        return nullptr;
    }
    HashMapNode* _next(HashMapNode* n) const
    {
        if (n->_pNext)
            return n->_pNext;
        return _firstFrom((n->_hashValue & (_numBuckets - 1)) + 1);
    }

    // Nodes follow the buffer header in the same block.
    static constexpr size_t _alignment = std::max(alignof(HashMapNodeBuffer), alignof(HashMapNode));
    static constexpr size_t _headerSize = (sizeof(HashMapNodeBuffer) + alignof(HashMapNode) - 1) & ~(alignof(HashMapNode) - 1);

    // Raw memory for one node.
    void* _allocateNode()
    {
        while (HashMapNodeBuffer* b = _activeBuffers.peek()) {
            int32_t k = b->_size.decrement();
            if (k >= 0)
                return b->_pEnd - (k + 1);
            // Exhausted: retire it, unless another thread already did and put a new one on top.
            HashMapNodeBuffer* top = _activeBuffers.pop();
            if (top == b)
                _usedBuffers.push(b);
            else if (top)
                _activeBuffers.push(top);
        }
        if (HashMapNode* n = _freeNodes.pop())
            return n;

        const int32_t c = _numElements.getValue();
        int32_t count = c < 16 ? int32_t(DefaultSize) : c < 1024 ? 2 * c : c;
        count = std::max<int32_t>(count, 1);
        void* block = ::operator new(_headerSize + size_t(count) * sizeof(HashMapNode), std::align_val_t(_alignment));
        HashMapNode* nodes = reinterpret_cast<HashMapNode*>(static_cast<char*>(block) + _headerSize);
        HashMapNodeBuffer* b = new (block) HashMapNodeBuffer(nodes + count, count);
        _activeBuffers.push(b);
        return nodes;
    }

    static void _freeBuffer(HashMapNodeBuffer* b)
    {
        b->~HashMapNodeBuffer();
        ::operator delete(static_cast<void*>(b), std::align_val_t(_alignment));
    }

    std::atomic<HashMapNode*>* _pTable;
    H _hashFunction;
    E _equalFunction;
    size_t _numBuckets;
    QVAtomicCounter _numElements;
    QVBaseInternal::QVThreadSafeStack<HashMapNodeBuffer> _activeBuffers;
    QVBaseInternal::QVThreadSafeStack<HashMapNodeBuffer> _usedBuffers;
    QVBaseInternal::QVThreadSafeStack<HashMapNode> _freeNodes;
};
