#include "TextTestUtil.h"

#include <ZV/fixMessage/fixBinMessage/Message.h>
#include <ZV/fixMessage/fixBinMessage/MessageFactory.h>
#include <fix/ZVFixMessage.h>
#include <kre/zarnRules/types/ConfigUS.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

using kre::fix::bin::CommonTags;
using kre::fix::bin::Converter;
using kre::fix::bin::Message;
using kre::fix::bin::MessageFactory;
using kre::fix::bin::TagValuePair;
using namespace fixtexttest;

namespace {

using Version = Message::Version;

std::string stamped(const Message& m) { return bars(m.asAsciiBuffer(SOH, true)); }
std::string plain(const Message& m) { return bars(m.asAsciiBuffer(SOH, false)); }

}

TEST(MessageText, StampingFillsTheHeader)
{
    Message m;
    m.setPair(11, "A");
    const std::string t = stamped(m);
    // 52 in the form of FIX 4.2: 8 digits, '-', HH:MM:SS, '.', 3 digits.
    const std::string head = "8=FIX.4.2|9=0|35=U|52=", tail = "|11=A|10=000|", time = "dddddddd-dd:dd:dd.ddd";
    ASSERT_EQ(t.size(), head.size() + time.size() + tail.size()) << t;
    EXPECT_EQ(t.substr(0, head.size()), head);
    EXPECT_EQ(t.substr(head.size() + time.size()), tail);
    for (size_t i = 0; i < time.size(); ++i) {
        const char c = t[head.size() + i];
        EXPECT_TRUE(time[i] == 'd' ? c >= '0' && c <= '9' : c == time[i]) << t;
    }
    // The message itself now holds them.
    EXPECT_EQ(valueOf(m, 8), "FIX.4.2");
    EXPECT_EQ(valueOf(m, 35), "U");
    // BodyLength is stamped as the number 0, so that it also reads as 0.
    EXPECT_EQ(m.getTVPairPointer(9)->type(), TagValuePair::Int32);
    EXPECT_EQ(m.getTVPairPointer(35)->type(), TagValuePair::Char);
    EXPECT_EQ(m.bodyLength(), 0);
    EXPECT_EQ(m.msgType(), ZVFixMessageType::UserDefined);
    EXPECT_NE(valueOf(m, 52), "<absent>");
    // A second stamped pass finds nothing missing.
    EXPECT_EQ(stamped(m), t);
}

TEST(MessageText, HeaderAsStoredAndTrailer)
{
    Message m;
    m.setPair(11, "A");
    EXPECT_EQ(plain(m), "11=A|10=000|") << "no BeginString, still the trailer";
    m.setMsgType(ZVFixMessageType::ExecutionReport);
    m.setBodyLength(123); // not computed: written as stored
    ASSERT_TRUE(m.setFixVersion(Version(ZVFixVersionTraits::FIX4_4)));
    m.setPair(5000, "x");
    m.setMsgSeqNo(7);
    m.setPair(52, "20240102-03:04:05.006");
    m.setPair(44, 10.5);
    // Default slots: 8 9 35 52 ... 44 (9) ... 11 (13) ... 34 (25); then the pair set.
    EXPECT_EQ(plain(m), "8=FIX.4.4|9=123|35=8|52=20240102-03:04:05.006|44=10.5|11=A|34=7|5000=x|10=000|");
    EXPECT_EQ(m.asString(), "8=FIX.4.4;9=123;35=8;52=20240102-03:04:05.006;44=10.5;11=A;34=7;5000=x;10=000;");
    Message::OBuffer out;
    m.writeAscii(out, ':', ',', false, nullptr);
    EXPECT_EQ(out.asString().substr(0, 10), "8:FIX.4.4,");
    EXPECT_EQ(out.asString().substr(out.asString().size() - 7), "10:000,");
}

TEST(MessageText, HeaderThroughAFilter)
{
    Message m;
    m.setMsgType(ZVFixMessageType::OrderSingle);
    m.setPair(11, "A");
    m.setPair(38, 100);
    const ZVFixContentTransfer::TagSet only11{11};
    m.setSerializableTags(&only11, false);
    EXPECT_EQ(plain(m), "35=D|11=A|10=000|");
    m.setSerializableTags(nullptr, true);
    EXPECT_EQ(plain(m), "35=D|38=100|11=A|10=000|");
}

// A length and a data field go out after the rest of the run, the trailer
// after them, whichever code writes and however full the output is.
TEST(MessageText, TrailerAfterLengthAndDataFields)
{
    Message m;
    m.setMsgType(ZVFixMessageType::ExecutionReport);
    m.setPair(11, "A");
    m.setPair(96, "ab\x01"
                  "cd");
    m.setPair(95, "5");
    m.setPair(5000, "x");
    for (const auto code : AllWriteCodes) {
        ScopedTextWriteCode scoped(code);
        for (const size_t fill : {size_t(0), size_t(8190)}) {
            Message::OBuffer out;
            const std::string lead(fill, 'f');
            out.append(lead.data(), lead.size());
            m.writeAscii(out, '=', SOH, false, nullptr);
            EXPECT_EQ(bars(out.asString().substr(fill)), "35=8|11=A|5000=x|95=5|96=ab|cd|10=000|")
                << "code " << int(code) << " after " << fill;
        }
    }
}

// With the engine's list the common tags follow it (6, 11, 14, ...), and 52
// and 34, registered last, come after all other common tags.
TEST(MessageText, EngineSlotOrder)
{
    EXPECT_EXIT(
        {
            using Tags = kre::pool::OM::ConfigUS::FixTags;
            std::string f;
            if (!CommonTags::registerApplicationCommonTags(Tags::tags.data(), Tags::size)) f += "registration\n";
            Message m;
            m.setPair(5000, "x");
            m.setMsgSeqNo(3);
            m.setPair(52, "T");
            m.setPair(14, 0);
            m.setPair(11, "A");
            m.setPair(6, 0.5);
            m.setMsgType(ZVFixMessageType::ExecutionReport);
            m.setPair(44, 1.25); // slot 73
            m.setPair(10407, "L"); // the list's last tag
            const std::string t = bars(m.asAsciiBuffer(SOH, false));
            if (t != "35=8|6=0.5|11=A|14=0|44=1.25|10407=L|52=T|34=3|5000=x|10=000|") f += t + "\n";
            std::fputs(f.c_str(), stderr);
            std::_Exit(f.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Message, Validity)
{
    Message m;
    std::string reason;
    EXPECT_FALSE(m.isValid(reason));
    EXPECT_EQ(reason, "MsgType is not defined!");
    m.setMsgType(ZVFixMessageType::OrderSingle);
    reason.clear();
    EXPECT_TRUE(m.isValid(reason));
    EXPECT_EQ(reason, "");
    m.eraseTag(35);
    EXPECT_FALSE(m.isValid(reason));
}

TEST(Message, MsgTypeFollowsTag35)
{
    Message m;
    EXPECT_EQ(m.msgType(), ZVFixMessageType::Invalid);
    m.setPair(35, "G");
    EXPECT_EQ(m.msgType(), ZVFixMessageType::OrderReplaceRequest);
    EXPECT_EQ(m.groupType(), ZVFixMessageType::OrderReplaceRequest);
    m.setPair(35, "ZZ9");
    EXPECT_TRUE(m.msgType().isUserDefined());
    EXPECT_EQ(m.msgType().fixValue(), "ZZ9");
    ASSERT_TRUE(m.setMsgType(ZVFixMessageType::ExecutionReport));
    EXPECT_EQ(valueOf(m, 35), "8");
    // Absent or erased: the last type known.
    m.eraseTag(35);
    EXPECT_EQ(m.msgType(), ZVFixMessageType::ExecutionReport);
    // A copy starts unset; with 35 erased it stays so.
    const Message copy(m);
    EXPECT_EQ(copy.msgType(), ZVFixMessageType::Invalid);
}

TEST(Message, FixVersion)
{
    Message m;
    EXPECT_FALSE(m.fixVersion().isValid()) << "absent";
    ASSERT_TRUE(m.setFixVersion(Version(ZVFixVersionTraits::FIX4_2)));
    EXPECT_EQ(valueOf(m, 8), "FIX.4.2");
    EXPECT_EQ(m.fixVersion(), ZVFixVersionTraits::FIX4_2);
    m.setPair(8, "FIXT.1.1");
    EXPECT_EQ(m.fixVersion(), ZVFixVersionTraits::FIX5_0);
    m.setPair(8, "FIX.9.9");
    EXPECT_FALSE(m.fixVersion().isValid());
}

// An invalid version is refused: nothing written, false.
TEST(Message, SetFixVersionRefusesAnInvalidVersion)
{
    for (int value : {-1, 7, 99}) {
        Message m;
        EXPECT_FALSE(m.setFixVersion(Version(value))) << value;
        EXPECT_EQ(valueOf(m, 8), "<absent>") << value;
        ASSERT_TRUE(m.setFixVersion(Version(ZVFixVersionTraits::FIX4_4)));
        EXPECT_FALSE(m.setFixVersion(Version(value))) << value;
        EXPECT_EQ(valueOf(m, 8), "FIX.4.4") << "the old version stays, " << value;
    }
}

TEST(Message, Numbers)
{
    Message m;
    EXPECT_EQ(m.bodyLength(), 0);
    EXPECT_EQ(m.msgSeqNo(), 0);
    m.setPair(9, "abc");
    m.setPair(34, "42");
    EXPECT_EQ(m.bodyLength(), 0);
    EXPECT_EQ(m.msgSeqNo(), 42);
    EXPECT_EQ(m.getTVPairPointer(34)->type(), TagValuePair::Int32) << "the read stores the number back";
    ASSERT_TRUE(m.setBodyLength(77));
    ASSERT_TRUE(m.setMsgSeqNo(8));
    EXPECT_EQ(m.bodyLength(), 77);
    EXPECT_EQ(m.msgSeqNo(), 8);
}

TEST(Message, SendingTime)
{
    Message m;
    ZVFixTime t;
    t.set(std::string("20240102-03:04:05.006"), Version(ZVFixVersionTraits::FIX4_2));
    ASSERT_TRUE(t.isValid());
    ASSERT_TRUE(m.setSendingTime(t));
    EXPECT_EQ(valueOf(m, 52), "20240102-03:04:05.006");
    // A time that is not a moment writes nothing and keeps the old value.
    EXPECT_FALSE(m.setSendingTime(ZVFixTime()));
    EXPECT_EQ(valueOf(m, 52), "20240102-03:04:05.006");
}

TEST(Message, TextHeaderFields)
{
    using Set = bool (Message::*)(const std::string&);
    using Get = std::string (Message::*)() const;
    const struct {
        int tag;
        Set set;
        Get get;
    } fields[] = {
        {43, &Message::setPossDupFlag, &Message::possDupFlag},
        {49, &Message::setSenderCompID, &Message::senderCompID},
        {50, &Message::setSenderSubID, &Message::senderSubID},
        {56, &Message::setTargetCompID, &Message::targetCompID},
        {57, &Message::setTargetSubID, &Message::targetSubID},
        {115, &Message::setOnBehalfOfCompID, &Message::onBehalfOfCompID},
        {116, &Message::setOnBehalfOfSubID, &Message::onBehalfOfSubID},
        {128, &Message::setDeliverToCompID, &Message::deliverToCompID},
        {129, &Message::setDeliverToSubID, &Message::deliverToSubID},
        {143, &Message::setTargetLocationID, &Message::targetLocationID},
        {144, &Message::setOnBehalfOfLocationID, &Message::onBehalfOfLocationID},
        {145, &Message::setDeliverToLocationID, &Message::deliverToLocationID},
    };
    Message m;
    for (const auto& f : fields) {
        EXPECT_EQ((m.*f.get)(), "") << f.tag;
        const std::string v = "V" + std::to_string(f.tag);
        EXPECT_TRUE((m.*f.set)(v)) << f.tag;
        EXPECT_EQ(valueOf(m, f.tag), v);
    }
    for (const auto& f : fields) EXPECT_EQ((m.*f.get)(), "V" + std::to_string(f.tag)) << "tag " << f.tag;
}

TEST(Message, CopyIsOneBufferWithTheSameValues)
{
    Message m;
    for (int i = 0; i < 200; ++i) m.setPair(6000 + i, std::string(20, char('a' + i % 26)));
    m.setPair(44, 10.25);
    m.setMsgType(ZVFixMessageType::OrderSingle);
    ASSERT_FALSE(m.getExtraBuffers().empty());
    std::unique_ptr<Message> copy(m.clone());
    EXPECT_EQ(copy->references(), 0);
    EXPECT_TRUE(copy->getExtraBuffers().empty());
    EXPECT_EQ(copy->getBuffSize(), m.getTagsBuffLen());
    double px = 0;
    ASSERT_TRUE(copy->getPair(44, px));
    EXPECT_EQ(px, 10.25);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(valueOf(*copy, 6000 + i), valueOf(m, 6000 + i)) << i;
    EXPECT_EQ(copy->msgType(), ZVFixMessageType::OrderSingle);
    EXPECT_EQ(plain(*copy), plain(m));
}

// ---------------------------------------------------------------- factory

TEST(MessageFactory, Allocate)
{
    Message src;
    src.setMsgType(ZVFixMessageType::OrderSingle);
    src.setPair(11, "A");
    src.setPair(5000, 5);
    const std::string wire = src.asBinBuffer();
    std::unique_ptr<Message> m(MessageFactory::allocate(wire.data(), wire.size()));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->references(), 0);
    EXPECT_FALSE(m->isCommonTagsOnly());
    EXPECT_EQ(m->msgType(), ZVFixMessageType::OrderSingle);
    EXPECT_EQ(valueOf(*m, 11), "A");
    EXPECT_EQ(valueOf(*m, 5000), "5");
    EXPECT_NE(m->getBuffer(), wire.data()) << "a copy";

    std::string otherMagic = wire;
    otherMagic[0] ^= 1;
    std::string otherVersion = wire;
    otherVersion[4] = 1;
    std::string malformed = wire;
    malformed.resize(wire.size() - 1);
    for (const std::string& bad : {wire.substr(0, 7), otherMagic, otherVersion, malformed, std::string(soh("35=D|"))})
        EXPECT_EQ(MessageFactory::allocate(bad.data(), bad.size()), nullptr) << bars(bad);
    std::unique_ptr<Message> empty(MessageFactory::allocate(wire.data(), 8));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getTagsBuffLen(), 8u);
}

TEST(MessageFactory, AllocateFromAscii)
{
    const std::string text = soh("8=FIX.4.2|9=0|35=D|11=A|95=3|96=a|b|453=1|448=P|10=000|");
    std::unique_ptr<Message> m(MessageFactory::allocateFromAscii(text.data(), text.size(), '=', SOH));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->references(), 0);
    EXPECT_EQ(m->msgType(), ZVFixMessageType::OrderSingle);
    EXPECT_EQ(valueOf(*m, 96), "a\x01" "b");
    EXPECT_EQ(valueOf(*m, 453), "1") << "no repeating groups";
    EXPECT_FALSE(m->hasRepeatingGroups());
    EXPECT_EQ(valueOf(*m, 10), "<absent>");
    for (const char* bad : {"35=D|11=A", "35=D|=A|", "35=D|junk|", "95=0|96=|", "96=abc|"}) {
        const std::string b = soh(bad);
        EXPECT_EQ(MessageFactory::allocateFromAscii(b.data(), b.size(), '=', SOH), nullptr) << bad;
    }
    std::unique_ptr<Message> colons(MessageFactory::allocateFromAscii("35:D,11:A,", 10, ':', ','));
    ASSERT_NE(colons, nullptr);
    EXPECT_EQ(valueOf(*colons, 11), "A");
}

TEST(MessageFactory, ConverterFromTheLibraryMessage)
{
    ZVFixMessage text;
    text.setField(35, "8");
    text.setField(11, "A");
    text.setField(58, std::string(300, 't'));
    text.setField(70000, "big");
    std::unique_ptr<Message> m(Converter::ascii2bin(text));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->msgType(), ZVFixMessageType::ExecutionReport);
    EXPECT_EQ(valueOf(*m, 11), "A");
    EXPECT_EQ(valueOf(*m, 58), std::string(300, 't'));
    EXPECT_EQ(valueOf(*m, 70000), "big");
}

// ---------------------------------------------------------------- interop

namespace {

// A reader written from the FIX standard's framing alone, sharing nothing
// with the parser under test: fields are tag=value<SOH>; BeginString,
// BodyLength and MsgType come first and CheckSum last; a data field's byte
// count is given by the length field right before it. BodyLength and
// CheckSum values are not checked (the system writes 0 and 000).
struct ReferenceReader {
    // Data field -> its length field, from the standard's field list.
    static int lengthFieldOf(int tag)
    {
        static const std::map<int, int> data = {{89, 93},   {91, 90},   {96, 95},   {213, 212}, {349, 348},
                                                {351, 350}, {353, 352}, {355, 354}, {357, 356}, {359, 358},
                                                {361, 360}, {363, 362}, {365, 364}, {446, 445}, {619, 618},
                                                {622, 621}};
        const auto it = data.find(tag);
        return it == data.end() ? 0 : it->second;
    }

    // The fields in order; an empty list for a text that breaks the framing.
    static std::vector<std::pair<int, std::string>> read(const std::string& s)
    {
        std::vector<std::pair<int, std::string>> fields;
        size_t i = 0;
        while (i < s.size()) {
            const size_t eq = s.find('=', i);
            if (eq == std::string::npos || eq == i) return {};
            int tag = 0;
            for (size_t k = i; k < eq; ++k) {
                if (s[k] < '0' || s[k] > '9') return {};
                tag = tag * 10 + (s[k] - '0');
            }
            size_t end;
            const int lengthTag = lengthFieldOf(tag);
            if (lengthTag != 0) {
                if (fields.empty() || fields.back().first != lengthTag) return {};
                const size_t n = std::stoul(fields.back().second);
                end = eq + 1 + n;
                if (end >= s.size() || s[end] != SOH) return {};
            } else {
                end = s.find(SOH, eq + 1);
                if (end == std::string::npos) return {};
            }
            fields.emplace_back(tag, s.substr(eq + 1, end - eq - 1));
            i = end + 1;
        }
        if (fields.size() < 4 || fields[0].first != 8 || fields[1].first != 9 || fields[2].first != 35 ||
            fields.back().first != 10 || fields.back().second.size() != 3)
            return {};
        return fields;
    }
};

// Every live tag of the message comes back once with its text, plus the CheckSum.
void expectReadBack(const Message& m, const std::string& name)
{
    const std::string t = m.asAsciiBuffer(SOH, true);
    const auto fields = ReferenceReader::read(t);
    ASSERT_FALSE(fields.empty()) << name << ": " << bars(t);
    std::set<int> tags;
    m.getTags(tags);
    std::set<int> seen;
    for (const auto& [tag, value] : fields) {
        if (tag == 10) continue;
        EXPECT_TRUE(seen.insert(tag).second) << name << ": tag " << tag << " twice";
        EXPECT_EQ(value, valueOf(m, tag)) << name << ": tag " << tag;
    }
    EXPECT_EQ(seen, tags) << name;
    EXPECT_EQ(fields.back().second, "000");
    // The text parsed again, by every code of the flat parse, into a fresh
    // message and a warm one, holds the fields the reader found.
    for (kre::fix::bin::TextParseCode code : AllTextParseCodes) {
        for (bool warm : {false, true}) {
            SCOPED_TRACE(std::string(nameOf(code)) + (warm ? " warm" : " fresh"));
            const ScopedTextParseCode use(code);
            Message back;
            if (warm) warmUp(back);
            ASSERT_TRUE(back.setAsciiBuffer(t, '=', SOH, false)) << name;
            for (const auto& [tag, value] : fields) {
                if (tag != 10) {
                    EXPECT_EQ(valueOf(back, tag), value) << name << ": tag " << tag;
                }
            }
            std::set<int> parsed;
            back.getTags(parsed);
            EXPECT_EQ(parsed, seen) << name;
        }
    }
}

}

TEST(MessageInterop, NewOrderSingleReadsBack)
{
    Message m;
    m.setMsgType(ZVFixMessageType::OrderSingle);
    m.setSenderCompID("CLIENT");
    m.setTargetCompID("POOL");
    m.setMsgSeqNo(12);
    m.setPair(11, "ORD-1");
    m.setPair(1, "ACC");
    m.setPair(55, "IBM");
    m.setPair(54, '1');
    m.setPair(38, 100);
    m.setPair(40, '2');
    m.setPair(44, 101.25);
    m.setPair(59, '0');
    m.setPair(60, "20240102-03:04:05.006");
    m.setPair(10914, QVUuid(true));
    m.setPair(95, "5");
    m.setPair(96, "ab\x01" "cd"); // a data field with SOH inside
    expectReadBack(m, "new order");
}

TEST(MessageInterop, ExecutionReportReadsBack)
{
    Message m;
    m.setMsgType(ZVFixMessageType::ExecutionReport);
    m.setFixVersion(Version(ZVFixVersionTraits::FIX4_4));
    m.setSenderCompID("POOL");
    m.setTargetCompID("CLIENT");
    m.setMsgSeqNo(99);
    m.setPair(37, "OID-7");
    m.setPair(11, "ORD-1");
    m.setPair(17, "EXEC-3");
    m.setPair(150, 'F');
    m.setPair(39, '1');
    m.setPair(55, "IBM");
    m.setPair(54, '1');
    m.setPair(38, 100);
    m.setPair(32, 40);
    m.setPair(31, 101.125);
    m.setPair(151, 60);
    m.setPair(14, 40);
    m.setPair(6, 101.125);
    m.setPair(60, "20240102-03:04:05.006");
    m.setPair(58, "partial fill; see=notes");
    m.setPair(10916, 3L);
    m.setPair(354, "3");
    m.setPair(355, "\x01=\x01");
    expectReadBack(m, "execution report");
}
