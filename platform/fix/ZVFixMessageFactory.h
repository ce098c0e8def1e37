#pragma once
// Stand-in for the FIX library's factory of text FIX messages: parses a FIX
// text ("tag=value" fields, SOH between them) into a counted message.
#include <cstddef>
#include <string>

#include <QVBase/QVManagedPointer.h>
#include <QVTools/QVMemoryBuffer.h>
#include <fix/ZVFixMessage.h>

using ZVFixMessagePtr = QVManagedPointer<ZVFixMessage, QVDefaultRefCountingTraits>;

class ZVFixMessageFactory {
public:
    // A new message with the text's fields in text order; null when the text
    // is empty or a field is not a positive decimal tag, "=" and a value
    // (which may be empty: a dropped message is kept whatever it holds).
    // One trailing SOH is allowed. A field whose tag repeats takes the last
    // value.
    static ZVFixMessagePtr allocate(const char* text, size_t length);

    // The persistence record of a message: a length (as wide as the stream
    // writes lengths), then the message as text FIX with SOH.
    template <class OStream>
    static void serialize(const ZVFixMessage& message, OStream& out)
    {
        const std::string text = message.getFixString();
        out << static_cast<unsigned long>(text.size());
        out.append(text.data(), text.size());
    }

    // The message of such a record; null for a record of length 0 (what is
    // written for no message). A short record throws
    // QVBufferUnderflowException.
    template <class IStream>
    static ZVFixMessagePtr deserialize(IStream& in)
    {
        unsigned long length = 0;
        in >> length;
        if (length == 0) return ZVFixMessagePtr();
        if (length > in.getBuffer().currentSize()) throw QVBufferUnderflowException();
        std::string text;
        in.readString(text, length);
        return allocate(text.data(), text.size());
    }
};
