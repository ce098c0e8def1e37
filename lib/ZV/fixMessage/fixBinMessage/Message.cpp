#include "Message.h"
#include "RecycledMemory.h"

#include <fix/ZVFixProtocol.h>

namespace kre::fix::bin {

Message::Message() = default;

Message::Message(size_t reserveBufferSize, unsigned short nonCommonTagsNum)
    : TagValueGroup(false, reserveBufferSize, nonCommonTagsNum)
{
}

Message::Message(const Message& other) : TagValueGroup(other) {}

Message::~Message() = default;

void* Message::operator new(size_t bytes)
{
    if (bytes != sizeof(Message)) return ::operator new(bytes);
    return RecycledMemory<Message>::allocate(bytes);
}

void Message::operator delete(void* p, size_t bytes) noexcept
{
    if (bytes != sizeof(Message)) {
        ::operator delete(p);
        return;
    }
    RecycledMemory<Message>::release(p, bytes);
}

Message* Message::clone() const { return new Message(*this); }

bool Message::isValid(std::string& reason) const
{
    const TagValuePair* d = getTVPairPointer(35);
    if (d != nullptr && d->isLive()) return true;
    reason = "MsgType is not defined!";
    return false;
}

// ---------------------------------------------------------------- reads

const ZVFixMessageType& Message::msgType() const
{
    std::string v;
    if (getPair(35, v)) {
        _msgType.setFixValue(v);
        forgetMsgTypeText();
    }
    return _msgType;
}

Message::Version Message::fixVersion() const
{
    const char* start = "";
    size_t length = 0;
    if (!getPair(8, start, length)) {
        start = "";
        length = 0;
    }
    Version v;
    v.setFixBufferValue(ZVFixBuffer(start, length));
    return v;
}

int Message::bodyLength() const
{
    int v = 0;
    return getPair(9, v) ? v : 0;
}

int Message::msgSeqNo() const
{
    int v = 0;
    return getPair(34, v) ? v : 0;
}

// ---------------------------------------------------------------- writes

bool Message::setMsgType(const ZVFixMessageType& type)
{
    if (&type != &_msgType) {
        _msgType = type;
        forgetMsgTypeText();
    }
    return setPair(35, type.fixValue());
}

void Message::keepMsgType(ZVFixMessageType::Enum type)
{
    // Made from its enumerator, a user-defined type has no text of its own:
    // the table's text stands for it.
    _msgType = ZVFixMessageType(type);
    const std::string& text = _msgType.fixValue();
    _msgTypeText = TagValueBuffer{text.data(), text.size()};
    const bool small = text.size() - 1 < 4 && text[0] != '\0';
    _msgTypeWord = small ? text.size() | smallTextWord(text.data(), text.size()) << 8 : 0;
}

bool Message::setMsgTypeApart(ZVFixMessageType::Enum type)
{
    if (_msgTypeText._start == nullptr || _msgType != type) keepMsgType(type);
    return setPair(35, _msgTypeText._start, _msgTypeText._size);
}

bool Message::setFixVersion(const Version& version)
{
    // Writing the invalid-version text would put a BeginString no peer
    // accepts into the message and still report success.
    if (!version.isValid()) return false;
    return setPair(8, version.fixValue());
}

bool Message::setSendingTime(const ZVFixTime& time)
{
    char buffer[40];
    const size_t n = time.asString(Version(ZVFixProtocol::defaultVersion()), buffer);
    // No text would erase the tag instead.
    if (n == 0) return false;
    return setPair(52, buffer, n);
}

// ---------------------------------------------------------------- text form

void Message::writeAscii(OBuffer& out, char tagDelim, char pairDelim, bool stampDefaultTags,
                         const ZVFixGroupMetaDataImpl*) const
{
    // Built pairs, nothing to stamp and the header in slots of the
    // message's own, as for nearly every write: one test.
    // The header's slots bound: a slot without its mark may hold the
    // descriptor of a pair before the last reset, and a bound slot is one
    // of the message's own.
    const unsigned k8 = slotOf(8), k9 = slotOf(9), k35 = slotOf(35);
    const auto mark = [this](unsigned k) { return _boundSlots[k >> 6] >> (k & 63); };
    if (_textPending || stampDefaultTags || (mark(k8) & mark(k9) & mark(k35) & 1) == 0) [[unlikely]]
        return writeAsciiApart(out, tagDelim, pairDelim, stampDefaultTags);
    writeAsciiAfterSlots(out, k8 | k9 << 8 | k35 << 16, tagDelim, pairDelim);
}

void Message::writeAsciiApart(OBuffer& out, char tagDelim, char pairDelim, bool stampDefaultTags) const
{
    ensureSlots();
    if (stampDefaultTags) const_cast<Message*>(this)->stampHeader();
    TagValuePair* const header[] = {&headerPair(8), &headerPair(9), &headerPair(35)};
    writeAsciiAfter(out, header, 3, tagDelim, pairDelim);
}

void Message::stampHeader()
{
    const Version version(ZVFixProtocol::defaultVersion());
    TagValuePair& beginString = headerPair(8);
    if (!beginString.isLive())
        setPairHelper(beginString, 8, version.isValid() ? version.fixValue() : ZVFixEnumTraits::invalidFix());
    // As a number, not the character 0: bodyLength() would read that
    // character's code, through the type-mismatch warning.
    TagValuePair& bodyLength = headerPair(9);
    if (!bodyLength.isLive()) setPairHelper(bodyLength, 9, 0);
    TagValuePair& msgType = headerPair(35);
    if (!msgType.isLive()) setPairHelper(msgType, 35, 'U');
    TagValuePair& sendingTime = headerPair(52);
    if (!sendingTime.isLive()) {
        char buffer[40];
        const size_t n = ZVFixTime::now(version, buffer);
        if (n != 0) setPairHelper(sendingTime, 52, TagValueBuffer{buffer, n});
    }
}

}
