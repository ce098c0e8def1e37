#pragma once
// Floating comparisons that ignore differences below 10^-(Digits + 1): a
// quantity read back as 99.99999999 is not less than 100.
#include <cmath>

namespace kre::utility {

template <class T, int Digits>
struct Compare {
    static T precision() noexcept
    {
        static const T value = std::pow(T(10), -T(Digits + 1));
        return value;
    }
    static bool greater(T a, T b) noexcept { return a > b + precision(); }
    static bool less(T a, T b) noexcept { return a < b - precision(); }
};

}
