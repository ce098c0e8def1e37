#pragma once
// UUIDs go into FIX string fields as text without allocating: the text is
// written into a caller's UuidString and viewed in place.
#include <QVTools/QVUuid.h>
#include <ZV/fixMessage/fixBinMessage/TagValueBuffer.h>

// The text of u in the current form (standard or legacy), as a view of s.
inline kre::fix::bin::TagValueBuffer bufferFromStringizedUuid(UuidString& s, const QVUuid& u) noexcept
{
    return kre::fix::bin::TagValueBuffer{s.buffer, u.asString(s.buffer)};
}
