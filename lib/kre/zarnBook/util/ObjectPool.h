#ifndef KRE_ZARNBOOK_UTIL_OBJECTPOOL_H
#define KRE_ZARNBOOK_UTIL_OBJECTPOOL_H

#include <cstddef>
#include <iterator>

namespace kre {
namespace pool {
namespace OM {

// An entry whose leaves are 0 is not in use. The book frees an entry the
// moment its leaves reach 0, so the iterator can tell used from free
// without a separate mark.
struct NoLeavesIsFreePolicy
{
  template <typename T>
  static bool isFree(const T& object) noexcept
  {
    return object.leavesQuantity() == 0;
  }
};

// N objects built once; allocate and free move pointers on a stack and
// never touch the heap. Slots from _size on hold the free objects.
template <typename T, std::size_t N, typename FreePolicy>
class ObjectPool
{
public:
  class iterator
  {
  public:
    typedef std::forward_iterator_tag iterator_category;
    typedef T value_type;
    typedef std::ptrdiff_t difference_type;
    typedef T* pointer;
    typedef T& reference;

    iterator() noexcept = default;
    iterator(T* at, std::size_t remaining) noexcept : _at(at), _remaining(remaining) { skipFree(); }

    T& operator*() const noexcept { return *_at; }
    T* operator->() const noexcept { return _at; }
    iterator& operator++() noexcept
    {
      --_remaining;
      ++_at;
      skipFree();
      return *this;
    }
    iterator operator++(int) noexcept
    {
      iterator before = *this;
      ++*this;
      return before;
    }
    // Every iterator that has seen all used objects is the end.
    bool operator==(const iterator& other) const noexcept
    {
      return _remaining == other._remaining && (_remaining == 0 || _at == other._at);
    }
    bool operator!=(const iterator& other) const noexcept { return !(*this == other); }

  private:
    void skipFree() noexcept
    {
      if (_remaining != 0)
        while (FreePolicy::isFree(*_at))
          ++_at;
    }

    T* _at = nullptr;
    std::size_t _remaining = 0;
  };

  ObjectPool() noexcept
  {
    for (std::size_t i = 0; i < N; ++i)
      _stack[i] = &_objects[i];
  }
  ObjectPool(const ObjectPool&) = delete;
  ObjectPool& operator=(const ObjectPool&) = delete;

  static constexpr std::size_t capacity() noexcept { return N; }

  // Null when every object is in use.
  T* allocate(const T& value) noexcept
  {
    if (_size == N)
      return nullptr;
    T* object = _stack[_size++];
    *object = value;
    return object;
  }

  // The caller hands back only objects of this pool that are in use.
  void free(T* object) noexcept { _stack[--_size] = object; }

  std::size_t size() const noexcept { return _size; }
  bool empty() const noexcept { return _size == 0; }

  iterator begin() noexcept { return iterator(_objects, _size); }
  iterator end() noexcept { return iterator(); }

private:
  std::size_t _size = 0;
  T _objects[N];
  T* _stack[N];
};

} // namespace OM
} // namespace pool
} // namespace kre

#endif
