#pragma once
// Duplicate detection of order requests.
#include <cstddef>
#include <cstdint>
#include <utility>

#include <QVBase/QVHashSet.h>
#include <QVTools/QVUuid.h>

namespace kre::pool::OM {

class DupeHandler {
public:
    // An order identity and its version.
    using UuidVidPair = std::pair<QVUuid, uint32_t>;

    struct QVHashPair {
        // One hash-combine step, in 64-bit arithmetic.
        static size_t combine(size_t seed, size_t v) noexcept
        {
            return seed ^ (v + 0x9e3779b9UL + (seed << 6) + (seed >> 2));
        }

        static size_t hash(const UuidVidPair& p) noexcept
        {
            size_t seed = 0;
            seed = combine(seed, QVHash<QVUuid>()(p.first));
            seed = combine(seed, p.second);
            return seed;
        }

        size_t operator()(const UuidVidPair& p) const noexcept { return hash(p); }
    };

    using UuidVidContainer = QVHashSet<UuidVidPair, QVHashPair>;
};

} // namespace kre::pool::OM
