#pragma once
// Heap allocations of the program that links this library (tests and
// benchmarks): every malloc is counted, so operator new and C allocations
// show alike. Sanitizer builds keep their own allocator, and nothing is
// counted there.
namespace kre::utility::testsupport {

// False in sanitizer builds: the counts then stay 0.
bool allocationsCounted() noexcept;
// So far, by the calling thread.
long threadAllocations() noexcept;
// So far, by every thread.
long allocations() noexcept;

// True when a deliberate allocation shows in the count: the counter is live.
bool countsAnAllocation() noexcept;

// Allocations of the calling thread since construction.
class AllocationScope {
public:
    AllocationScope() noexcept : _start(threadAllocations()) {}
    long count() const noexcept { return threadAllocations() - _start; }

private:
    long _start;
};

} // namespace kre::utility::testsupport
