#pragma once
// Order filters of the administration commands.
#include <kre/zarnEngine/endpointOM/TagValueGroupMatcher.h>

#include <ZV/utility/core/TagValueMatcher.h>

namespace kre::pool::OM::admin {

// Criteria on the tags of an order's current message: alternatives
// separated by "|", conditions by ";", "=" between tag and value.
class FixFilter {
public:
    using Matcher = kre::utility::TagValueMatcher<FixDataMatcher>;

    FixFilter();

    Matcher& subscription() noexcept { return _subscription; }
    const Matcher& subscription() const noexcept { return _subscription; }

private:
    Matcher _subscription;
};

}
