#pragma once
// A non-owning view of value bytes: texts are read and written without copying.
#include <cstddef>

namespace kre::fix::bin {

struct TagValueBuffer {
    const char* _start;
    size_t _size;
};

}
