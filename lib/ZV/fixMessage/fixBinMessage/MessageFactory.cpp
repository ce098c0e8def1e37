#include "MessageFactory.h"

#include <fix/ZVFixMessage.h>

#include <memory>
#include <string>

namespace kre::fix::bin {

Message* MessageFactory::allocate(const char* buffer, size_t size)
{
    auto message = std::make_unique<Message>();
    if (!message->setBinBuffer(buffer, size, true, true)) return nullptr;
    return message.release();
}

Message* MessageFactory::allocateFromAscii(const char* buffer, size_t size, char tagDelim, char pairDelim)
{
    auto message = std::make_unique<Message>();
    if (!message->setAsciiBuffer(buffer, size, tagDelim, pairDelim, false)) return nullptr;
    return message.release();
}

Message* Converter::ascii2bin(const ZVFixMessage& message)
{
    const std::string buffer = message.asBinBuffer(false);
    return MessageFactory::allocate(buffer.data(), buffer.size());
}

}
