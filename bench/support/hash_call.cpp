#include "hash_call.h"

#include <QVBase/QVHashFunction.h>

unsigned long hashOutOfLine(const void* p, size_t n) noexcept { return qvHashFunction(p, n); }
