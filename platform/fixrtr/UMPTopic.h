#pragma once
// A bus topic in its seven '/'-separated portions:
//   environment/region/destType/destInstance/srcType/flowType/suffix
// for example "prod/us/zarn/1/oms/REQ/bucket7".
//
// Requests and responses. The flow type tells them apart: "REQ" is a request
// topic, "RSP" a response topic (exact texts). A request topic and a response
// topic form a pair when they share environment, region and suffix and each
// one's destination type is the other's source type; the destination
// instances are free. So "prod/us/zarn/1/oms/REQ/b7" pairs with
// "prod/us/oms/<any>/zarn/RSP/b7", and only with topics of that form.
#include <rw/RWCString.h>

namespace kre::router::vumo {

struct UMPTopic {
    RWCString environment;
    RWCString region;
    RWCString destType;
    RWCString destInstance;
    RWCString srcType;
    RWCString flowType;
    RWCString suffix;
    // The whole text.
    RWCString topicName;
};

namespace topic_utils {

extern const char* const RequestFlow;   // "REQ"
extern const char* const ResponseFlow;  // "RSP"

// True, with the seven portions and the name filled, for a text of exactly
// seven non-empty '/'-separated portions; otherwise false, `topic` untouched.
bool createTopic(const RWCString& name, UMPTopic& topic);

bool isRequestTopic(const UMPTopic& topic);
bool isResponseTopic(const UMPTopic& topic);
// The pair rule above, in either order of the two topics.
bool isRequestResponsePair(const UMPTopic& a, const UMPTopic& b);

} // namespace topic_utils

} // namespace kre::router::vumo
