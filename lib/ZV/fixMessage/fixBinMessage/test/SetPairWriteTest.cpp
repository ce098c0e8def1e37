// setPair of every value kind (the inline append of a pair written for the
// first time, the slot and pair-set paths, the in-place rewrite) against a
// plain reference write that follows the rules step by step: the same bytes
// in every buffer, the same descriptor, the same counters and bound-slot
// marks, the same dump, whatever the pair held before.
#include "BinTestUtil.h"
#include "ChildTestUtil.h"
#include "TextTestUtil.h"

#include <ZV/fixMessage/fixBinMessage/CommonTags.h>
#include <ZV/fixMessage/fixBinMessage/Message.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

using kre::fix::bin::CommonTags;
using kre::fix::bin::Message;
using kre::fix::bin::TagValuePair;

namespace {

struct ReferenceMessage : Message {
    // The tag set, the value in place when the pair has the width, else the
    // old pair erased and a new one appended.
    void referenceFixed(int tag, const void* bytes, size_t width, TagValuePair::ValueType type)
    {
        TagValuePair& pair = getTVPairReference(tag);
        pair._header._tag = tag;
        if (pair._header._valuep != nullptr && pair._header._capacity >= width) {
            std::memcpy(pair._header._valuep, bytes, width);
            if (pair.type() != type) pair.setType(type);
            return;
        }
        pair.markErased();
        TagValuePair::Header h;
        h.init(tag, type, width);
        append(pair, h, [&](char* v) { std::memcpy(v, bytes, width); });
    }
    template <class T>
    void referenceFixed(int tag, const T& v, TagValuePair::ValueType type)
    {
        referenceFixed(tag, &v, sizeof v, type);
    }
    // An empty text erases; otherwise in place when the pair has the room
    // for the text and its prefix, else the old pair erased and a new one
    // appended with a 1-byte prefix up to 254 bytes, a 2-byte one beyond.
    void referenceText(int tag, const char* text, size_t length)
    {
        if (text == nullptr || length == 0 || text[0] == '\0') {
            if (TagValuePair* d = getTVPairPointer(tag)) d->markErased();
            return;
        }
        TagValuePair& pair = getTVPairReference(tag);
        pair._header._tag = tag;
        const TagValuePair::Header& old = pair._header;
        if (old._valuep != nullptr && size_t(old._capacity) >= length + old._capacitySize) {
            if (old._bigCapacity) {
                const auto n = static_cast<uint16_t>(length);
                std::memcpy(old._valuep, &n, 2);
            } else {
                *old._valuep = static_cast<char>(length);
            }
            std::memmove(old._valuep + old._capacitySize, text, length);
            if (pair.type() != TagValuePair::String) pair.setType(TagValuePair::String);
            return;
        }
        pair.markErased();
        const size_t prefix = length <= TagValuePair::MAX_SHORT_STRING_LENGTH ? 1 : 2;
        TagValuePair::Header h;
        h.init(tag, TagValuePair::String, length + prefix);
        append(pair, h, [&](char* v) {
            if (prefix == 1) {
                *v = static_cast<char>(length);
            } else {
                const auto n = static_cast<uint16_t>(length);
                std::memcpy(v, &n, 2);
            }
            std::memcpy(v + prefix, text, length);
        });
    }
    void append(TagValuePair& pair, TagValuePair::Header h, const std::function<void(char*)>& value)
    {
        const size_t offset = getTagsBuffLen();
        char* room = getBufferForTVPair(size_t(h._size) + h._capacity);
        h.write(room);
        value(h._valuep);
        markIfSlot(pair);
        pair._header = h;
        pair._offsetInMsgBuff = static_cast<uint32_t>(offset);
    }

    // What is not the same as in `o`, empty when nothing.
    std::string difference(const ReferenceMessage& o, int tag) const
    {
        std::string d;
        auto check = [&](bool same, const char* what) {
            if (!same) d += std::string(what) + " ";
        };
        const TagValuePair* a = getTVPairPointer(tag);
        const TagValuePair* b = o.getTVPairPointer(tag);
        check((a == nullptr) == (b == nullptr), "descriptor");
        if (a != nullptr && b != nullptr) {
            const TagValuePair::Header& x = a->_header;
            const TagValuePair::Header& y = b->_header;
            check(x._bigCapacity == y._bigCapacity && x._capacitySize == y._capacitySize &&
                      x._tagSize == y._tagSize && x._size == y._size && x._type == y._type &&
                      x._capacity == y._capacity && x._tag == y._tag,
                  "header");
            check((x._valuep == nullptr) == (y._valuep == nullptr), "value");
            check(a->_offsetInMsgBuff == b->_offsetInMsgBuff, "offset");
            check(a->_attributeStatus == b->_attributeStatus, "attribute");
            if (x._valuep != nullptr && y._valuep != nullptr)
                check(std::string(x._valuep, x._capacity) == std::string(y._valuep, y._capacity), "value bytes");
        }
        check(getBuffSize() == o.getBuffSize(), "buffer size");
        check(getTagsBuffLen() == o.getTagsBuffLen(), "tags length");
        check(getFreeSpaceLen() == o.getFreeSpaceLen(), "free space");
        check(bfixtest::message(*this) == bfixtest::message(o), "message bytes");
        check(std::memcmp(_boundSlots, o._boundSlots, sizeof _boundSlots) == 0, "bound slots");
        check(asDebugBuffer() == o.asDebugBuffer(), "dump");
        return d;
    }
};

// What the message holds before the write.
enum class Before {
    Nothing,
    Char,
    Int64,
    ShortText,
    LongText,
    Erased,
    AfterReset,
    AfterParse,
    AfterParseOfOthers,
    AfterParseAndReset,
    MainBufferFull
};
const char* name(Before b)
{
    const char* names[] = {"nothing",      "char",          "int64",
                           "short text",   "long text",     "erased",
                           "after a reset", "after a parse", "after a parse of other tags",
                           "after a parse and a reset",      "main buffer full"};
    return names[int(b)];
}

void prepare(Message& m, int tag, Before b)
{
    switch (b) {
    case Before::Nothing: break;
    case Before::Char: m.setPair(tag, 'c'); break;         // 1 byte of room
    case Before::Int64: m.setPair(tag, 5L); break;         // 8 bytes
    case Before::ShortText: m.setPair(tag, "abcdefghijklmnopqrst"); break; // 21 bytes
    case Before::LongText: m.setPair(tag, std::string(300, 'q')); break; // a 2-byte capacity field
    case Before::Erased:
        m.setPair(tag, "0123456789");
        m.eraseTag(tag);
        break;
    case Before::AfterReset:
        m.setPair(tag, 7);
        m.setPair(5001, "x");
        m.setPair(38, 2.5);
        m.reset();
        break;
    case Before::AfterParse: {
        const std::string text = fixtexttest::soh("8=FIX.4.2|35=8|38=100|58=some text|5000=12|70000=1.5|" +
                                                  std::to_string(tag) + "=42|");
        m.setAsciiBuffer(text.data(), text.size(), '=', fixtexttest::SOH, false);
        break;
    }
    // Fields of a parse waiting to become pairs when the write comes, or
    // dropped by a reset before they did.
    case Before::AfterParseOfOthers:
    case Before::AfterParseAndReset: {
        // None of the tags written.
        const std::string text = fixtexttest::soh("35=8|11=A-1|1=ACC|5001=7|");
        m.setAsciiBuffer(text.data(), text.size(), '=', fixtexttest::SOH, false);
        if (b == Before::AfterParseAndReset) m.reset();
        break;
    }
    case Before::MainBufferFull:
        for (int t = 1000; m.getExtraBuffers().empty(); ++t) m.setPair(t, std::string(200, 'f'));
        break;
    }
}

struct Write {
    std::string name;
    std::function<bool(Message&, int)> fast;
    std::function<void(ReferenceMessage&, int)> reference;
};

template <class T>
Write fixed(const char* name, T v, TagValuePair::ValueType type)
{
    return {name, [v](Message& m, int tag) { return m.setPair(tag, v); },
            [v, type](ReferenceMessage& m, int tag) { m.referenceFixed(tag, v, type); }};
}

std::vector<Write> writes()
{
    std::vector<Write> w = {
        fixed("char", 'x', TagValuePair::Char),
        fixed("int", -7, TagValuePair::Int32),
        fixed("unsigned int", 4000000000u, TagValuePair::Int32),
        fixed("long", -(1L << 40), TagValuePair::Int64),
        fixed("unsigned long", ~0UL, TagValuePair::Int64),
        fixed("float", 1.25f, TagValuePair::Float),
        fixed("double", 101.125, TagValuePair::Double),
    };
    const QVUuid uuid(true);
    w.push_back({"uuid", [uuid](Message& m, int tag) { return m.setPair(tag, uuid); },
                 [uuid](ReferenceMessage& m, int tag) { m.referenceFixed(tag, uuid.asRawBytes(), 16, TagValuePair::Uuid); }});
    // Texts around the inline copy's block sizes and the prefix widths.
    for (size_t n : {1u, 3u, 4u, 7u, 8u, 9u, 16u, 17u, 21u, 32u, 33u, 254u, 255u, 300u}) {
        std::string text(n, ' ');
        for (size_t i = 0; i < n; ++i) text[i] = static_cast<char>('A' + i % 50);
        w.push_back({"text of " + std::to_string(n), [text](Message& m, int tag) { return m.setPair(tag, text); },
                     [text](ReferenceMessage& m, int tag) { m.referenceText(tag, text.data(), text.size()); }});
    }
    w.push_back({"C string", [](Message& m, int tag) { return m.setPair(tag, "IBM"); },
                 [](ReferenceMessage& m, int tag) { m.referenceText(tag, "IBM", 3); }});
    w.push_back({"empty text", [](Message& m, int tag) { return m.setPair(tag, ""); },
                 [](ReferenceMessage& m, int tag) { m.referenceText(tag, "", 0); }});
    return w;
}

// Every write to each of `tags` over every state before it, and again over
// itself (the rewrite of the same kind in place), against the reference:
// the failures, each with its case; "" when there are none.
std::string writesAsTheReference(const std::vector<int>& tags)
{
    const Before befores[] = {Before::Nothing,    Before::Char,       Before::Int64,
                              Before::ShortText,  Before::LongText,   Before::Erased,
                              Before::AfterReset, Before::AfterParse, Before::AfterParseOfOthers,
                              Before::AfterParseAndReset,             Before::MainBufferFull};
    std::string f;
    for (const Write& w : writes())
        for (int tag : tags)
            for (Before b : befores) {
                auto note = [&](const std::string& what, const std::string& difference) {
                    if (!difference.empty())
                        f += w.name + ", tag " + std::to_string(tag) + ", before: " + name(b) + ": " + what +
                             difference + "\n";
                };
                ReferenceMessage fast, reference;
                prepare(fast, tag, b);
                prepare(reference, tag, b);
                const bool wasLive = fast.getTVPairPointer(tag) != nullptr && fast.getTVPairPointer(tag)->isLive();
                const bool result = w.fast(fast, tag);
                w.reference(reference, tag);
                note("", result == (w.name != "empty text" || wasLive) ? "" : "result");
                note("", fast.difference(reference, tag));
                w.fast(fast, tag);
                w.reference(reference, tag);
                note("again: ", fast.difference(reference, tag));
            }
    return f;
}

}

TEST(SetPairWrite, AsTheReferenceWriteByteForByte)
{
    // Slots with 1- and 2-byte tags, tags of the pair set with 1, 2 and 3 bytes.
    EXPECT_EQ(writesAsTheReference({38, 8, 10916, 58, 5000, 70000}), "");
}

// Slots on both sides of each word of the bound marks: the first word's
// slots are tested and marked apart from the others'.
TEST(SetPairWrite, AsTheReferenceWriteInEveryWordOfMarks)
{
    bfixtest::inChild([] {
        std::vector<int> list;
        for (int t = 1; t <= 200; ++t) list.push_back(t == 10 ? 5000 : t); // tag t in slot t, but the CheckSum
        if (!CommonTags::registerApplicationCommonTags(list.data(), list.size())) return std::string("registry");
        return writesAsTheReference({1, 63, 64, 65, 127, 128, 200});
    });
}

// A whole reply built twice over one message, cleared in between, and once
// on a fresh message: the same message each time.
TEST(SetPairWrite, ReplyBuiltAgainAfterAClear)
{
    auto build = [](Message& m) {
        m.setPair(8, "FIX.4.2");
        m.setMsgType(ZVFixMessageType::ExecutionReport);
        m.setMsgSeqNo(99);
        m.setPair(49, "POOL");
        m.setPair(37, "OID-000000007");
        m.setPair(150, '1');
        m.setPair(38, 100);
        m.setPair(31, 101.125);
        m.setPair(58, "partial fill");
        m.setPair(10916, 3);
    };
    Message fresh, reused;
    build(fresh);
    build(reused);
    reused.setPair(55, "IBM");
    reused.setPair(44, 3.5);
    reused.reset();
    build(reused);
    EXPECT_EQ(reused.asBinBuffer(), fresh.asBinBuffer());
    EXPECT_EQ(reused.asDebugBuffer(), fresh.asDebugBuffer());
    EXPECT_EQ(fixtexttest::bars(reused.asAsciiBuffer(fixtexttest::SOH, false)),
              fixtexttest::bars(fresh.asAsciiBuffer(fixtexttest::SOH, false)));
    EXPECT_EQ(fixtexttest::valueOf(reused, 55), "<absent>");
    EXPECT_EQ(fixtexttest::valueOf(reused, 44), "<absent>");
}

// The type set from its enumerator writes what the type object writes, and
// follows every other way tag 35 and the type change.
TEST(SetPairWrite, MessageTypeFromItsEnumerator)
{
    Message byEnum, byObject;
    ASSERT_TRUE(byEnum.setMsgType(ZVFixMessageType::ExecutionReport));
    ASSERT_TRUE(byObject.setMsgType(ZVFixMessageType(ZVFixMessageType::ExecutionReport)));
    EXPECT_EQ(byEnum.asBinBuffer(), byObject.asBinBuffer());
    EXPECT_EQ(byEnum.msgType(), ZVFixMessageType::ExecutionReport);

    // Tag 35 written as a text and read back, then the enumerator again.
    byEnum.setPair(35, "D");
    EXPECT_EQ(byEnum.msgType(), ZVFixMessageType::OrderSingle);
    ASSERT_TRUE(byEnum.setMsgType(ZVFixMessageType::ExecutionReport));
    EXPECT_EQ(fixtexttest::valueOf(byEnum, 35), "8");
    EXPECT_EQ(byEnum.msgType(), ZVFixMessageType::ExecutionReport);

    // A user-defined type read from 35, then the same enumerator: the
    // table's text, as a type object made from it writes.
    byEnum.setPair(35, "ZZ9");
    EXPECT_TRUE(byEnum.msgType().isUserDefined());
    byEnum.setMsgType(ZVFixMessageType::UserDefined);
    byObject.setMsgType(ZVFixMessageType(ZVFixMessageType::UserDefined));
    EXPECT_EQ(fixtexttest::valueOf(byEnum, 35), fixtexttest::valueOf(byObject, 35));
    EXPECT_EQ(byEnum.msgType().fixValue(), byObject.msgType().fixValue());

    // Another type object in between, then the enumerator.
    byEnum.setMsgType(ZVFixMessageType(ZVFixMessageType::OrderCancelRequest));
    EXPECT_EQ(byEnum.msgType(), ZVFixMessageType::OrderCancelRequest);
    byEnum.setMsgType(ZVFixMessageType::ExecutionReport);
    EXPECT_EQ(fixtexttest::valueOf(byEnum, 35), "8");
    EXPECT_EQ(byEnum.msgType(), ZVFixMessageType::ExecutionReport);
}

// The type set from its enumerator for texts of every length the kept type
// holds and one beyond: the first time, again over itself and again after
// a clear, what the type object writes.
TEST(SetPairWrite, MessageTypeFromItsEnumeratorOfEveryLength)
{
    const ZVFixMessageType::Enum types[] = {ZVFixMessageType::ExecutionReport, ZVFixMessageType::ConnectionStatus,
                                            ZVFixMessageType::GroupOrder, ZVFixMessageType::Subscription,
                                            ZVFixMessageType::ClientNoticeChargeEntry};
    for (ZVFixMessageType::Enum type : types) {
        const ZVFixMessageType object(type);
        SCOPED_TRACE(object.fixValue());
        Message byEnum, byObject;
        ASSERT_TRUE(byObject.setMsgType(object));
        for (int pass = 0; pass < 3; ++pass) {
            if (pass == 2) byEnum.reset();
            ASSERT_TRUE(byEnum.setMsgType(type));
            EXPECT_EQ(byEnum.asBinBuffer(), byObject.asBinBuffer()) << "pass " << pass;
            EXPECT_EQ(byEnum.asDebugBuffer(), byObject.asDebugBuffer()) << "pass " << pass;
        }
        EXPECT_EQ(byEnum.msgType(), type);
    }
}

// Writes to tags without a slot on a lazily read group, before its other
// tags are parsed: the old pairs are found and erased, never doubled, as
// on a group that read every tag.
TEST(SetPairWrite, TagsWithoutASlotOnALazyGroup)
{
    kre::fix::bin::TagValueGroup src;
    src.setPair(38, 100);
    src.setPair(5000, "abc");
    src.setPair(70000, 7);
    const std::string wire = bfixtest::message(src);
    using kre::fix::bin::TagValueGroup;
    TagValueGroup lazy(true, TagValueGroup::DEFAULT_RESERVED_BUFF_LEN, TagValueGroup::DEFAULT_NON_COMMON_TAGS_NUM);
    TagValueGroup eager(false, TagValueGroup::DEFAULT_RESERVED_BUFF_LEN, TagValueGroup::DEFAULT_NON_COMMON_TAGS_NUM);
    const std::function<void(TagValueGroup&)> writes[] = {
        [](TagValueGroup& g) { g.setPair(70000, 8); },
        [](TagValueGroup& g) { g.setPair(5000, "a longer text"); },
        [](TagValueGroup& g) { g.setPair(5001, 2.5); },
    };
    for (size_t i = 0; i < std::size(writes); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(lazy.setBinBuffer(wire, true, true));
        ASSERT_TRUE(eager.setBinBuffer(wire, true, true));
        writes[i](lazy);
        writes[i](eager);
        EXPECT_TRUE(lazy.isParsedNonCommonTags());
        EXPECT_EQ(lazy.asBinBuffer(), eager.asBinBuffer());
        EXPECT_EQ(lazy.asDebugBuffer(), eager.asDebugBuffer());
        EXPECT_EQ(lazy.getPairSet().size(), eager.getPairSet().size());
    }
}
