#pragma once
// Helpers of the text FIX tests: texts are written with '|' for SOH.
#include <ZV/fixMessage/fixBinMessage/TagValueGroup.h>

#include <fix/ZVFixGroupMetaData.h>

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
