#pragma once
// Helpers of the text FIX tests: texts are written with '|' for SOH.
#include <ZV/fixMessage/fixBinMessage/TagValueGroup.h>
#include <ZV/fixMessage/fixBinMessage/TextParseCode.h>
#include <ZV/fixMessage/fixBinMessage/TextWriteCode.h>

#include <fix/ZVFixGroupMetaData.h>

#include <ostream>
#include <string>

namespace fixtexttest {

constexpr char SOH = '\x01';

// '|' becomes SOH.
inline std::string soh(std::string s)
{
    for (char& c : s)
        if (c == '|') c = SOH;
    return s;
}

// SOH becomes '|', for readable failure messages.
inline std::string bars(std::string s)
{
    for (char& c : s)
        if (c == SOH) c = '|';
    return s;
}

// The text of a tag, or "<absent>".
inline std::string valueOf(const kre::fix::bin::TagValueGroup& g, int tag)
{
    std::string v;
    return g.getPair(tag, v) ? v : std::string("<absent>");
}

// Every code the flat parse has, this processor's own first.
inline constexpr kre::fix::bin::TextParseCode AllTextParseCodes[] = {
    kre::fix::bin::TextParseCode::Chosen, kre::fix::bin::TextParseCode::Baseline,
    kre::fix::bin::TextParseCode::Bytes};

inline const char* nameOf(kre::fix::bin::TextParseCode c)
{
    switch (c) {
    case kre::fix::bin::TextParseCode::Chosen: return "chosen";
    case kre::fix::bin::TextParseCode::Baseline: return "baseline";
    case kre::fix::bin::TextParseCode::Bytes: return "bytes";
    }
    return "?";
}

}

namespace kre::fix::bin {

// For the names of test parameters.
inline void PrintTo(TextParseCode c, std::ostream* os) { *os << fixtexttest::nameOf(c); }

}

namespace fixtexttest {

// The parses or run writes of a scope run one code.
template <class Code, Code (*use)(Code) noexcept>
class ScopedCode {
public:
    explicit ScopedCode(Code c) : _before(use(c)) {}
    ~ScopedCode() { use(_before); }
    ScopedCode(const ScopedCode&) = delete;
    ScopedCode& operator=(const ScopedCode&) = delete;

private:
    Code _before;
};
using ScopedTextWriteCode = ScopedCode<kre::fix::bin::TextWriteCode, &kre::fix::bin::useTextWriteCode>;
using ScopedTextParseCode = ScopedCode<kre::fix::bin::TextParseCode, &kre::fix::bin::useTextParseCode>;

// Every write code.
constexpr kre::fix::bin::TextWriteCode AllWriteCodes[] = {kre::fix::bin::TextWriteCode::Chosen,
                                                          kre::fix::bin::TextWriteCode::Baseline};

// Has the group parse a text of 4 KB: the parses after it, of shorter texts,
// reuse the room it left, which a group's first parse does not (it runs
// other code). Its fields are never built.
inline void warmUp(kre::fix::bin::TagValueGroup& g)
{
    std::string s;
    while (s.size() < 4096) s += "5000=warm\x01";
    g.setAsciiBufferLite(s, '=', SOH);
}

// Two message types of the tests' own with groups of each layout:
//   "UTST": count 9101 first, entries opened by 9102, entry type "UTSTE";
//   "UTXT": entries opened by 9002 first, count 9001 after them, entry type "UTXTE".
// Neither entry type is restricted to its attributes.
inline bool registerTestGroups()
{
    static const bool done = [] {
        ZVFixGroupMetaDataImpl standard;
        standard.addRepeatingGroup(ZVFixRepeatingGroupMetaData(9101, 9102, "UTSTE", true));
        ZVFixGroupMetaDataImpl entriesFirst;
        entriesFirst.addRepeatingGroup(ZVFixRepeatingGroupMetaData(9001, 9002, "UTXTE", false));
        return ZVFixGroupMetaData::registerImpl("UTST", standard) &&
               ZVFixGroupMetaData::registerImpl("UTSTE", ZVFixGroupMetaDataImpl({9102, 9103}, false)) &&
               ZVFixGroupMetaData::registerImpl("UTXT", entriesFirst) &&
               ZVFixGroupMetaData::registerImpl("UTXTE", ZVFixGroupMetaDataImpl({9002, 9003}, false));
    }();
    return done;
}

}
