#ifndef KRE_ZARNBOOK_UTIL_KEYHEAPS_H
#define KRE_ZARNBOOK_UTIL_KEYHEAPS_H

#include <kre/zarnRules/entry/SortKey.h>

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>

namespace kre {
namespace pool {
namespace OM {

// Slots below Capacity (the places of a fixed pool) kept by key in
// HeapCount min-heaps of four children a node, each slot in at most one: a
// slot comes and goes in a few levels, and walk() yields the keys of one
// heap below a bound in ascending order, touching only what it yields.
// Nothing is allocated after construction.
//
// Keys stay below KeyLimit: a node is its key and its slot in one word,
// which compares as the key does.
template <std::size_t Capacity, std::size_t HeapCount>
class KeyHeaps
{
  static_assert(Capacity < 0xFFFF, "places are 16 bits");
  static_assert(HeapCount <= 8, "one bit per heap in occupied()");

public:
  static constexpr std::uint8_t NoHeap = 0xFF;
  static constexpr unsigned SlotBits = std::bit_width(Capacity - 1);
  static constexpr sort_key_t KeyLimit = sort_key_t(1) << (128 - SlotBits);
  // Children per node: shallow heaps, few levels for a key to rise. The
  // frontier of a walk is short-lived: kept sorted while no insertion moves
  // more than SortedMoves places, cheaper then than a heap's pushes and
  // pops; a heap of two children a node beyond.
  static constexpr std::uint32_t Arity = 4;
  static constexpr std::uint32_t FrontierArity = 2;
  static constexpr std::uint32_t SortedMoves = 16;

  KeyHeaps() noexcept { clear(); }
  KeyHeaps(const KeyHeaps&) = delete;
  KeyHeaps& operator=(const KeyHeaps&) = delete;

  void clear() noexcept
  {
    for (std::size_t h = 0; h < HeapCount; ++h)
      _size[h] = 0;
    _occupied = 0;
    for (std::size_t s = 0; s < Capacity; ++s)
      _heapOf[s] = NoHeap;
  }

  std::size_t size(std::size_t heap) const noexcept { return _size[heap]; }
  // Bit h set when heap h holds a slot.
  unsigned occupied() const noexcept { return _occupied; }
  // The heap that holds slot, or NoHeap.
  std::uint8_t heapOf(std::size_t slot) const noexcept { return _heapOf[slot]; }

  // The slot must not be held already; at most Capacity slots are held.
  void insert(std::size_t heap, sort_key_t key, std::size_t slot) noexcept
  {
    assert(_heapOf[slot] == NoHeap);
    _heapOf[slot] = static_cast<std::uint8_t>(heap);
    _occupied |= 1u << heap;
    siftUp<true>(row(heap), _size[heap]++, nodeOf(key, slot));
  }

  // Nothing happens for a slot that is not held.
  void erase(std::size_t slot) noexcept
  {
    const std::uint8_t heap = _heapOf[slot];
    if (heap == NoHeap)
      return;
    _heapOf[slot] = NoHeap;
    Node* const nodes = row(heap);
    const std::uint32_t at = _place[slot];
    const std::uint32_t last = --_size[heap];
    if (last == 0)
      _occupied &= ~(1u << heap);
    if (at == last)
      return;
    const Node moved = nodes[last];
    if (at > 0 && moved < nodes[(at - 1) / Arity])
      siftUp<true>(nodes, at, moved);
    else
      siftDown<true, true>(nodes, last, at, moved);
  }

  // Erases the count slots slotAt(0..count-1) (held ones at most once each):
  // in a batch of eight or more, a heap that loses an eighth of its slots or
  // more is compacted and ordered anew in one pass, cheaper than as many
  // single erases.
  template <typename SlotAt>
  void eraseMany(std::size_t count, SlotAt&& slotAt) noexcept
  {
    // A few go one by one whatever the heaps.
    if (count < 8)
    {
      for (std::size_t i = 0; i < count; ++i)
        erase(slotAt(i));
      return;
    }
    std::uint32_t lost[HeapCount] = {};
    for (std::size_t i = 0; i < count; ++i)
    {
      const std::uint8_t heap = _heapOf[slotAt(i)];
      if (heap != NoHeap)
        ++lost[heap];
    }
    unsigned rebuilt = 0;
    for (std::size_t h = 0; h < HeapCount; ++h)
      if (lost[h] != 0 && lost[h] * 8 >= _size[h])
        rebuilt |= 1u << h;
    for (std::size_t i = 0; i < count; ++i)
    {
      const std::size_t slot = slotAt(i);
      const std::uint8_t heap = _heapOf[slot];
      if (heap == NoHeap)
        continue;
      if ((rebuilt >> heap) & 1u)
        _heapOf[slot] = NoHeap;
      else
        erase(slot);
    }
    for (std::size_t h = 0; h < HeapCount; ++h)
    {
      if (((rebuilt >> h) & 1u) == 0)
        continue;
      Node* const nodes = row(h);
      std::uint32_t kept = 0;
      for (std::uint32_t at = 0; at < _size[h]; ++at)
        if (_heapOf[slotOf(nodes[at])] != NoHeap)
          put<true>(nodes, kept++, nodes[at]);
      _size[h] = kept;
      if (kept == 0)
        _occupied &= ~(1u << h);
      orderHeap(h);
    }
  }

  // Bulk filling: append() in any order, then order() once.
  void append(std::size_t heap, sort_key_t key, std::size_t slot) noexcept
  {
    assert(_heapOf[slot] == NoHeap);
    _heapOf[slot] = static_cast<std::uint8_t>(heap);
    _occupied |= 1u << heap;
    put<true>(row(heap), _size[heap]++, nodeOf(key, slot));
  }
  void order() noexcept
  {
    for (std::size_t h = 0; h < HeapCount; ++h)
      orderHeap(h);
  }

  // Whether walk(heap, bound) would yield a slot.
  bool leadsBelow(std::size_t heap, sort_key_t bound) const noexcept
  {
    return _size[heap] != 0 && (row(heap)[0] >> SlotBits) < bound;
  }

  // Bit h set when leadsBelow(h, makeSortKey(highBound(h), 0)): every head
  // read and compared without a branch, only the answer is unforeseeable.
  template <typename HighBound>
  unsigned headsBelow(HighBound&& highBound) const noexcept
  {
    unsigned heads = 0;
    for (std::size_t h = 0; h < HeapCount; ++h)
    {
      const std::uint64_t high = static_cast<std::uint64_t>(row(h)[0] >> (64 + SlotBits));
      heads |= unsigned(high < highBound(h)) << h;
    }
    // An empty heap's head is whatever it last held.
    return heads & _occupied;
  }

  // Calls visit(slot) for the slots of heap whose keys are below bound, in
  // ascending key order, until it returns false. The heap must not change
  // meanwhile.
  template <typename Visit>
  void walk(std::size_t heap, sort_key_t bound, Visit&& visit) noexcept
  {
    walkTaking(heap, bound, [&visit](std::size_t slot) { return visit(slot) ? Next : 0u; });
  }

  // What a visit in walkTaking() returns: Next to go on, with Taken when
  // the slot is to leave the heap.
  static constexpr unsigned Next = 1;
  static constexpr unsigned Taken = 2;

  // As walk(), but a slot taken while every slot before it was taken is the
  // head, and leaves the heap at once; the walk goes on from the next head.
  // Slots after one that stays are left to the caller to erase, once the
  // walk is over. Gives how many left at once: the first ones visited.
  template <typename Visit>
  [[gnu::always_inline]] inline std::size_t walkTaking(std::size_t heap, sort_key_t bound, Visit&& visit) noexcept
  {
    Node* const nodes = row(heap);
    // The slot bits add less than one step of the key.
    const Node limit = bound < KeyLimit ? bound << SlotBits : ~Node(0);
    if (_size[heap] == 0 || !(nodes[0] < limit))
      return 0;
    std::size_t taken = 0;
    for (;;)
    {
      const unsigned step = visit(slotOf(nodes[0]));
      if ((step & Taken) == 0)
      {
        if ((step & Next) == 0)
          return taken;
        break;
      }
      ++taken;
      eraseHead(heap);
      if ((step & Next) == 0 || _size[heap] == 0 || !(nodes[0] < limit))
        return taken;
    }
    // The next slot in key order is always a child of a slot already
    // yielded; below a key at or above the bound there is none to yield.
    // The frontier holds those children, in ascending order from head to
    // tail as long as each comes in with few moves (as in a heap filled in
    // key order), else as a heap.
    const std::uint32_t size = _size[heap];
    std::uint32_t head = 0;
    std::uint32_t tail = 0;
    bool sorted = true;
    for (std::uint32_t at = 0;;)
    {
      // Which children lie below the bound, found without a branch each:
      // whether one does is what a walk cannot foresee.
      const std::uint32_t first = Arity * at + 1;
      unsigned below = 0;
      if (first + Arity <= size)
      {
        for (std::uint32_t c = 0; c < Arity; ++c)
          below |= unsigned(nodes[first + c] < limit) << c;
      }
      else
      {
        for (std::uint32_t c = 0; first + c < size; ++c)
          below |= unsigned(nodes[first + c] < limit) << c;
      }
      for (; below != 0; below &= below - 1)
      {
        const std::uint32_t child = first + static_cast<std::uint32_t>(__builtin_ctz(below));
        const Node node = (nodes[child] & ~SlotMask) | child;
        if (sorted)
        {
          std::uint32_t i = tail;
          const std::uint32_t stop = i - head > SortedMoves ? i - SortedMoves : head;
          for (; i > stop && node < _frontier[i - 1]; --i)
            _frontier[i] = _frontier[i - 1];
          if (i == stop && i > head && node < _frontier[i - 1])
          {
            // Too far in: the rest goes as a heap, which ascending order is.
            for (std::uint32_t j = i; j < tail; ++j)
              _frontier[j] = _frontier[j + 1];
            for (std::uint32_t j = head; j < tail; ++j)
              _frontier[j - head] = _frontier[j];
            tail -= head;
            head = 0;
            sorted = false;
            pushFrontier(tail, node);
            continue;
          }
          _frontier[i] = node;
          ++tail;
          continue;
        }
        pushFrontier(tail, node);
      }
      if (head == tail)
        return taken;
      at = sorted ? slotOf(_frontier[head++]) : popFrontier(tail);
      if ((visit(slotOf(nodes[at])) & Next) == 0)
        return taken;
    }
  }

  // Every heap ordered and every held slot placed where it is. For tests.
  bool consistent() const noexcept
  {
    std::size_t held = 0;
    for (std::size_t h = 0; h < HeapCount; ++h)
    {
      for (std::uint32_t at = 0; at < _size[h]; ++at)
      {
        const Node n = row(h)[at];
        if (_heapOf[slotOf(n)] != h || _place[slotOf(n)] != at || (at > 0 && n < row(h)[(at - 1) / Arity]))
          return false;
        ++held;
      }
      if (((_occupied >> h) & 1u) != (_size[h] != 0))
        return false;
    }
    std::size_t marked = 0;
    for (std::size_t s = 0; s < Capacity; ++s)
      marked += _heapOf[s] != NoHeap;
    return held == marked;
  }

private:
  // Key above, slot (in the frontier: place) below.
  typedef sort_key_t Node;
  static constexpr Node SlotMask = (Node(1) << SlotBits) - 1;

  static std::uint32_t slotOf(Node node) noexcept { return static_cast<std::uint32_t>(node & SlotMask); }
  static Node nodeOf(sort_key_t key, std::size_t slot) noexcept
  {
    assert(key < KeyLimit);
    return (key << SlotBits) | slot;
  }

  // Takes the head off a heap that holds one: the hole sinks to the bottom
  // along the smaller children, where the last node rises to its place.
  // The least of four is picked with its node carried along, not read again
  // by its place: the way down is one chain of dependent steps, and a load
  // the more a level is what a removal from a large heap waits on.
  [[gnu::noinline]] void eraseHead(std::size_t heap) noexcept
  {
    Node* const nodes = row(heap);
    _heapOf[slotOf(nodes[0])] = NoHeap;
    const std::uint32_t size = --_size[heap];
    if (size == 0)
    {
      _occupied &= ~(1u << heap);
      return;
    }
    sinkHead(nodes, size);
  }

  // Fills the hole at the head of a heap of size nodes with the node just
  // after them. Kept apart from eraseHead, whose quick way out (a heap left
  // empty) then saves no registers: eraseHead only jumps here.
  [[gnu::noinline]] void sinkHead(Node* nodes, std::uint32_t size) noexcept
  {
    // Places go down as byte offsets: the next level's address is then the
    // load's own arithmetic.
    static_assert(Arity == 4, "the full levels below pick the least of four children");
    const char* const base = reinterpret_cast<const char*>(nodes);
    constexpr std::size_t Width = sizeof(Node);
    std::size_t at = 0;
    const std::size_t full = std::size_t(size) * Width;
    for (; Arity * at + (Arity + 1) * Width <= full;)
    {
      const std::size_t first = Arity * at + Width;
      Node a = *reinterpret_cast<const Node*>(base + first);
      std::size_t ia = first;
      takeLess(a, ia, *reinterpret_cast<const Node*>(base + first + Width), first + Width);
      Node c = *reinterpret_cast<const Node*>(base + first + 2 * Width);
      std::size_t ic = first + 2 * Width;
      takeLess(c, ic, *reinterpret_cast<const Node*>(base + first + 3 * Width), first + 3 * Width);
      takeLess(a, ia, c, ic);
      put<true>(nodes, static_cast<std::uint32_t>(at / Width), a);
      at = ia;
    }
    std::uint32_t hole = static_cast<std::uint32_t>(at / Width);
    if (const std::uint32_t first = Arity * hole + 1; first < size)
    {
      const std::uint32_t least = leastChild<Arity>(nodes, size, first);
      put<true>(nodes, hole, nodes[least]);
      hole = least;
    }
    siftUp<true>(nodes, hole, nodes[size]);
  }

  // a and its place become b and its place when b is less, without a
  // branch: which one is less is what a removal cannot foresee.
  static void takeLess(Node& a, std::size_t& placeA, Node b, std::size_t placeB) noexcept
  {
#if defined(__x86_64__)
    std::uint64_t lowA = static_cast<std::uint64_t>(a);
    std::uint64_t highA = static_cast<std::uint64_t>(a >> 64);
    const std::uint64_t lowB = static_cast<std::uint64_t>(b);
    const std::uint64_t highB = static_cast<std::uint64_t>(b >> 64);
    std::uint64_t borrow;
    asm("mov %[highB], %[borrow]\n\t"
        "cmp %[lowA], %[lowB]\n\t"
        "sbb %[highA], %[borrow]\n\t"
        "cmovb %[lowB], %[lowA]\n\t"
        "cmovb %[highB], %[highA]\n\t"
        "cmovb %[placeB], %[placeA]"
        : [lowA] "+r"(lowA), [highA] "+r"(highA), [placeA] "+r"(placeA), [borrow] "=&r"(borrow)
        : [lowB] "r"(lowB), [highB] "r"(highB), [placeB] "r"(placeB)
        : "cc");
    a = (static_cast<Node>(highA) << 64) | lowA;
#else
    const bool less = b < a;
    a = less ? b : a;
    placeA = less ? placeB : placeA;
#endif
  }

  void orderHeap(std::size_t h) noexcept
  {
    for (std::uint32_t at = (_size[h] + Arity - 2) / Arity; at-- > 0;)
      siftDown<true>(row(h), _size[h], at, row(h)[at]);
  }

  // Writes node at `at`; Placed keeps _place up to date (the heaps), the
  // frontier has no use for it.
  template <bool Placed>
  void put(Node* nodes, std::uint32_t at, Node node) noexcept
  {
    nodes[at] = node;
    if constexpr (Placed)
      _place[slotOf(node)] = static_cast<std::uint16_t>(at);
  }

  template <bool Placed, std::uint32_t A = Arity>
  void siftUp(Node* nodes, std::uint32_t at, Node node) noexcept
  {
    while (at > 0)
    {
      const std::uint32_t parent = (at - 1) / A;
      if (!(node < nodes[parent]))
        break;
      put<Placed>(nodes, at, nodes[parent]);
      at = parent;
    }
    put<Placed>(nodes, at, node);
  }

  // The smallest of the children from first on.
  template <std::uint32_t A>
  static std::uint32_t leastChild(const Node* nodes, std::uint32_t size, std::uint32_t first) noexcept
  {
    static_assert(A == 2 || A == 4, "pairs, or pairs of pairs");
    if (first + A <= size)
    {
      const std::uint32_t a = first + (nodes[first + 1] < nodes[first]);
      if constexpr (A == 2)
        return a;
      const std::uint32_t b = first + 2 + (nodes[first + 3] < nodes[first + 2]);
      return nodes[b] < nodes[a] ? b : a;
    }
    std::uint32_t least = first;
    for (std::uint32_t c = first + 1; c < size; ++c)
      if (nodes[c] < nodes[least])
        least = c;
    return least;
  }

  // Fills the hole at `at` with node. ToBottom: the hole first sinks along
  // the smaller children to the bottom, where node rises to its place; one
  // comparison a level less on the way down, for a node taken from the
  // bottom, which seldom rises far.
  template <bool Placed, bool ToBottom = false, std::uint32_t A = Arity>
  void siftDown(Node* nodes, std::uint32_t size, std::uint32_t at, Node node) noexcept
  {
    for (std::uint32_t child = A * at + 1; child < size; child = A * at + 1)
    {
      child = leastChild<A>(nodes, size, child);
      if (!ToBottom && !(nodes[child] < node))
        break;
      put<Placed>(nodes, at, nodes[child]);
      at = child;
    }
    if constexpr (ToBottom)
      siftUp<Placed, A>(nodes, at, node);
    else
      put<Placed>(nodes, at, node);
  }

  // The frontier of a walk: a min-heap of places in the walked heap, keyed
  // like them.
  void pushFrontier(std::uint32_t& size, Node node) noexcept
  {
    siftUp<false, FrontierArity>(_frontier, size++, node);
  }
  std::uint32_t popFrontier(std::uint32_t& size) noexcept
  {
    const std::uint32_t top = slotOf(_frontier[0]);
    --size;
    siftDown<false, false, FrontierArity>(_frontier, size, 0, _frontier[size]);
    return top;
  }

  std::uint32_t _size[HeapCount];
  unsigned _occupied;
  std::uint8_t _heapOf[Capacity];
  std::uint16_t _place[Capacity];
  // The children of a node share one cache line: each row starts
  // Arity - 1 nodes before a line.
  static constexpr std::size_t RowLead = Arity - 1;
  static constexpr std::size_t RowLength = (Capacity + RowLead + Arity - 1) / Arity * Arity;
  static_assert(Arity * sizeof(sort_key_t) == 64, "four children a line");
  Node* row(std::size_t heap) noexcept { return _rows[heap] + RowLead; }
  const Node* row(std::size_t heap) const noexcept { return _rows[heap] + RowLead; }

  alignas(64) Node _rows[HeapCount][RowLength];
  Node _frontier[Capacity];
};

} // namespace OM
} // namespace pool
} // namespace kre

#endif
