#pragma once
// Common base of the hash container fronts: one implementation container and
// one logging policy. Everything forwards to the implementation; the base adds
// only the chain-length statistics of log_state.
#include <algorithm>
#include <cstddef>

// Record handed to a logging policy.
struct QVHashStatistics {
    static constexpr size_t _numSilos = 10;

    size_t _elements = 0;
    size_t _keys = 0;
    size_t _buckets = 0;
    size_t _minLength = 0;
    size_t _maxLength = 0;
    size_t _lengthStats[_numSilos] = {};  // buckets by chain length; the last silo takes longer chains
    float _loadElements = 0;
    float _loadKeys = 0;
    double _access_time = 0;
    double _Eaccess_time = 0;
    size_t _resizeCount = 0;
    const char* _name = nullptr;
};

// The policy every container uses: reports nothing, keeps nothing.
struct QVHashNoLogging {
    static constexpr bool _enabled = false;
    static constexpr size_t _minElems = 0;
    static constexpr size_t _resizeCount = 0;
    static constexpr size_t _resizeCountLimit = 0;

    void log(const QVHashStatistics&) const noexcept {}
    void resize() noexcept {}
};

namespace QVBaseInternal {

enum DuplicateKeysModel { UNIQUE_KEYS = 0, BOOST_DUPKEYS = 1, QVLEGACY_DUPKEYS = 2 };

template <DuplicateKeysModel M>
struct Enum2Type {
    static constexpr DuplicateKeysModel value = M;
};

struct MapImplTraits {
    static constexpr DuplicateKeysModel model = UNIQUE_KEYS;
    template <class V>
    static const auto& key(const V& v) noexcept { return v.first; }
};

struct SetImplTraits {
    static constexpr DuplicateKeysModel model = UNIQUE_KEYS;
    template <class V>
    static const V& key(const V& v) noexcept { return v; }
};

struct MultiMapImplTraits {
    static constexpr DuplicateKeysModel model = QVLEGACY_DUPKEYS;
    template <class V>
    static const auto& key(const V& v) noexcept { return v.first; }
};

template <class Impl, class Logging, class Traits>
class QVHashTableBase {
public:
    using key_type = typename Impl::key_type;
    using value_type = typename Impl::value_type;
    using hasher = typename Impl::hasher;
    using key_equal = typename Impl::key_equal;
    using allocator_type = typename Impl::allocator_type;
    using iterator = typename Impl::iterator;
    using const_iterator = typename Impl::const_iterator;
    using local_iterator = typename Impl::local_iterator;
    using const_local_iterator = typename Impl::const_local_iterator;
    using reference = typename Impl::reference;
    using const_reference = typename Impl::const_reference;
    using pointer = typename Impl::pointer;
    using const_pointer = typename Impl::const_pointer;
    using size_type = typename Impl::size_type;
    using difference_type = typename Impl::difference_type;
    using link_type = typename Impl::link_type;

    enum { DefaultSize = 16 };

    QVHashTableBase() : _impl(), _logger() {}
    explicit QVHashTableBase(size_type n) : _impl(n), _logger() {}
    explicit QVHashTableBase(const Logging& logger) : _impl(), _logger(logger) {}
    QVHashTableBase(size_type n, const Logging& logger) : _impl(n), _logger(logger) {}

    iterator begin() noexcept { return _impl.begin(); }
    const_iterator begin() const noexcept { return _impl.begin(); }
    iterator end() noexcept { return _impl.end(); }
    const_iterator end() const noexcept { return _impl.end(); }

    size_type size() const noexcept { return _impl.size(); }
    bool empty() const noexcept { return _impl.empty(); }
    size_type bucket_count() const noexcept { return _impl.bucket_count(); }
    void clear() noexcept { _impl.clear(); }

    size_type count(const key_type& k) const { return _impl.count(k); }
    iterator find(const key_type& k) { return _impl.find(k); }
    const_iterator find(const key_type& k) const { return _impl.find(k); }

    iterator erase(iterator it) { return _impl.erase(it); }
    const_iterator erase(const_iterator it) { return _impl.erase(it); }
    iterator erase(iterator first, iterator last) { return _impl.erase(first, last); }
    size_type erase(const key_type& k) { return _impl.erase(k); }

    void resize(size_type n) { _impl.resize(n); }
    size_type resize_factor() const noexcept { return _impl.resize_factor(); }
    size_type max_num_buckets() const noexcept { return _impl.max_num_buckets(); }
    size_type max_size() const noexcept { return _impl.max_size(); }
    size_type capacity() const noexcept { return _impl.capacity(); }
    float fill_ratio() const noexcept { return _impl.fill_ratio(); }

    void log_state() const
    {
        QVHashStatistics s;
        s._elements = _impl.size();
        s._buckets = _impl.bucket_count();
        s._minLength = static_cast<size_t>(-1);
        for (size_type i = 0; i < s._buckets; ++i) _logBucket(s, i, Enum2Type<Traits::model>());
        s._loadElements = static_cast<float>(s._elements) / static_cast<float>(s._buckets);
        s._loadKeys = static_cast<float>(s._keys) / static_cast<float>(s._buckets);
        _logger.log(s);
    }

protected:
    Impl _impl;
    Logging _logger;

private:
    void _addLength(QVHashStatistics& s, size_t len) const noexcept
    {
        ++s._lengthStats[std::min(len, QVHashStatistics::_numSilos - 1)];
        s._minLength = std::min(s._minLength, len);
        s._maxLength = std::max(s._maxLength, len);
    }

    void _logBucket(QVHashStatistics& s, size_type i, Enum2Type<UNIQUE_KEYS>) const
    {
        const size_t len = _impl.bucket_size(i);
        s._keys += len;
        _addLength(s, len);
    }

    // Equal keys lie in one run, so a key starts wherever it differs from its predecessor.
    void _logDupBucket(QVHashStatistics& s, size_type i) const
    {
        size_t len = 0;
        const key_equal eq = _impl.key_eq();
        const value_type* prev = nullptr;
        for (auto it = _impl.begin(i); it != _impl.end(i); ++it) {
            ++len;
            if (!prev || !eq(Traits::key(*prev), Traits::key(*it))) ++s._keys;
            prev = &*it;
        }
        _addLength(s, len);
    }

    void _logBucket(QVHashStatistics& s, size_type i, Enum2Type<BOOST_DUPKEYS>) const { _logDupBucket(s, i); }
    void _logBucket(QVHashStatistics& s, size_type i, Enum2Type<QVLEGACY_DUPKEYS>) const { _logDupBucket(s, i); }
};

} // namespace QVBaseInternal
