#pragma once
// Chained hash map with unique keys, and its front.
#include <cstddef>
#include <functional>
#include <memory>
#include <tuple>
#include <utility>

#include <QVBase/QVDefaultHashTableBase.h>
#include <QVBase/QVHash.h>
#include <QVBase/QVHashTableBase.h>

template <class K, class T, class H = QVHash<K>, class E = std::equal_to<K>,
          class A = std::allocator<std::pair<const K, T>>>
class QVDefaultHashMap : public QVBaseInternal::QVDefaultHashTableBase<std::pair<const K, T>, A> {
    using Base = QVBaseInternal::QVDefaultHashTableBase<std::pair<const K, T>, A>;

public:
    using key_type = K;
    using mapped_type = T;
    using hasher = H;
    using key_equal = E;
    using value_type = std::pair<const K, T>;
    using allocator_type = A;
    using iterator = typename Base::iterator;
    using const_iterator = typename Base::const_iterator;
    using local_iterator = typename Base::local_iterator;
    using const_local_iterator = typename Base::const_local_iterator;
    using reference = typename Base::reference;
    using const_reference = typename Base::const_reference;
    using pointer = typename Base::pointer;
    using const_pointer = typename Base::const_pointer;
    using size_type = typename Base::size_type;
    using difference_type = typename Base::difference_type;
    using hashmap_type = QVDefaultHashMap;
    using HashMapNode = typename Base::HashTableNode;
    using link_type = HashMapNode*;

    enum { DefaultSize = 16 };

    QVDefaultHashMap() = default;
    explicit QVDefaultHashMap(size_type n, const hasher& h = hasher(), const key_equal& e = key_equal())
        : Base(n), _hashFunction(h), _equalFunction(e)
    {
    }

    void swap(QVDefaultHashMap& other) noexcept { Base::swap(other); }

    // A present key is answered with its element, which stays untouched.
    std::pair<iterator, bool> insert(const value_type& v)
    {
        const size_type h = _hashIt(v.first);
        if (link_type p = _findNode(h, v.first)) return {iterator(this, p), false};
        return {iterator(this, this->_addAtHead(h, v)), true};
    }
    iterator insert(iterator, const value_type& v) { return insert(v).first; }
    iterator insert(const_iterator, const value_type& v) { return insert(v).first; }

    mapped_type& operator[](const key_type& k)
    {
        const size_type h = _hashIt(k);
        if (link_type p = _findNode(h, k)) return p->_value.second;
        link_type n = this->_addAtHead(h, std::piecewise_construct, std::forward_as_tuple(k), std::tuple<>());
        return n->_value.second;
    }

    iterator find(const key_type& k) { return iterator(this, _findNode(_hashIt(k), k)); }
    const_iterator find(const key_type& k) const { return const_iterator(this, _findNode(_hashIt(k), k)); }

    // Probe of another type; it must hash like the equal key.
    template <class P>
    iterator find_equivalent(const P& probe)
    {
        return iterator(this, _findNode(_hashFunction(probe), probe));
    }
    template <class P>
    const_iterator find_equivalent(const P& probe) const
    {
        return const_iterator(this, _findNode(_hashFunction(probe), probe));
    }

    size_type count(const key_type& k) const { return _findNode(_hashIt(k), k) ? 1 : 0; }

    std::pair<iterator, iterator> equal_range(const key_type& k)
    {
        iterator it = find(k);
        if (it == this->end()) return {it, it};
        iterator next = it;
        return {it, ++next};
    }
    std::pair<const_iterator, const_iterator> equal_range(const key_type& k) const
    {
        const_iterator it = find(k);
        if (it == this->end()) return {it, it};
        const_iterator next = it;
        return {it, ++next};
    }

    size_type bucket(const key_type& k) const { return _hashIt(k) & (this->_numBuckets - 1); }

    using Base::erase;
    size_type erase(const key_type& k)
    {
        link_type p = _findNode(_hashIt(k), k);
        if (!p) return 0;
        this->_removeElement(p);
        return 1;
    }

    hasher hash_function() const { return _hashFunction; }
    key_equal key_eq() const { return _equalFunction; }

    // Same keys with equal mapped values.
    bool operator==(const QVDefaultHashMap& other) const { return _testEqual(other, true); }
    bool equal_by_keys(const QVDefaultHashMap& other) const { return _testEqual(other, false); }

protected:
    size_type _hashIt(const key_type& k) const { return _hashFunction(k); }

    template <class P>
    link_type _findNode(size_type h, const P& k) const
    {
        for (link_type p = this->_bucketHead(h); p; p = p->_pNext) {
            if (p->_hashValue == h && _equalFunction(p->_value.first, k)) return p;
        }
        return nullptr;
    }

    bool _testEqual(const QVDefaultHashMap& other, bool compareValues) const
    {
        if (this->size() != other.size()) return false;
        for (const value_type& v : *this) {
            link_type p = other._findNode(other._hashIt(v.first), v.first);
            if (!p || (compareValues && !(p->_value.second == v.second))) return false;
        }
        return true;
    }

    [[no_unique_address]] hasher _hashFunction;
    [[no_unique_address]] key_equal _equalFunction;
};

template <class K, class T, class H = QVHash<K>, class E = std::equal_to<K>,
          class A = std::allocator<std::pair<const K, T>>, class Impl = QVDefaultHashMap<K, T, H, E, A>,
          class Logging = QVHashNoLogging>
class QVHashMap : public QVBaseInternal::QVHashTableBase<Impl, Logging, QVBaseInternal::MapImplTraits> {
    using Base = QVBaseInternal::QVHashTableBase<Impl, Logging, QVBaseInternal::MapImplTraits>;

public:
    using mapped_type = typename Impl::mapped_type;
    using hashmap_type = QVHashMap;
    using typename Base::const_iterator;
    using typename Base::iterator;
    using typename Base::key_type;
    using typename Base::size_type;
    using typename Base::value_type;

    enum { DefaultSize = 16 };

    using Base::Base;

    std::pair<iterator, bool> insert(const value_type& v) { return this->_impl.insert(v); }
    iterator insert(iterator pos, const value_type& v) { return this->_impl.insert(pos, v); }
    iterator insert(const_iterator pos, const value_type& v) { return this->_impl.insert(pos, v); }
    mapped_type& operator[](const key_type& k) { return this->_impl[k]; }
    void swap(QVHashMap& other) noexcept { this->_impl.swap(other._impl); }
};
