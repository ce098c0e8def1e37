#pragma once
// Tag sets of the FIX library's content transfer: which tags to copy, keep,
// erase or write.
#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <vector>

class ZVFixContentTransfer {
public:
    // A set of tag numbers that iterates in the order the tags were first
    // inserted. Membership is a binary search over a sorted copy.
    class TagSet {
    public:
        using const_iterator = std::vector<int>::const_iterator;

        TagSet() = default;
        TagSet(std::initializer_list<int> tags)
        {
            for (int t : tags) insert(t);
        }

        // False when the tag is already in the set.
        bool insert(int tag)
        {
            auto it = std::lower_bound(_sorted.begin(), _sorted.end(), tag);
            if (it != _sorted.end() && *it == tag) return false;
            _sorted.insert(it, tag);
            _list.push_back(tag);
            return true;
        }

        // Membership.
        bool find(int tag) const noexcept { return std::binary_search(_sorted.begin(), _sorted.end(), tag); }

        const_iterator begin() const noexcept { return _list.begin(); }
        const_iterator end() const noexcept { return _list.end(); }
        size_t size() const noexcept { return _list.size(); }
        bool empty() const noexcept { return _list.empty(); }

        void clear() noexcept
        {
            _list.clear();
            _sorted.clear();
        }

    private:
        std::vector<int> _list;
        std::vector<int> _sorted;
    };
};
