#pragma once
// Chained hash multimap: equal keys form one run in one chain. A new entry
// goes directly after the first node of its key's run, so the run's first
// node stays first.
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>

#include <QVBase/QVDefaultHashTableBase.h>
#include <QVBase/QVHash.h>
#include <QVBase/QVHashTableBase.h>

template <class K, class T, class H = QVHash<K>, class KE = std::equal_to<K>, class EE = std::equal_to<T>,
          class A = std::allocator<std::pair<const K, T>>>
class QVDefaultHashMultiMap : public QVBaseInternal::QVDefaultHashTableBase<std::pair<const K, T>, A> {
    using Base = QVBaseInternal::QVDefaultHashTableBase<std::pair<const K, T>, A>;

public:
    using key_type = K;
    using mapped_type = T;
    using hasher = H;
    using key_equal = KE;
    using element_equal = EE;
    using typename Base::const_iterator;
    using typename Base::iterator;
    using typename Base::size_type;
    using typename Base::value_type;
    using iterator_pair = std::pair<iterator, iterator>;
    using const_iterator_pair = std::pair<const_iterator, const_iterator>;
    using hashmap_type = QVDefaultHashMultiMap;
    using HashMultiMapNode = typename Base::HashTableNode;
    using link_type = HashMultiMapNode*;

    enum { DefaultSize = 16 };

    QVDefaultHashMultiMap() = default;
    explicit QVDefaultHashMultiMap(size_type n, const hasher& h = hasher(),
                                   const key_equal& ke = key_equal(), const element_equal& ee = element_equal())
        : Base(n), _hashFunction(h), _keyEqualFunction(ke), _elementEqualFunction(ee)
    {
    }

    void swap(QVDefaultHashMultiMap& other) noexcept { Base::swap(other); }

    // Always adds, so the growth test comes first, on every insertion.
    iterator insert(const value_type& v)
    {
        ++this->_numElements;
        size_type h;
        link_type first;
        link_type n;
        try {
            if (this->_numElements > this->_resizeThreshold) this->resize(2 * this->_numBuckets);
            h = _hashIt(v.first);
            first = _findNode(h, v.first, _hashFunction, _keyEqualFunction);
            n = this->_getNode(v);
        } catch (...) {
            --this->_numElements;
            throw;
        }
        n->_hashValue = h;
        if (first) {
            n->_pNext = first->_pNext;
            first->_pNext = n;
        } else {
            link_type& head = this->_pTable[h & (this->_numBuckets - 1)];
            n->_pNext = head;
            head = n;
        }
        return iterator(this, n);
    }
    iterator insert(iterator, const value_type& v) { return insert(v); }
    iterator insert(const_iterator, const value_type& v) { return insert(v); }

    // The first node of the key's run.
    iterator find(const key_type& k)
    {
        return iterator(this, _findNode(_hashIt(k), k, _hashFunction, _keyEqualFunction));
    }
    const_iterator find(const key_type& k) const
    {
        return const_iterator(this, _findNode(_hashIt(k), k, _hashFunction, _keyEqualFunction));
    }

    template <class K2, class H2, class E2>
    iterator find_equivalent(const K2& probe, const H2& hash, const E2& equal)
    {
        return iterator(this, _findNode(hash(probe), probe, hash, equal));
    }
    template <class K2, class H2, class E2>
    const_iterator find_equivalent(const K2& probe, const H2& hash, const E2& equal) const
    {
        return const_iterator(this, _findNode(hash(probe), probe, hash, equal));
    }

    iterator_pair equal_range(const key_type& k)
    {
        link_type first;
        link_type last;
        _equal_range(k, first, last);
        if (!first) return {this->end(), this->end()};
        iterator after(this, last);
        return {iterator(this, first), ++after};
    }
    const_iterator_pair equal_range(const key_type& k) const
    {
        link_type first;
        link_type last;
        _equal_range(k, first, last);
        if (!first) return {this->end(), this->end()};
        const_iterator after(this, last);
        return {const_iterator(this, first), ++after};
    }

    // Number of entries with the key.
    size_type count(const key_type& k) const
    {
        link_type first;
        link_type last;
        _equal_range(k, first, last);
        return _runLength(first, last);
    }

    size_type bucket(const key_type& k) const { return _hashIt(k) & (this->_numBuckets - 1); }

    using Base::erase;
    // Removes every entry with the key; returns how many.
    size_type erase(const key_type& k)
    {
        link_type first;
        link_type last;
        _equal_range(k, first, last);
        if (!first) return 0;
        size_type removed = 0;
        link_type stop = last->_pNext;
        for (link_type p = first; p != stop;) {
            link_type next = p->_pNext;
            this->_removeElement(p);
            ++removed;
            p = next;
        }
        return removed;
    }

    hasher hash_function() const { return _hashFunction; }
    key_equal key_eq() const { return _keyEqualFunction; }

    // Same keys, each with the same mapped values in any order.
    bool operator==(const QVDefaultHashMultiMap& other) const { return _testEqual(other, true); }
    bool equal_by_keys(const QVDefaultHashMultiMap& other) const { return _testEqual(other, false); }

protected:
    size_type _hashIt(const key_type& k) const { return _hashFunction(k); }

    template <class P, class H2, class E2>
    link_type _findNode(size_type h, const P& k, const H2&, const E2& equal) const
    {
        for (link_type p = this->_bucketHead(h); p; p = p->_pNext) {
            if (p->_hashValue == h && equal(p->_value.first, k)) return p;
        }
        return nullptr;
    }

    // First and last node of the key's run; both null when the key is absent.
    void _equal_range(const key_type& k, link_type& first, link_type& last) const
    {
        const size_type h = _hashIt(k);
        first = last = _findNode(h, k, _hashFunction, _keyEqualFunction);
        if (!first) return;
        while (last->_pNext && last->_pNext->_hashValue == h && _keyEqualFunction(last->_pNext->_value.first, k))
            last = last->_pNext;
    }

    static size_type _runLength(link_type first, link_type last) noexcept
    {
        if (!first) return 0;
        size_type n = 1;
        for (link_type p = first; p != last; p = p->_pNext) ++n;
        return n;
    }

    // How many entries of the run [first, last] hold a value equal to v.
    size_type _countValue(link_type first, link_type last, const mapped_type& v) const
    {
        size_type n = 0;
        for (link_type p = first;; p = p->_pNext) {
            if (_elementEqualFunction(p->_value.second, v)) ++n;
            if (p == last) break;
        }
        return n;
    }

    bool _testEqual(const QVDefaultHashMultiMap& other, bool compareValues) const
    {
        if (this->size() != other.size()) return false;
        for (const value_type& v : *this) {
            link_type a1, a2, b1, b2;
            _equal_range(v.first, a1, a2);
            other._equal_range(v.first, b1, b2);
            if (_runLength(a1, a2) != _runLength(b1, b2)) return false;
            if (compareValues && _countValue(a1, a2, v.second) != other._countValue(b1, b2, v.second)) return false;
        }
        return true;
    }

    [[no_unique_address]] hasher _hashFunction;
    [[no_unique_address]] key_equal _keyEqualFunction;
    [[no_unique_address]] element_equal _elementEqualFunction;
};

template <class K, class T, class H = QVHash<K>, class KE = std::equal_to<K>, class EE = std::equal_to<T>,
          class A = std::allocator<std::pair<const K, T>>,
          class Impl = QVDefaultHashMultiMap<K, T, H, KE, EE, A>, class Logging = QVHashNoLogging>
class QVHashMultiMap
    : public QVBaseInternal::QVHashTableBase<Impl, Logging, QVBaseInternal::MultiMapImplTraits> {
    using Base = QVBaseInternal::QVHashTableBase<Impl, Logging, QVBaseInternal::MultiMapImplTraits>;

public:
    using mapped_type = typename Impl::mapped_type;
    using element_equal = typename Impl::element_equal;
    using iterator_pair = typename Impl::iterator_pair;
    using const_iterator_pair = typename Impl::const_iterator_pair;
    using hashmap_type = QVHashMultiMap;
    using typename Base::const_iterator;
    using typename Base::iterator;
    using typename Base::key_type;
    using typename Base::value_type;

    enum { DefaultSize = 16 };

    using Base::Base;

    iterator insert(const value_type& v) { return this->_impl.insert(v); }
    iterator insert(iterator pos, const value_type& v) { return this->_impl.insert(pos, v); }
    iterator insert(const_iterator pos, const value_type& v) { return this->_impl.insert(pos, v); }
    iterator_pair equal_range(const key_type& k) { return this->_impl.equal_range(k); }
    const_iterator_pair equal_range(const key_type& k) const { return this->_impl.equal_range(k); }
    void swap(QVHashMultiMap& other) noexcept { this->_impl.swap(other._impl); }
};
