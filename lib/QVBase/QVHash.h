#pragma once
// Hash functors, one specialisation per key type. Containers keep the full
// 64-bit value and mask it to pick a bucket, so the low bits matter.
#include <cstdint>
#include <string>

#include <rw/RWCString.h>

#include "QVHashFunction.h"

// The argument and result typedefs that the deprecated std::unary_function gave.
template <class Arg, class Result>
struct QVUnaryFunction {
    using argument_type = Arg;
    using result_type = Result;
};

template <class K>
struct QVHash;

template <>
struct QVHash<std::string> : QVUnaryFunction<std::string, unsigned long> {
    static unsigned long hash(const std::string& s) noexcept { return qvHashFunction(s.data(), s.size()); }
    // The same text as an RWCString hashes alike, so either can probe.
    static unsigned long hash(const RWCString& s) noexcept { return qvHashFunction(s.data(), s.length()); }
    unsigned long operator()(const std::string& s) const noexcept { return hash(s); }
    unsigned long operator()(const RWCString& s) const noexcept { return hash(s); }
};

template <>
struct QVHash<RWCString> : QVUnaryFunction<RWCString, unsigned long> {
    static unsigned long hash(const RWCString& s) noexcept { return qvHashFunction(s.data(), s.length()); }
    unsigned long operator()(const RWCString& s) const noexcept { return hash(s); }
};

template <>
struct QVHash<int> : QVUnaryFunction<int, unsigned long> {
    // Sign-extended: a small non-negative key lands in its own bucket.
    static unsigned long hash(int v) noexcept { return static_cast<unsigned long>(static_cast<long>(v)); }
    unsigned long operator()(int v) const noexcept { return hash(v); }
};

template <>
struct QVHash<void*> : QVUnaryFunction<void*, unsigned long> {
    // Folds the bits above the usual 8-byte alignment into the low bits.
    static unsigned long hash(const void* p) noexcept
    {
        auto a = reinterpret_cast<uintptr_t>(p);
        return static_cast<unsigned long>(a + (a >> 3));
    }
    unsigned long operator()(const void* p) const noexcept { return hash(p); }
};

using int_hash = QVHash<int>;
using rwcstring_hash = QVHash<std::string>;
