#pragma once
// Heap allocations of the whole program so far: the program that links
// alloc_count.cpp has its operator new counted (out of line, so that the
// compiler sees no mismatch between the counted new and the free behind it).
namespace benchsupport {
long allocations() noexcept;
}
