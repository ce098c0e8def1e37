#pragma once
// Chained hash set with unique keys, and its front.
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>

#include <QVBase/QVHash.h>
#include <QVBase/QVHashTableBase.h>
#include <QVBase/QVUniqueKeyHashTable.h>

template <class K, class H = QVHash<K>, class E = std::equal_to<K>, class A = std::allocator<K>>
class QVDefaultHashSet : public QVBaseInternal::QVUniqueKeyHashTable<K, K, H, E, A, QVBaseInternal::SetImplTraits> {
    using Base = QVBaseInternal::QVUniqueKeyHashTable<K, K, H, E, A, QVBaseInternal::SetImplTraits>;

public:
    using hashset_type = QVDefaultHashSet;
    using HashSetNode = typename Base::HashTableNode;
    using link_type = HashSetNode*;

    enum { DefaultSize = 16 };

    using Base::Base;

    void swap(QVDefaultHashSet& other) noexcept { Base::swap(other); }

    // Keys carry nothing else to compare.
    bool operator==(const QVDefaultHashSet& other) const { return equal_by_keys(other); }
    bool equal_by_keys(const QVDefaultHashSet& other) const
    {
        return this->_testEqual(other, [](const K&, const K&) { return true; });
    }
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
