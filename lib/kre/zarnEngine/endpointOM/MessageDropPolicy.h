#pragma once
// Dropping a message the engine will not answer: an alert keyed by the
// message's OrderUUId, then the message itself, as text FIX, to the
// process's drop-message collector.
#include <string>

namespace kre::fix::bin {
class TagValueGroup;
}

namespace kre::pool::OM {

struct MessageDropPolicy {
    // The component under which the engine raises its alerts.
    static const std::string& componentName();

    // Alert first, so that a drop is signalled even when the message cannot
    // be kept; a message that does not convert raises "DropToDMCFailed".
    static void handle(const std::string& reason, const std::string& text, const kre::fix::bin::TagValueGroup& message);
};

}
