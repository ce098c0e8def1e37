#pragma once
// Types that both kinds of bus line share.
#include <rw/RWCString.h>

namespace kre::router::vumo::UMPCommon {

// A remote publisher as a receiver knows it: the source string the bus gives
// for it. Only the receiving line's per-source records are made of it.
class SourceIdentifier {
public:
    RWCString getSourceId() const { return _source; }

protected:
    explicit SourceIdentifier(const RWCString& source) : _source(source) {}
    ~SourceIdentifier() = default;
    SourceIdentifier(const SourceIdentifier&) = default;
    SourceIdentifier& operator=(const SourceIdentifier&) = default;

    RWCString _source;
};

} // namespace kre::router::vumo::UMPCommon
