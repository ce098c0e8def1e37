#include <fixrtr/UMPSession.h>

#include <string>

namespace kre::router::vumo {

RWCString UMPSession::toString() const
{
    std::string s(_state == BOS ? "BOS" : "EOS");
    s += " of source [";
    s += _source.std();
    s += "] on topic [";
    s += _resolvedTopic.std();
    s += "] for [";
    s += _receiveTopic.std();
    s += "]";
    return RWCString(std::move(s));
}

} // namespace kre::router::vumo
