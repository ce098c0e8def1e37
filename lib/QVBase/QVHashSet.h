#pragma once
// Chained hash set with unique keys, and its front.
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>

#include <QVBase/QVDefaultHashTableBase.h>
#include <QVBase/QVHash.h>
#include <QVBase/QVHashTableBase.h>

template <class K, class H = QVHash<K>, class E = std::equal_to<K>, class A = std::allocator<K>>
class QVDefaultHashSet : public QVBaseInternal::QVDefaultHashTableBase<K, A> {
    using Base = QVBaseInternal::QVDefaultHashTableBase<K, A>;

public:
    using key_type = K;
    using hasher = H;
    using key_equal = E;
    using value_type = K;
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
    using hashset_type = QVDefaultHashSet;
    using HashSetNode = typename Base::HashTableNode;
    using link_type = HashSetNode*;

    enum { DefaultSize = 16 };

    QVDefaultHashSet() = default;
    explicit QVDefaultHashSet(size_type n, const hasher& h = hasher(), const key_equal& e = key_equal())
        : Base(n), _hashFunction(h), _equalFunction(e)
    {
    }

    void swap(QVDefaultHashSet& other) noexcept { Base::swap(other); }

    std::pair<iterator, bool> insert(const value_type& v)
    {
        const size_type h = _hashIt(v);
        if (link_type p = _findNode(h, v)) return {iterator(this, p), false};
        return {iterator(this, this->_addAtHead(h, v)), true};
    }
    iterator insert(iterator, const value_type& v) { return insert(v).first; }
    iterator insert(const_iterator, const value_type& v) { return insert(v).first; }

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

    bool operator==(const QVDefaultHashSet& other) const { return _testEqual(other); }
    bool equal_by_keys(const QVDefaultHashSet& other) const { return _testEqual(other); }

protected:
    size_type _hashIt(const key_type& k) const { return _hashFunction(k); }

    template <class P>
    link_type _findNode(size_type h, const P& k) const
    {
        for (link_type p = this->_bucketHead(h); p; p = p->_pNext) {
            if (p->_hashValue == h && _equalFunction(p->_value, k)) return p;
        }
        return nullptr;
    }

    bool _testEqual(const QVDefaultHashSet& other) const
    {
        if (this->size() != other.size()) return false;
        for (const value_type& v : *this) {
            if (!other._findNode(other._hashIt(v), v)) return false;
        }
        return true;
    }

    [[no_unique_address]] hasher _hashFunction;
    [[no_unique_address]] key_equal _equalFunction;
};

template <class K, class H = QVHash<K>, class E = std::equal_to<K>, class A = std::allocator<K>,
          class Impl = QVDefaultHashSet<K, H, E, A>, class Logging = QVHashNoLogging>
class QVHashSet : public QVBaseInternal::QVHashTableBase<Impl, Logging, QVBaseInternal::SetImplTraits> {
    using Base = QVBaseInternal::QVHashTableBase<Impl, Logging, QVBaseInternal::SetImplTraits>;

public:
    using hashset_type = QVHashSet;
    using typename Base::const_iterator;
    using typename Base::iterator;
    using typename Base::value_type;

    enum { DefaultSize = 16 };

    using Base::Base;

    std::pair<iterator, bool> insert(const value_type& v) { return this->_impl.insert(v); }
    iterator insert(iterator pos, const value_type& v) { return this->_impl.insert(pos, v); }
    iterator insert(const_iterator pos, const value_type& v) { return this->_impl.insert(pos, v); }
    void swap(QVHashSet& other) noexcept { this->_impl.swap(other._impl); }
};
