#pragma once
// Doubly linked list whose nodes come from a per-list cache, so that a list
// which grows and shrinks around a steady size stops touching the heap.
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <list>
#include <memory>
#include <new>
#include <utility>

namespace QVBaseInternal {

struct Link {
    Link* _next;
    Link* _prev;

    Link() : _next(this), _prev(this) {}
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    bool empty() const { return _next == this; }
    void reInit() { _next = _prev = this; }
};

// The element lives in a union so that a node can sit in the cache without one.
template <class T>
struct ListNode : Link {
    union {
        T _value;
    };

    ListNode() {}
    ~ListNode() {}
    ListNode(const ListNode&) = delete;
    ListNode& operator=(const ListNode&) = delete;
};

// Links `node` in front of `pos`.
inline void linkBefore(Link* pos, Link* node) {
    node->_next = pos;
    node->_prev = pos->_prev;
    pos->_prev->_next = node;
    pos->_prev = node;
}

inline void unlink(Link* node) {
    node->_prev->_next = node->_next;
    node->_next->_prev = node->_prev;
}

template <class T>
class MemoryManager {
public:
    typedef ListNode<T> node_type;

    static constexpr std::uint64_t defaultMaxNodes() { return 4096 / sizeof(node_type); }

    explicit MemoryManager(std::uint64_t maxNodes = defaultMaxNodes())
        : _nodeCount(0), _maxNodes(maxNodes), _freeList(nullptr) {}
    MemoryManager(const MemoryManager&) = delete;
    MemoryManager& operator=(const MemoryManager&) = delete;
    ~MemoryManager() { trimTo(0); }

    node_type* allocNode() {
        if (_freeList) {
            Link* l = _freeList;
            _freeList = l->_next;
            --_nodeCount;
            return static_cast<node_type*>(l);
        }
        return new node_type;
    }

    node_type* createNode(const T& value) {
        node_type* n = allocNode();
        n->reInit();
        try {
            ::new (static_cast<void*>(std::addressof(n->_value))) T(value);
        } catch (...) {
            freeNode(n);
            throw;
        }
        return n;
    }

    void destroyNode(node_type* n) {
        try {
            std::destroy_at(std::addressof(n->_value));
        } catch (...) {
            freeNode(n);
            throw;
        }
        freeNode(n);
    }

    // The test comes before the increment: the cache keeps up to _maxNodes + 1.
    void freeNode(Link* l) {
        if (_nodeCount > _maxNodes) {
            delete static_cast<node_type*>(l);
            return;
        }
        ++_nodeCount;
        l->_next = _freeList;
        _freeList = l;
    }

    std::uint64_t getMaxNodes() const { return _maxNodes; }

    // A lower cap gives back the surplus at once rather than holding it.
    void setMaxNodes(std::uint64_t n) {
        _maxNodes = n;
        if (_nodeCount > n + 1)
            trimTo(n + 1);
    }

    std::uint64_t nodeCount() const { return _nodeCount; }

    void swap(MemoryManager& o) {
        std::swap(_nodeCount, o._nodeCount);
        std::swap(_maxNodes, o._maxNodes);
        std::swap(_freeList, o._freeList);
    }

private:
    void trimTo(std::uint64_t keep) {
        while (_nodeCount > keep) {
            Link* l = _freeList;
            _freeList = l->_next;
            --_nodeCount;
            delete static_cast<node_type*>(l);
        }
    }

    std::uint64_t _nodeCount;
    std::uint64_t _maxNodes;
    Link* _freeList;
};

template <class T>
class FastListConstIter;

template <class T>
class FastListIter {
public:
    typedef std::bidirectional_iterator_tag iterator_category;
    typedef T value_type;
    typedef std::ptrdiff_t difference_type;
    typedef T* pointer;
    typedef T& reference;

    FastListIter() : _node(nullptr) {}
    explicit FastListIter(Link* n) : _node(n) {}

    reference operator*() const { return static_cast<ListNode<T>*>(_node)->_value; }
    pointer operator->() const { return std::addressof(**this); }

    FastListIter& operator++() { _node = _node->_next; return *this; }
    FastListIter operator++(int) { FastListIter t(*this); _node = _node->_next; return t; }
    FastListIter& operator--() { _node = _node->_prev; return *this; }
    FastListIter operator--(int) { FastListIter t(*this); _node = _node->_prev; return t; }

    friend bool operator==(const FastListIter& a, const FastListIter& b) { return a._node == b._node; }

    Link* node() const { return _node; }

private:
    Link* _node;
};

template <class T>
class FastListConstIter {
public:
    typedef std::bidirectional_iterator_tag iterator_category;
    typedef T value_type;
    typedef std::ptrdiff_t difference_type;
    typedef const T* pointer;
    typedef const T& reference;

    FastListConstIter() : _node(nullptr) {}
    explicit FastListConstIter(const Link* n) : _node(n) {}
    FastListConstIter(const FastListIter<T>& i) : _node(i.node()) {}

    reference operator*() const { return static_cast<const ListNode<T>*>(_node)->_value; }
    pointer operator->() const { return std::addressof(**this); }

    FastListConstIter& operator++() { _node = _node->_next; return *this; }
    FastListConstIter operator++(int) { FastListConstIter t(*this); _node = _node->_next; return t; }
    FastListConstIter& operator--() { _node = _node->_prev; return *this; }
    FastListConstIter operator--(int) { FastListConstIter t(*this); _node = _node->_prev; return t; }

    friend bool operator==(const FastListConstIter& a, const FastListConstIter& b) {
        return a._node == b._node;
    }

    const Link* node() const { return _node; }

private:
    const Link* _node;
};

// A policy that can mark its count stale instead of counting a spliced range.
template <class P>
concept SpliceSizePolicy = requires(P& p, const P& cp) {
    p.invalidateSize();
    { cp.isValidSize() } -> std::convertible_to<bool>;
};

}  // namespace QVBaseInternal

class QVFastListO1Size {
public:
    void addElements(std::uint64_t n) { _numElements += n; }
    void removeElements(std::uint64_t n) { _numElements -= n; }
    std::uint64_t elements() const { return _numElements; }
    void setSize(std::uint64_t n) { _numElements = n; }
    void swap(QVFastListO1Size& o) { std::swap(_numElements, o._numElements); }

private:
    std::uint64_t _numElements = 0;
};

// Range splices leave the count stale; the list recounts on the next size().
class QVFastListO1Splice {
public:
    void addElements(std::uint64_t n) { _numElements += n; }
    void removeElements(std::uint64_t n) { _numElements -= n; }
    std::uint64_t elements() const { return _numElements; }
    void invalidateSize() { _isValid = false; }
    bool isValidSize() const { return _isValid; }
    void setSize(std::uint64_t n) {
        _numElements = n;
        _isValid = true;
    }
    void swap(QVFastListO1Splice& o) {
        std::swap(_numElements, o._numElements);
        std::swap(_isValid, o._isValid);
    }

private:
    std::uint64_t _numElements = 0;
    bool _isValid = true;
};

template <class T, class Policy = QVFastListO1Size>
class QVFastList {
    template <class, class>
    friend class QVFastList;

public:
    typedef T value_type;
    typedef Policy policy_type;
    typedef T* pointer;
    typedef const T* const_pointer;
    typedef T& reference;
    typedef const T& const_reference;
    typedef std::size_t size_type;
    typedef std::ptrdiff_t difference_type;
    typedef QVBaseInternal::ListNode<T> list_node;
    typedef QVBaseInternal::Link link_type;
    typedef QVBaseInternal::FastListIter<T> iterator;
    typedef QVBaseInternal::FastListConstIter<T> const_iterator;
    typedef std::reverse_iterator<iterator> reverse_iterator;
    typedef std::reverse_iterator<const_iterator> const_reverse_iterator;

    QVFastList() {}

    QVFastList(size_type n, const T& value) {
        init(_link, n, value);
        _policy.setSize(n);
    }

    QVFastList(const QVFastList& o) : _memoryManager(o.getMaxNodes()) { copyFrom(o.begin(), o.end()); }

    template <class P2>
    QVFastList(const QVFastList<T, P2>& o) : _memoryManager(o.getMaxNodes()) {
        copyFrom(o.begin(), o.end());
    }

    QVFastList(const std::list<T>& o) { copyFrom(o.begin(), o.end()); }

    ~QVFastList() {
        clear(_link);
        _policy.setSize(0);
    }

    QVFastList& operator=(const QVFastList& o) {
        if (this != &o)
            assignmentHelper(o.begin(), o.end());
        return *this;
    }

    template <class P2>
    QVFastList& operator=(const QVFastList<T, P2>& o) {
        assignmentHelper(o.begin(), o.end());
        return *this;
    }

    QVFastList& operator=(const std::list<T>& o) {
        assignmentHelper(o.begin(), o.end());
        return *this;
    }

    void assign(size_type n, const T& value) {
        iterator i = begin();
        for (; i != end() && n > 0; ++i, --n)
            *i = value;
        if (n > 0)
            insert(end(), n, value);
        else
            erase(i, end());
    }

    iterator begin() { return iterator(_link._next); }
    const_iterator begin() const { return const_iterator(_link._next); }
    iterator end() { return iterator(&_link); }
    const_iterator end() const { return const_iterator(&_link); }
    reverse_iterator rbegin() { return reverse_iterator(end()); }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    reverse_iterator rend() { return reverse_iterator(begin()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

    reference front() { return *begin(); }
    const_reference front() const { return *begin(); }
    reference back() { return *iterator(_link._prev); }
    const_reference back() const { return *const_iterator(_link._prev); }

    bool empty() const { return _link.empty(); }

    size_type size() const {
        if constexpr (QVBaseInternal::SpliceSizePolicy<Policy>) {
            if (!_policy.isValidSize())
                _policy.setSize(countRing(_link));
        }
        return _policy.elements();
    }

    size_type max_size() const { return std::numeric_limits<size_type>::max() / sizeof(list_node); }

    void push_back(const T& value) {
        QVBaseInternal::linkBefore(&_link, _memoryManager.createNode(value));
        _policy.addElements(1);
    }

    void push_front(const T& value) {
        QVBaseInternal::linkBefore(_link._next, _memoryManager.createNode(value));
        _policy.addElements(1);
    }

    void pop_front() { erase(begin()); }
    void pop_back() { erase(iterator(_link._prev)); }

    iterator insert(const_iterator pos, const T& value) {
        list_node* n = _memoryManager.createNode(value);
        QVBaseInternal::linkBefore(mutableLink(pos), n);
        _policy.addElements(1);
        return iterator(n);
    }

    // All copies are made before any is linked, so a throwing copy changes nothing.
    iterator insert(const_iterator pos, size_type n, const T& value) {
        QVBaseInternal::Link* at = mutableLink(pos);
        if (n == 0)
            return iterator(at);
        QVBaseInternal::Link ring;
        init(ring, n, value);
        QVBaseInternal::Link* first = ring._next;
        spliceBefore(at, first, &ring);
        _policy.addElements(n);
        return iterator(first);
    }

    iterator erase(const_iterator pos) {
        QVBaseInternal::Link* l = mutableLink(pos);
        QVBaseInternal::Link* next = l->_next;
        QVBaseInternal::unlink(l);
        _policy.removeElements(1);
        _memoryManager.destroyNode(static_cast<list_node*>(l));
        return iterator(next);
    }

    iterator erase(const_iterator first, const_iterator last) {
        while (first != last)
            first = erase(first);
        return iterator(mutableLink(last));
    }

    void remove(const T& value) { removeDispatch(value); }

    void resize(size_type n) { resizeDispatch(n, T()); }
    void resize(size_type n, const T& value) { resizeDispatch(n, value); }

    void reverse() { reverseDispatch(); }

    void splice(const_iterator pos, QVFastList& other) {
        if (&other == this || other.empty())
            return;
        if constexpr (QVBaseInternal::SpliceSizePolicy<Policy>) {
            if (!other._policy.isValidSize())
                _policy.invalidateSize();
        }
        _policy.addElements(other._policy.elements());
        spliceBefore(mutableLink(pos), other._link._next, &other._link);
        other._policy.setSize(0);
    }

    void splice(const_iterator pos, QVFastList& other, const_iterator it) {
        QVBaseInternal::Link* l = mutableLink(it);
        QVBaseInternal::Link* at = mutableLink(pos);
        if (at == l || at == l->_next)
            return;
        spliceBefore(at, l, l->_next);
        if (&other != this) {
            other._policy.removeElements(1);
            _policy.addElements(1);
        }
    }

    void splice(const_iterator pos, QVFastList& other, const_iterator first, const_iterator last) {
        doSplice(mutableLink(pos), other, mutableLink(first), mutableLink(last));
    }

    void swap(QVFastList& o) {
        swapStartLinks(_link, o._link);
        _memoryManager.swap(o._memoryManager);
        _policy.swap(o._policy);
    }

    void unique() { unique(std::equal_to<T>()); }

    template <class BinaryPredicate>
    void unique(BinaryPredicate same) {
        iterator i = begin();
        if (i == end())
            return;
        iterator next = std::next(i);
        while (next != end()) {
            if (same(*i, *next)) {
                next = erase(next);
            } else {
                i = next;
                ++next;
            }
        }
    }

    void clear() {
        _policy.setSize(0);
        clear(_link);
    }

    std::uint64_t getMaxNodes() const { return _memoryManager.getMaxNodes(); }
    void setMaxNodes(std::uint64_t n) { _memoryManager.setMaxNodes(n); }
    // Nodes held in the cache for reuse.
    std::uint64_t cachedNodes() const { return _memoryManager.nodeCount(); }

protected:
    typedef QVBaseInternal::Link Link;

    static Link* mutableLink(const_iterator i) { return const_cast<Link*>(i.node()); }

    static std::uint64_t countRing(const Link& ring) {
        std::uint64_t n = 0;
        for (const Link* l = ring._next; l != &ring; l = l->_next)
            ++n;
        return n;
    }

    // Destroys and releases every node of `ring`. Once an element's destructor
    // throws, that node and the rest are released without destroying theirs.
    void clear(Link& ring) {
        Link* l = ring._next;
        try {
            while (l != &ring) {
                Link* next = l->_next;
                list_node* n = static_cast<list_node*>(l);
                std::destroy_at(std::addressof(n->_value));
                _memoryManager.freeNode(n);
                l = next;
            }
        } catch (...) {
            while (l != &ring) {
                Link* next = l->_next;
                _memoryManager.freeNode(l);
                l = next;
            }
            ring.reInit();
            throw;
        }
        ring.reInit();
    }

    // Fills the empty `ring` with n copies; on a throwing copy the ring is emptied again.
    void init(Link& ring, size_type n, const T& value) {
        try {
            for (; n > 0; --n)
                QVBaseInternal::linkBefore(&ring, _memoryManager.createNode(value));
        } catch (...) {
            clear(ring);
            throw;
        }
    }

    template <class It>
    void copyFrom(It first, It last) {
        std::uint64_t n = 0;
        try {
            for (; first != last; ++first, ++n)
                QVBaseInternal::linkBefore(&_link, _memoryManager.createNode(*first));
        } catch (...) {
            clear(_link);
            throw;
        }
        _policy.setSize(n);
    }

    template <class It>
    void assignmentHelper(It first, It last) {
        iterator i = begin();
        for (; i != end() && first != last; ++i, ++first)
            *i = *first;
        if (first == last) {
            erase(i, end());
            return;
        }
        for (; first != last; ++first)
            push_back(*first);
    }

    // `value` may be an element of this list: its own node goes last.
    void doRemove(const T& value) {
        iterator keep = end();
        for (iterator i = begin(); i != end();) {
            if (*i == value) {
                if (std::addressof(*i) == std::addressof(value)) {
                    keep = i;
                    ++i;
                } else {
                    i = erase(i);
                }
            } else {
                ++i;
            }
        }
        if (keep != end())
            erase(keep);
    }

    void doRemoveWithCount(const T& value) { doRemove(value); }
    void removeDispatch(const T& value) { doRemoveWithCount(value); }

    void resizeDispatch(size_type n, const T& value) {
        size_type cur = size();
        if (n > cur) {
            insert(end(), n - cur, value);
            return;
        }
        for (; cur > n; --cur)
            pop_back();
    }

    void doReverse() {
        Link* l = &_link;
        do {
            std::swap(l->_next, l->_prev);
            l = l->_prev;
        } while (l != &_link);
    }

    void doReverseWithCount() { doReverse(); }
    void reverseDispatch() { doReverseWithCount(); }

    void doSplice(Link* at, QVFastList& other, Link* first, Link* last) {
        if (first == last || at == last)
            return;
        if (&other != this) {
            if constexpr (QVBaseInternal::SpliceSizePolicy<Policy>) {
                other._policy.invalidateSize();
                _policy.invalidateSize();
            } else {
                std::uint64_t n = 0;
                for (Link* l = first; l != last; l = l->_next)
                    ++n;
                other._policy.removeElements(n);
                _policy.addElements(n);
            }
        }
        spliceBefore(at, first, last);
    }

    // Moves [first, last) in front of `at`.
    static void spliceBefore(Link* at, Link* first, Link* last) {
        if (first == last || at == last)
            return;
        Link* tail = last->_prev;
        first->_prev->_next = last;
        last->_prev = first->_prev;
        tail->_next = at;
        first->_prev = at->_prev;
        at->_prev->_next = first;
        at->_prev = tail;
    }

    static void swapStartLinks(Link& a, Link& b) {
        Link tmp;
        spliceBefore(&tmp, a._next, &a);
        spliceBefore(&a, b._next, &b);
        spliceBefore(&b, tmp._next, &tmp);
    }

private:
    Link _link;
    QVBaseInternal::MemoryManager<T> _memoryManager;
    mutable Policy _policy;
};
