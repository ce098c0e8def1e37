#ifndef KRE_ZARNRULES_TESTSUPPORT_COUNTINGALLOCATOR_H
#define KRE_ZARNRULES_TESTSUPPORT_COUNTINGALLOCATOR_H

// Counts every heap allocation of a test program while armed. It replaces
// the global operator new and delete: include it in one file of a program only.
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

namespace kre {
namespace pool {
namespace OM {
namespace test {

inline std::atomic<bool> g_allocationsArmed{false};
inline std::atomic<long> g_allocations{0};

inline void* countedAlloc(std::size_t size)
{
  if (g_allocationsArmed.load(std::memory_order_relaxed))
    g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size))
    return p;
  throw std::bad_alloc();
}

// Counts from construction to destruction.
struct Armed
{
  Armed()
  {
    g_allocations = 0;
    g_allocationsArmed = true;
  }
  ~Armed() { g_allocationsArmed = false; }
  long count() const { return g_allocations.load(); }
};

// The replacement is in force: a string too long for its inline buffer counts.
inline bool hookSeesAllocations()
{
  long allocations = 0;
  {
    Armed armed;
    std::string* s = new std::string(100, 'x');
    delete s;
    allocations = armed.count();
  }
  return allocations >= 2;
}

} // namespace test
} // namespace OM
} // namespace pool
} // namespace kre

void* operator new(std::size_t size) { return kre::pool::OM::test::countedAlloc(size); }
void* operator new[](std::size_t size) { return kre::pool::OM::test::countedAlloc(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

#endif
