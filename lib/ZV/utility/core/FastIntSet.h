#pragma once
// Set of non-negative ints tuned for small members: values below N are bits,
// larger ones go to a hash set created only when the first such value comes.
#include <bitset>
#include <memory>

#include <QVBase/QVHashSet.h>

namespace kre::utility {

template <int N = 64>
class FastIntSet {
public:
    using BitSet = std::bitset<N>;
    using HashSet = QVHashSet<int>;

    FastIntSet() : _pBitSet(std::make_unique<BitSet>()) {}
    FastIntSet(const FastIntSet& o)
        : _pBitSet(std::make_unique<BitSet>(*o._pBitSet)),
          _pHashSet(o._pHashSet ? std::make_unique<HashSet>(*o._pHashSet) : nullptr)
    {
    }
    FastIntSet& operator=(const FastIntSet& o)
    {
        FastIntSet tmp(o);
        _swap(tmp);
        return *this;
    }

    // False for a negative value or one already present.
    bool insert(int value)
    {
        if (value < 0) return false;
        if (value < N) {
            if (_pBitSet->test(value)) return false;
            _pBitSet->set(value);
            return true;
        }
        if (!_pHashSet) _pHashSet = std::make_unique<HashSet>();
        return _pHashSet->insert(value).second;
    }

    bool find(int value) const
    {
        if (value < 0) return false;
        if (value < N) return _pBitSet->test(value);
        return _pHashSet && _pHashSet->find(value) != _pHashSet->end();
    }

    bool erase(int value)
    {
        if (value < 0) return false;
        if (value < N) {
            bool had = _pBitSet->test(value);
            _pBitSet->reset(value);
            return had;
        }
        return _pHashSet && _pHashSet->erase(value) == 1;
    }

    void clear()
    {
        _pBitSet->reset();
        if (_pHashSet) _pHashSet->clear();
    }

    size_t size() const { return _pBitSet->count() + (_pHashSet ? _pHashSet->size() : 0); }
    bool empty() const { return size() == 0; }
    bool hasHashSet() const { return _pHashSet != nullptr; }

    void _swap(FastIntSet& o) noexcept
    {
        _pBitSet.swap(o._pBitSet);
        _pHashSet.swap(o._pHashSet);
    }

private:
    std::unique_ptr<BitSet> _pBitSet;
    std::unique_ptr<HashSet> _pHashSet;
};

} // namespace kre::utility
