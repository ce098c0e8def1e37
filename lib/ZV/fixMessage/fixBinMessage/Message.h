#pragma once
// A FIX message: a tag-value group that keeps its message type and gives
// typed access to the standard header fields. Handed around by managed
// pointers with the count inside the message.
//
// Its text form begins with BeginString (8), BodyLength (9) and MsgType (35)
// and ends with CheckSum (10). Neither is computed: 9 goes out as stored
// (0 when stamped) and the CheckSum is always 000.
//
// msgType(), the number readers and writeAscii with stamping change the
// message although they are const: one thread at a time.
#include <string>

#include <QVBase/QVManagedPointer.h>
#include <ZV/fixMessage/fixBinMessage/TagValueGroup.h>
#include <ZV/fixMessage/fixMessage/ZVFixMessageType.h>
#include <ZV/fixMessage/fixMessage/ZVFixTime.h>
#include <ZV/fixMessage/fixMessage/ZVFixVersion.h>

namespace kre::fix::bin {

class Message : public TagValueGroup {
public:
    using Version = ZVFixEnum<ZVFixVersionTraits>;

    // Not lazy; common slots and a 2048-byte buffer in one block.
    Message();
    // Room for `reserveBufferSize` bytes of pairs and for `nonCommonTagsNum`
    // tags outside the common slots; no type.
    Message(size_t reserveBufferSize, unsigned short nonCommonTagsNum);
    // The whole message in one contiguous buffer; the type is unset until
    // msgType() reads tag 35.
    Message(const Message& other);
    Message& operator=(const Message&) = delete;
    ~Message() override;

    // Messages come and go once per order: their memory is kept by the
    // thread that frees it for the next (see RecycledMemory). A class
    // derived from this one, of another size, goes to the allocator.
    static void* operator new(size_t bytes);
    static void operator delete(void* p, size_t bytes) noexcept;
    static void* operator new(size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) noexcept {}

    Message* clone() const override;
    // False, with "MsgType is not defined!", without a live tag 35.
    bool isValid(std::string& reason) const override;
    // 8, 9, 35, the rest of the message, then 10=000. With
    // `stampDefaultTags` the missing 8, 9, 35 and 52 are filled in the
    // message first. `metadata` is not used.
    void writeAscii(OBuffer& out, char tagDelim, char pairDelim, bool stampDefaultTags,
                    const ZVFixGroupMetaDataImpl* metadata) const override;

    // ------------------------------------------------------------ header reads
    // The type of tag 35; the last known type when 35 is absent or erased.
    const ZVFixMessageType& msgType() const;
    const ZVFixMessageType& groupType() const { return msgType(); }
    // The version whose text is that of tag 8 (Invalid when none is).
    Version fixVersion() const;
    // 0 when absent, erased or not a number.
    int bodyLength() const;
    int msgSeqNo() const;
    // Empty when absent.
    std::string possDupFlag() const { return text(43); }
    std::string senderCompID() const { return text(49); }
    std::string senderSubID() const { return text(50); }
    std::string targetCompID() const { return text(56); }
    std::string targetSubID() const { return text(57); }
    std::string onBehalfOfCompID() const { return text(115); }
    std::string onBehalfOfSubID() const { return text(116); }
    std::string deliverToCompID() const { return text(128); }
    std::string deliverToSubID() const { return text(129); }
    std::string targetLocationID() const { return text(143); }
    std::string onBehalfOfLocationID() const { return text(144); }
    std::string deliverToLocationID() const { return text(145); }

    // ------------------------------------------------------------ header writes
    bool setMsgType(const ZVFixMessageType& type);
    // The same for a type of the table; the type and its text are kept, so
    // that setting it again is the text write alone.
    [[gnu::always_inline]] bool setMsgType(ZVFixMessageType::Enum type)
    {
        // Before any test, as the setPair forms read it.
        const AppendState state = appendState();
        if (_msgType == type) [[likely]] {
            const uint64_t word = _msgTypeWord;
            // One byte, as nearly every type has: a pair of constants but the byte.
            if ((word & 0xFF) == 1) [[likely]]
                return setSmallText(state, 35, _msgTypeText._start, 1, word);
            if (word != 0) return setSmallText(state, 35, _msgTypeText._start, _msgTypeText._size, word);
        }
        return setMsgTypeApart(type);
    }
    // False, nothing written, for a version that is not valid.
    bool setFixVersion(const Version& version);
    [[gnu::always_inline]] bool setBodyLength(int length) { return setPair(9, length); }
    [[gnu::always_inline]] bool setMsgSeqNo(int seqNo) { return setPair(34, seqNo); }
    // In the form of the library's default version; false, nothing written,
    // for a time that is not a moment.
    bool setSendingTime(const ZVFixTime& time);
    bool setPossDupFlag(const std::string& v) { return setPair(43, v); }
    bool setSenderCompID(const std::string& v) { return setPair(49, v); }
    bool setSenderSubID(const std::string& v) { return setPair(50, v); }
    bool setTargetCompID(const std::string& v) { return setPair(56, v); }
    bool setTargetSubID(const std::string& v) { return setPair(57, v); }
    bool setOnBehalfOfCompID(const std::string& v) { return setPair(115, v); }
    bool setOnBehalfOfSubID(const std::string& v) { return setPair(116, v); }
    bool setDeliverToCompID(const std::string& v) { return setPair(128, v); }
    bool setDeliverToSubID(const std::string& v) { return setPair(129, v); }
    bool setTargetLocationID(const std::string& v) { return setPair(143, v); }
    bool setOnBehalfOfLocationID(const std::string& v) { return setPair(144, v); }
    bool setDeliverToLocationID(const std::string& v) { return setPair(145, v); }

private:
    std::string text(int tag) const
    {
        std::string v;
        getPair(tag, v);
        return v;
    }
    // The descriptor of a header tag (always common) once the pairs are built.
    TagValuePair& headerPair(int tag) const
    {
        if (TagValuePair* d = commonPair(tag)) [[likely]]
            return *d;
        return const_cast<Message*>(this)->setEntryReference(tag);
    }

    // writeAscii of a message with fields of a text still to build, with
    // stamping or a header tag without a slot of its own. Out of line: the
    // write of a message nearly never takes it.
    [[gnu::noinline]] void writeAsciiApart(OBuffer& out, char tagDelim, char pairDelim, bool stampDefaultTags) const;
    // The missing 8, 9, 35 and 52 of writeAscii's stamping.
    void stampHeader();

    // _msgType becomes `type`, _msgTypeText its text.
    void keepMsgType(ZVFixMessageType::Enum type);
    // setMsgType(Enum) of another type than the one kept, or of a text
    // that _msgTypeWord does not hold.
    bool setMsgTypeApart(ZVFixMessageType::Enum type);
    void forgetMsgTypeText() const noexcept
    {
        _msgTypeText = TagValueBuffer{};
        _msgTypeWord = 0;
    }

    mutable ZVFixMessageType _msgType;
    // The text of _msgType while it is a type that setMsgType(Enum) set (a
    // text of the process-wide table, which never changes); null otherwise.
    mutable TagValueBuffer _msgTypeText{};
    // The start of the pair value of _msgTypeText (see smallTextWord) for a
    // text of 1 to 4 bytes; 0 for any other.
    mutable uint64_t _msgTypeWord = 0;
};

using MessagePtr = QVManagedPointer<Message, QVBodyBaseTraits>;

}
