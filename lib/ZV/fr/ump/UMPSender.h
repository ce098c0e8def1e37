#pragma once
// The sending side of a publishing line, as the engine holds it: a borrowed
// pointer that stays valid for the life of the process.
namespace kre::fix::bin {
class Message;
}

namespace kre::router::vumo {

class UMPSender {
public:
    virtual ~UMPSender() = default;

    // True when the message was handed to the bus; on the way the line
    // stamps AppSendTime (12600) into it. `safe` false: the caller's thread
    // is the only one sending on the line.
    virtual bool send(kre::fix::bin::Message& message, bool safe) = 0;
};

}
