#ifndef KRE_ZARNBOOK_UTIL_OBJECTPOOL_H
#define KRE_ZARNBOOK_UTIL_OBJECTPOOL_H

#include <cstddef>
#include <iterator>
#include <new>
#include <type_traits>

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
  // Walks the objects in slot order, skipping free ones, and stops after
  // the last object in use.
  template <typename U>
  class basic_iterator
  {
  public:
    typedef std::forward_iterator_tag iterator_category;
    typedef U value_type;
    typedef std::ptrdiff_t difference_type;
    typedef U* pointer;
    typedef U& reference;

    basic_iterator() noexcept = default;
    basic_iterator(U* at, std::size_t remaining) noexcept : _at(at), _remaining(remaining) { skipFree(); }

    U& operator*() const noexcept { return *_at; }
    U* operator->() const noexcept { return _at; }
    basic_iterator& operator++() noexcept
    {
      --_remaining;
      ++_at;
      skipFree();
      return *this;
    }
    basic_iterator operator++(int) noexcept
    {
      basic_iterator before = *this;
      ++*this;
      return before;
    }
    // Every iterator that has seen all objects in use is the end.
    bool operator==(const basic_iterator& other) const noexcept
    {
      return _remaining == other._remaining && (_remaining == 0 || _at == other._at);
    }
    bool operator!=(const basic_iterator& other) const noexcept { return !(*this == other); }

  private:
    void skipFree() noexcept
    {
      if (_remaining != 0)
        while (FreePolicy::isFree(*_at))
          ++_at;
    }

    U* _at = nullptr;
    std::size_t _remaining = 0;
  };

  typedef basic_iterator<T> iterator;
  typedef basic_iterator<const T> const_iterator;

  ObjectPool() noexcept
  {
    for (std::size_t i = 0; i < N; ++i)
      _stack[i] = &_objects[i];
  }
  ObjectPool(const ObjectPool&) = delete;
  ObjectPool& operator=(const ObjectPool&) = delete;

  static constexpr std::size_t capacity() noexcept { return N; }

  // Null when every object is in use. The object is built in its slot from
  // args: a temporary copied in would be written in parts and read back
  // whole, which the store buffer cannot forward.
  template <typename... Args>
  T* allocate(const Args&... args) noexcept
  {
    if (_size == N)
      return nullptr;
    T* object = _stack[_size++];
    static_assert(std::is_trivially_destructible_v<T>, "slots are reused without destruction");
    ::new (static_cast<void*>(object)) T(args...);
    return object;
  }

  // The caller hands back only objects of this pool that are in use.
  void free(T* object) noexcept { _stack[--_size] = object; }

  std::size_t size() const noexcept { return _size; }
  bool empty() const noexcept { return _size == 0; }

  // An object's slot, in use or not, and back.
  std::size_t indexOf(const T* object) const noexcept { return static_cast<std::size_t>(object - _objects); }
  T& at(std::size_t index) noexcept { return _objects[index]; }

  iterator begin() noexcept { return iterator(_objects, _size); }
  iterator end() noexcept { return iterator(); }
  const_iterator begin() const noexcept { return const_iterator(_objects, _size); }
  const_iterator end() const noexcept { return const_iterator(); }

private:
  std::size_t _size = 0;
  T _objects[N];
  T* _stack[N];
};

} // namespace OM
} // namespace pool
} // namespace kre

#endif
