#pragma once
// Stand-in for the FIX library's factory of text FIX messages: parses a FIX
// text ("tag=value" fields, SOH between them) into a counted message.
#include <cstddef>

#include <QVBase/QVManagedPointer.h>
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
};
