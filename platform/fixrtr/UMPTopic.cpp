#include <fixrtr/UMPTopic.h>

#include <array>
#include <string_view>

namespace kre::router::vumo::topic_utils {

const char* const RequestFlow = "REQ";
const char* const ResponseFlow = "RSP";

bool createTopic(const RWCString& name, UMPTopic& topic)
{
    constexpr size_t Portions = 7;
    std::array<std::string_view, Portions> parts;
    const std::string_view text(name.data(), name.length());
    size_t n = 0;
    size_t begin = 0;
    for (;;) {
        const size_t end = text.find('/', begin);
        const std::string_view part = text.substr(begin, end == std::string_view::npos ? end : end - begin);
        if (part.empty() || n == Portions) return false;
        parts[n++] = part;
        if (end == std::string_view::npos) break;
        begin = end + 1;
    }
    if (n != Portions) return false;
    topic.environment = RWCString(parts[0]);
    topic.region = RWCString(parts[1]);
    topic.destType = RWCString(parts[2]);
    topic.destInstance = RWCString(parts[3]);
    topic.srcType = RWCString(parts[4]);
    topic.flowType = RWCString(parts[5]);
    topic.suffix = RWCString(parts[6]);
    topic.topicName = name;
    return true;
}

bool isRequestTopic(const UMPTopic& topic) { return topic.flowType == RequestFlow; }

bool isResponseTopic(const UMPTopic& topic) { return topic.flowType == ResponseFlow; }

bool isRequestResponsePair(const UMPTopic& a, const UMPTopic& b)
{
    const bool directions = (isRequestTopic(a) && isResponseTopic(b)) || (isResponseTopic(a) && isRequestTopic(b));
    return directions && a.environment == b.environment && a.region == b.region && a.suffix == b.suffix &&
           a.destType == b.srcType && a.srcType == b.destType;
}

} // namespace kre::router::vumo::topic_utils
