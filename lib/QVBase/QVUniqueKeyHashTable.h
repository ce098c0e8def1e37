#pragma once
// Lookup and insertion shared by the containers whose keys are unique (map
// and set). KeyOf names the key inside a stored element: the pair's first
// for the map, the element itself for the set.
#include <cstddef>
#include <utility>

#include <QVBase/QVDefaultHashTableBase.h>

namespace QVBaseInternal {

template <class K, class V, class H, class E, class A, class KeyOf>
class QVUniqueKeyHashTable : public QVDefaultHashTableBase<V, A> {
    using Base = QVDefaultHashTableBase<V, A>;

public:
    using key_type = K;
    using hasher = H;
    using key_equal = E;
    using typename Base::const_iterator;
    using typename Base::iterator;
    using typename Base::link_type;
    using typename Base::size_type;
    using typename Base::value_type;

    // Inherited by the map and the set as their constructors.
    QVUniqueKeyHashTable() = default;
    explicit QVUniqueKeyHashTable(size_type n, const hasher& h = hasher(), const key_equal& e = key_equal())
        : Base(n), _hashFunction(h), _equalFunction(e)
    {
    }

    // A present key is answered with its element, which stays untouched.
    std::pair<iterator, bool> insert(const value_type& v)
    {
        const size_type h = _hashIt(KeyOf::key(v));
        if (link_type p = _findNode(h, KeyOf::key(v))) return {iterator(this, p), false};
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

protected:
    size_type _hashIt(const key_type& k) const { return _hashFunction(k); }

    template <class P>
    link_type _findNode(size_type h, const P& k) const
    {
        for (link_type p = this->_bucketHead(h); p; p = p->_pNext) {
            if (p->_hashValue == h && _equalFunction(KeyOf::key(p->_value), k)) return p;
        }
        return nullptr;
    }

    // Same size and every key of this one present in other; matched elements
    // are handed to same(mine, theirs) for whatever else must agree.
    template <class Same>
    bool _testEqual(const QVUniqueKeyHashTable& other, Same same) const
    {
        if (this->size() != other.size()) return false;
        for (const value_type& v : *this) {
            link_type p = other._findNode(other._hashIt(KeyOf::key(v)), KeyOf::key(v));
            if (!p || !same(v, p->_value)) return false;
        }
        return true;
    }

    [[no_unique_address]] hasher _hashFunction;
    [[no_unique_address]] key_equal _equalFunction;
};

} // namespace QVBaseInternal
