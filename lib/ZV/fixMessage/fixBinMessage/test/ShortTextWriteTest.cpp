// The inline write of a short text (in place, or appended with the header
// written inline) against the general write: the same bytes in every buffer,
// the same descriptor, the same counters.
#include "ProxyTestUtil.h"

#include <ZV/fixMessage/fixBinMessage/TagValueGroup.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using kre::fix::bin::TagValueBuffer;
using kre::fix::bin::TagValueGroup;
using kre::fix::bin::TagValuePair;

namespace {

// A group that also writes texts the general way: the out-of-line in-place
// store, else the erase and an append whose header the descriptor writes.
struct GeneralGroup : TagValueGroup {
    void generalWrite(int tag, const char* text, size_t length)
    {
        TagValuePair& pair = getTVPairReference(tag);
        pair._header._tag = tag;
        if (text != nullptr && pair.storeText(text, length)) return;
        pair.markErased();
        const size_t prefix = length <= TagValuePair::MAX_SHORT_STRING_LENGTH ? 1 : 2;
        TagValuePair::Header h;
        h.init(tag, TagValuePair::String, length + prefix);
        const size_t offset = getTagsBuffLen();
        char* room = getBufferForTVPair(size_t(h._size) + h._capacity);
        h.write(room);
        if (prefix == 1) {
            *h._valuep = static_cast<char>(static_cast<unsigned char>(length));
        } else {
            const auto n = static_cast<uint16_t>(length);
            std::memcpy(h._valuep, &n, 2);
        }
        if (length != 0) std::memcpy(h._valuep + prefix, text, length);
        markIfSlot(pair);
        pair._header = h;
        pair._offsetInMsgBuff = static_cast<uint32_t>(offset);
    }
    bool sameState(const GeneralGroup& o, int tag) const
    {
        const TagValuePair* a = getTVPairPointer(tag);
        const TagValuePair* b = o.getTVPairPointer(tag);
        if (a == nullptr || b == nullptr) return false;
        const TagValuePair::Header& x = a->_header;
        const TagValuePair::Header& y = b->_header;
        auto inMessage = [](const GeneralGroup& g, const TagValuePair* p) {
            return p->_offsetInMsgBuff + p->_header._size == size_t(p->_header._valuep - g.getBuffer()) ||
                   !g.getExtraBuffers().empty();
        };
        return x._bigCapacity == y._bigCapacity && x._capacitySize == y._capacitySize && x._tagSize == y._tagSize &&
               x._size == y._size && x._type == y._type && x._capacity == y._capacity && x._tag == y._tag &&
               (x._valuep == nullptr) == (y._valuep == nullptr) && a->_offsetInMsgBuff == b->_offsetInMsgBuff &&
               a->_attributeStatus == b->_attributeStatus && inMessage(*this, a) && inMessage(o, b) &&
               getBuffSize() == o.getBuffSize() && getTagsBuffLen() == o.getTagsBuffLen() &&
               getFreeSpaceLen() == o.getFreeSpaceLen() && getExtraBuffers().size() == o.getExtraBuffers().size() &&
               std::memcmp(_boundSlots, o._boundSlots, sizeof _boundSlots) == 0 && asBinBuffer() == o.asBinBuffer();
    }
};

// What the pair holds before the write.
enum class Before { Nothing, Text, ShortText, LongText, Erased, Int64, Char, MainBufferFull };

void prepare(GeneralGroup& g, int tag, Before b, size_t length)
{
    const std::string same(length, 'q');
    switch (b) {
    case Before::Nothing: break;
    case Before::Text: g.setPair(tag, same); break;                    // exactly the room
    case Before::ShortText: g.setPair(tag, std::string(length / 2, 'q')); break; // less room
    case Before::LongText: g.setPair(tag, std::string(300, 'q')); break;         // 2-byte capacity field
    case Before::Erased:
        g.setPair(tag, same + "qq");
        g.eraseTag(tag);
        break;
    case Before::Int64: g.setPair(tag, 5L); break;
    case Before::Char: g.setPair(tag, 'c'); break;
    case Before::MainBufferFull:
        // Fill the main buffer, so the append goes to an extra buffer.
        for (int t = 1000; g.getExtraBuffers().empty(); ++t) g.setPair(t, std::string(200, 'f'));
        break;
    }
}

}

TEST(ShortTextWrite, AsTheGeneralWriteByteForByte)
{
    using P = bfixtest::Proxy;
    const size_t lengths[] = {0, 1, 2, 3, 4, 7, 8, 9, 15, 16, 17, 24, 31, 32, 33, 100, 253, 254, 255, 300};
    const Before befores[] = {Before::Nothing, Before::Text,  Before::ShortText, Before::LongText,
                              Before::Erased,  Before::Int64, Before::Char,      Before::MainBufferFull};
    // Slots with 1-, 2- and 3-byte tags, and tags of the pair set.
    const int tags[] = {38, 7202, 10914, 58, 5000, 70000};
    std::string text(400, ' ');
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('A' + i % 53);
    for (int tag : tags)
        for (Before b : befores)
            for (size_t n : lengths) {
                SCOPED_TRACE(testing::Message() << "tag " << tag << ", before " << int(b) << ", length " << n);
                GeneralGroup general, fast, viaProxy;
                for (GeneralGroup* g : {&general, &fast, &viaProxy}) prepare(*g, tag, b, n);
                general.generalWrite(tag, text.data(), n);
                EXPECT_TRUE(fast.setPairHelper(fast.getTVPairReference(tag), tag, TagValueBuffer{text.data(), n}));
                EXPECT_TRUE(fast.sameState(general, tag));
                if (n == 0) continue; // the proxy erases on an empty text
                const TagValueBuffer v{text.data(), n};
                switch (tag) {
                case 38: viaProxy.setPair(tag, v._start, n); P(viaProxy).setPair<38>(v); break;
                case 7202: P(viaProxy).setPair<7202>(v); break;
                case 10914: P(viaProxy).setPair<10914>(v); break;
                default: viaProxy.setPair(tag, v._start, n); break;
                }
                if (tag == 38) {
                    // Twice: the second one in place over the first.
                    general.generalWrite(tag, text.data(), n);
                }
                EXPECT_TRUE(viaProxy.sameState(general, tag));
            }
}

// A text taken from the pair it overwrites (the bytes overlap) is moved, not smeared.
TEST(ShortTextWrite, TextFromItsOwnPair)
{
    for (size_t n : {3u, 7u, 12u, 20u, 40u}) {
        GeneralGroup general, fast;
        std::string t(n, 'x');
        for (size_t i = 0; i < n; ++i) t[i] = static_cast<char>('a' + i);
        general.setPair(38, t);
        fast.setPair(38, t);
        const char* g;
        const char* f;
        size_t gl, fl;
        ASSERT_TRUE(general.getPair(38, g, gl));
        ASSERT_TRUE(fast.getPair(38, f, fl));
        general.generalWrite(38, g + 1, gl - 1);
        fast.setPairHelper(fast.getTVPairReference(38), 38, TagValueBuffer{f + 1, fl - 1});
        EXPECT_TRUE(fast.sameState(general, 38));
        std::string back;
        ASSERT_TRUE(fast.getPair(38, back));
        EXPECT_EQ(back, t.substr(1));
    }
}
