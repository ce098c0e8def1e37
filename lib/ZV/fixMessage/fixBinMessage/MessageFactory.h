#pragma once
// Makes messages from a binary FIX buffer or from FIX text. Every message is
// new, with a reference count of 0, owned by the caller; null on any
// failure, with nothing left allocated.
#include <cstddef>

#include <ZV/fixMessage/fixBinMessage/Message.h>

class ZVFixMessage;

namespace kre::fix::bin {

class MessageFactory {
public:
    // A copy of a binary FIX buffer, checked for its prefix; null for a
    // buffer that is too short or of another format (the reason is logged).
    // Telling binary from text is the caller's task (TagValueGroup::getEncoding).
    static Message* allocate(const char* buffer, size_t size);
    // The full text parse without repeating groups; null when it fails.
    static Message* allocateFromAscii(const char* buffer, size_t size, char tagDelim, char pairDelim);
};

class Converter {
public:
    // The binary form of a text message of the FIX library, as a message.
    static Message* ascii2bin(const ZVFixMessage& message);
};

}
