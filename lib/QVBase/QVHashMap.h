#pragma once
// Chained hash map with unique keys, and its front.
#include <cstddef>
#include <functional>
#include <memory>
#include <tuple>
#include <utility>

#include <QVBase/QVHash.h>
#include <QVBase/QVHashTableBase.h>
#include <QVBase/QVUniqueKeyHashTable.h>

template <class K, class T, class H = QVHash<K>, class E = std::equal_to<K>,
          class A = std::allocator<std::pair<const K, T>>>
class QVDefaultHashMap
    : public QVBaseInternal::QVUniqueKeyHashTable<K, std::pair<const K, T>, H, E, A, QVBaseInternal::MapImplTraits> {
    using Base = QVBaseInternal::QVUniqueKeyHashTable<K, std::pair<const K, T>, H, E, A, QVBaseInternal::MapImplTraits>;

public:
    using mapped_type = T;
    using hashmap_type = QVDefaultHashMap;
    using HashMapNode = typename Base::HashTableNode;
    using link_type = HashMapNode*;
    using typename Base::key_type;
    using typename Base::size_type;

    enum { DefaultSize = 16 };

    using Base::Base;

    void swap(QVDefaultHashMap& other) noexcept { Base::swap(other); }

    mapped_type& operator[](const key_type& k)
    {
        const size_type h = this->_hashIt(k);
        if (link_type p = this->_findNode(h, k)) return p->_value.second;
        link_type n = this->_addAtHead(h, std::piecewise_construct, std::forward_as_tuple(k), std::tuple<>());
        return n->_value.second;
    }

    // Same keys with equal mapped values.
    bool operator==(const QVDefaultHashMap& other) const
    {
        return this->_testEqual(other,
                                [](const auto& mine, const auto& theirs) { return theirs.second == mine.second; });
    }
    bool equal_by_keys(const QVDefaultHashMap& other) const
    {
        return this->_testEqual(other, [](const auto&, const auto&) { return true; });
    }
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
