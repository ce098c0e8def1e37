#ifndef KRE_ZARNBOOK_UTIL_KEYHEAPS_H
#define KRE_ZARNBOOK_UTIL_KEYHEAPS_H

#include <kre/zarnRules/entry/SortKey.h>

#include <cassert>
#include <cstddef>
#include <cstdint>

namespace kre {
namespace pool {
namespace OM {

// Slots below Capacity (the places of a fixed pool) kept by key in
// HeapCount min-heaps, each slot in at most one. A new key usually settles
// near the bottom of its heap at once, any slot leaves in logarithmic time,
// and walk() yields one heap in ascending key order while touching only
// what it yields. Nothing is allocated after construction.
template <std::size_t Capacity, std::size_t HeapCount>
class KeyHeaps
{
  static_assert(Capacity < 0xFFFF, "slots and places are 16 bits");

public:
  static constexpr std::uint8_t NoHeap = 0xFF;

  KeyHeaps() noexcept { clear(); }
  KeyHeaps(const KeyHeaps&) = delete;
  KeyHeaps& operator=(const KeyHeaps&) = delete;

  void clear() noexcept
  {
    for (std::size_t h = 0; h < HeapCount; ++h)
      _size[h] = 0;
    for (std::size_t s = 0; s < Capacity; ++s)
      _heapOf[s] = NoHeap;
  }

  std::size_t size(std::size_t heap) const noexcept { return _size[heap]; }
  // The heap that holds slot, or NoHeap.
  std::uint8_t heapOf(std::size_t slot) const noexcept { return _heapOf[slot]; }

  // The slot must not be held already; at most Capacity slots are held.
  void insert(std::size_t heap, sort_key_t key, std::size_t slot) noexcept
  {
    assert(_heapOf[slot] == NoHeap);
    _heapOf[slot] = static_cast<std::uint8_t>(heap);
    siftUp(heap, _size[heap]++, Node::of(key, slot));
  }

  // Nothing happens for a slot that is not held.
  void erase(std::size_t slot) noexcept
  {
    const std::uint8_t heap = _heapOf[slot];
    if (heap == NoHeap)
      return;
    _heapOf[slot] = NoHeap;
    Node* const nodes = _nodes[heap];
    const std::uint32_t at = _place[slot];
    const std::uint32_t last = --_size[heap];
    if (at == last)
      return;
    const Node moved = nodes[last];
    if (at > 0 && moved < nodes[(at - 1) / 2])
      siftUp(heap, at, moved);
    else
      siftDown(heap, at, moved);
  }

  // Bulk filling: append() in any order, then order() once.
  void append(std::size_t heap, sort_key_t key, std::size_t slot) noexcept
  {
    assert(_heapOf[slot] == NoHeap);
    _heapOf[slot] = static_cast<std::uint8_t>(heap);
    const std::uint32_t at = _size[heap]++;
    _nodes[heap][at] = Node::of(key, slot);
    _place[slot] = static_cast<std::uint16_t>(at);
  }
  void order() noexcept
  {
    for (std::size_t h = 0; h < HeapCount; ++h)
      for (std::uint32_t at = _size[h] / 2; at-- > 0;)
        siftDown(h, at, _nodes[h][at]);
  }

  // Calls visit(slot) for the slots of heap in ascending key order until it
  // returns false. The heap must not change meanwhile.
  template <typename Visit>
  void walk(std::size_t heap, Visit&& visit) noexcept
  {
    const Node* const nodes = _nodes[heap];
    const std::uint32_t size = _size[heap];
    if (size == 0 || !visit(nodes[0]._slot))
      return;
    // The next slot in key order is always a child of a slot already yielded.
    std::uint32_t pending = 0;
    for (std::uint32_t at = 0;;)
    {
      for (std::uint32_t child = 2 * at + 1; child <= 2 * at + 2 && child < size; ++child)
        pushFrontier(pending, Node::of(nodes[child].key(), child));
      if (pending == 0)
        return;
      at = popFrontier(pending);
      if (!visit(nodes[at]._slot))
        return;
    }
  }

  // Every heap ordered and every held slot placed where it is. For tests.
  bool consistent() const noexcept
  {
    std::size_t held = 0;
    for (std::size_t h = 0; h < HeapCount; ++h)
      for (std::uint32_t at = 0; at < _size[h]; ++at)
      {
        const Node& n = _nodes[h][at];
        if (_heapOf[n._slot] != h || _place[n._slot] != at || (at > 0 && n < _nodes[h][(at - 1) / 2]))
          return false;
        ++held;
      }
    std::size_t marked = 0;
    for (std::size_t s = 0; s < Capacity; ++s)
      marked += _heapOf[s] != NoHeap;
    return held == marked;
  }

private:
  // Eight-byte halves keep a node at 24 bytes.
  struct Node
  {
    std::uint64_t _high;
    std::uint64_t _low;
    std::uint32_t _slot;

    static Node of(sort_key_t key, std::size_t slot) noexcept
    {
      return {sortKeyHigh(key), sortKeyLow(key), static_cast<std::uint32_t>(slot)};
    }
    sort_key_t key() const noexcept { return makeSortKey(_high, _low); }
    bool operator<(const Node& o) const noexcept { return key() < o.key(); }
  };

  void siftUp(std::size_t heap, std::uint32_t at, const Node node) noexcept
  {
    Node* const nodes = _nodes[heap];
    while (at > 0)
    {
      const std::uint32_t parent = (at - 1) / 2;
      if (!(node < nodes[parent]))
        break;
      nodes[at] = nodes[parent];
      _place[nodes[at]._slot] = static_cast<std::uint16_t>(at);
      at = parent;
    }
    nodes[at] = node;
    _place[node._slot] = static_cast<std::uint16_t>(at);
  }

  void siftDown(std::size_t heap, std::uint32_t at, const Node node) noexcept
  {
    Node* const nodes = _nodes[heap];
    const std::uint32_t size = _size[heap];
    for (std::uint32_t child = 2 * at + 1; child < size; child = 2 * at + 1)
    {
      child += child + 1 < size && nodes[child + 1] < nodes[child];
      if (!(nodes[child] < node))
        break;
      nodes[at] = nodes[child];
      _place[nodes[at]._slot] = static_cast<std::uint16_t>(at);
      at = child;
    }
    nodes[at] = node;
    _place[node._slot] = static_cast<std::uint16_t>(at);
  }

  // The frontier of a walk: a min-heap of places in the walked heap, keyed
  // like them (a place stands in _slot).
  void pushFrontier(std::uint32_t& size, const Node& node) noexcept
  {
    std::uint32_t at = size++;
    while (at > 0)
    {
      const std::uint32_t parent = (at - 1) / 2;
      if (!(node < _frontier[parent]))
        break;
      _frontier[at] = _frontier[parent];
      at = parent;
    }
    _frontier[at] = node;
  }
  std::uint32_t popFrontier(std::uint32_t& size) noexcept
  {
    const std::uint32_t top = _frontier[0]._slot;
    const Node node = _frontier[--size];
    std::uint32_t at = 0;
    for (std::uint32_t child = 1; child < size; child = 2 * at + 1)
    {
      child += child + 1 < size && _frontier[child + 1] < _frontier[child];
      if (!(_frontier[child] < node))
        break;
      _frontier[at] = _frontier[child];
      at = child;
    }
    _frontier[at] = node;
    return top;
  }

  std::uint32_t _size[HeapCount];
  std::uint8_t _heapOf[Capacity];
  std::uint16_t _place[Capacity];
  Node _nodes[HeapCount][Capacity];
  Node _frontier[Capacity];
};

} // namespace OM
} // namespace pool
} // namespace kre

#endif
