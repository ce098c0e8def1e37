#include <fix/RepeatingGroupEntry.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

struct FakeOut {
    std::string _bytes;
    void append(const char* p, size_t n) { _bytes.append(p, n); }
};

// Stands for the binary model's group: its "pairs" are opaque bytes.
class FakeGroup {
public:
    FakeGroup(bool lazy, size_t reserve, unsigned short pairSetSize)
        : _lazy(lazy), _reserve(reserve), _pairSetSize(pairSetSize)
    {
    }
    FakeGroup(const FakeGroup&) = default;
    virtual ~FakeGroup() = default;

    virtual FakeGroup* clone() const { return new FakeGroup(*this); }
    virtual size_t getOutputBuffLen() const { return _body.size(); }
    virtual bool parse(char* start, size_t size, size_t offset, bool, size_t& topLevelSize)
    {
        _body.assign(start, size);
        _offset = offset;
        topLevelSize = size;
        return true;
    }
    virtual bool parseAsciiWithRepGrp(const char*& cursor, size_t size, char, char, const ZVFixGroupMetaDataImpl*,
                                      const ZVFixEntryCollectionInfo*)
    {
        _body.assign(cursor, size);
        cursor += size;
        return true;
    }
    virtual void write(FakeOut& out) const { out.append(_body.data(), _body.size()); }
    virtual void writeAscii(FakeOut& out, char, char, bool stamp, const ZVFixGroupMetaDataImpl* metadata) const
    {
        _stamped = stamp;
        _metadata = metadata;
        out.append(_body.data(), _body.size());
    }

    bool _lazy;
    size_t _reserve;
    unsigned short _pairSetSize;
    std::string _body;
    size_t _offset = 0;
    mutable bool _stamped = false;
    mutable const ZVFixGroupMetaDataImpl* _metadata = nullptr;
};

using Entry = kre::fix::bin::RepeatingGroupEntryT<FakeGroup, FakeOut>;

TEST(RepeatingGroupEntry, DefaultsOfATextEntry)
{
    Entry e;
    EXPECT_EQ(e.firstTag(), 0);
    EXPECT_FALSE(e._lazy);
    EXPECT_EQ(e._reserve, 256u);
    EXPECT_EQ(e._pairSetSize, 11);
    Entry b(0, true, 2048, 47);
    EXPECT_TRUE(b._lazy);
    EXPECT_EQ(b._reserve, 2048u);
}

struct Framing {
    int firstTag;
    size_t bodySize;
    std::string header;
};

TEST(RepeatingGroupEntry, BinaryFormIsOnePairAroundTheBody)
{
    const Framing cases[] = {
        {58, 3, std::string("\x22\x03\x3A", 3)},
        {448, 0, std::string("\x42\x00\xC0\x01", 4)},
        {10000, 255, std::string("\x42\xFF\x10\x27", 4)},
        {10000, 300, std::string("\xC2\x2C\x01\x10\x27", 5)},
        {70000, 1, std::string("\x62\x01\x70\x11\x01", 5)},
    };
    for (const auto& c : cases) {
        Entry e(c.firstTag);
        e._body = std::string(c.bodySize, 'v');
        FakeOut out;
        e.write(out);
        EXPECT_EQ(out._bytes, c.header + e._body) << c.firstTag << "/" << c.bodySize;
        EXPECT_EQ(e.getOutputBuffLen(), out._bytes.size()) << c.firstTag << "/" << c.bodySize;

        // Read back: the header is taken off and the first tag restored.
        std::string buffer = out._bytes;
        Entry r;
        size_t top = 0;
        ASSERT_TRUE(r.parse(buffer.data(), buffer.size(), 8, false, top));
        EXPECT_EQ(r.firstTag(), c.firstTag);
        EXPECT_EQ(r._body, e._body);
        EXPECT_EQ(r._offset, 8u);
        EXPECT_EQ(top, c.bodySize);
        EXPECT_EQ(buffer.substr(0, c.bodySize), e._body) << "pairs moved to the start";
    }
}

TEST(RepeatingGroupEntry, TruncatedHeaderIsRefused)
{
    for (const std::string& bytes : {std::string(), std::string("\xC2\x2C\x01\x10", 4), std::string("\x02\x01", 2)}) {
        std::string buffer = bytes;
        Entry r;
        size_t top = 0;
        EXPECT_FALSE(r.parse(buffer.data(), buffer.size(), 8, false, top)) << bytes.size();
    }
}

TEST(RepeatingGroupEntry, CloneAndTextForms)
{
    Entry e(79);
    e._body = "79=ACC\x01";
    std::unique_ptr<FakeGroup> c(e.clone());
    auto* ce = dynamic_cast<Entry*>(c.get());
    ASSERT_NE(ce, nullptr);
    EXPECT_NE(ce, &e);
    EXPECT_EQ(ce->firstTag(), 79);
    EXPECT_EQ(ce->_body, e._body);

    ZVFixGroupMetaDataImpl metadata;
    FakeOut out;
    e.writeAscii(out, '=', '\x01', true, &metadata);
    EXPECT_FALSE(e._stamped) << "entries never stamp";
    EXPECT_EQ(e._metadata, &metadata);
    EXPECT_EQ(out._bytes, e._body);

    ZVFixRepeatingGroupMetaData group(78, 79, "UOAE");
    const std::string text = "79=X\x01";
    const char* cursor = text.data();
    Entry p;
    ASSERT_TRUE(p.parseAsciiWithRepGrp(cursor, text.size(), '=', '\x01', nullptr, &group.entryInfo()));
    EXPECT_EQ(p.firstTag(), 79);
    EXPECT_EQ(cursor, text.data() + text.size());
}

}
