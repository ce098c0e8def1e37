#pragma once
// One session of a remote publisher as a receiving line sees it: its
// beginning (BOS) or end (EOS), handed to the line's session callbacks.
#include <rw/RWCString.h>

namespace kre::router::vumo {

namespace UMPCommon {
class SourceIdentifier;
}

class UMPSession {
public:
    enum State { BOS = 0, EOS = 1 };

    // `sourceId` is the receiving line's record of the publisher; not owned.
    UMPSession(State state, const RWCString& source, const RWCString& receiveTopic, const RWCString& resolvedTopic,
               const UMPCommon::SourceIdentifier* sourceId)
        : _state(state), _source(source), _receiveTopic(receiveTopic), _resolvedTopic(resolvedTopic),
          _sourceId(sourceId)
    {
    }

    State state() const noexcept { return _state; }
    // The bus source string of the publisher.
    const RWCString& source() const noexcept { return _source; }
    // The line's topic, or its pattern for a wildcard line.
    const RWCString& receiveTopic() const noexcept { return _receiveTopic; }
    // The topic the publisher sends on.
    const RWCString& resolvedTopic() const noexcept { return _resolvedTopic; }
    const UMPCommon::SourceIdentifier* sourceId() const noexcept { return _sourceId; }

    // "BOS of source [S] on topic [R] for [T]": R the resolved topic, T the
    // line's topic or pattern.
    RWCString toString() const;

private:
    State _state;
    RWCString _source;
    RWCString _receiveTopic;
    RWCString _resolvedTopic;
    const UMPCommon::SourceIdentifier* _sourceId;
};

} // namespace kre::router::vumo
