#pragma once
#include <cstddef>

// The byte hash behind a call the compiler cannot inline (its own translation
// unit, no link-time optimisation): what most call sites in the system see.
unsigned long hashOutOfLine(const void* p, size_t n) noexcept;
