#include <ZV/utility/core/test-support/AllocationCount.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>

bool kre::utility::testsupport::countsAnAllocation() noexcept
{
    const AllocationScope scope;
    void* volatile probe = std::malloc(64);
    std::free(probe);
    return scope.count() == 1;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)

bool kre::utility::testsupport::allocationsCounted() noexcept { return false; }
long kre::utility::testsupport::threadAllocations() noexcept { return 0; }
long kre::utility::testsupport::allocations() noexcept { return 0; }

#else

extern "C" void* __libc_malloc(std::size_t n);

namespace {
thread_local long threadCount = 0;
std::atomic<long> totalCount{0};
}

// Interposes the C library's malloc for the whole program; operator new of
// the C++ library ends here too.
extern "C" void* malloc(std::size_t n) noexcept
{
    ++threadCount;
    totalCount.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(n);
}

bool kre::utility::testsupport::allocationsCounted() noexcept { return true; }
long kre::utility::testsupport::threadAllocations() noexcept { return threadCount; }
long kre::utility::testsupport::allocations() noexcept { return totalCount.load(std::memory_order_relaxed); }

#endif
