#pragma once
// Protocol settings of the FIX library: the field delimiters and the FIX
// version that new messages are stamped with.
#include <string>

class ZVFixProtocol {
public:
    // Each returns a string whose first character is the delimiter. Safe to
    // call from static initialisers.
    static const std::string& tagDelimiter();
    static const std::string& pairDelimiter();

    static constexpr char _tagByte = '=';
    static constexpr char _pairByte = '\x01';

    // The version value of the FIX version enumeration (3 = FIX.4.2) that is
    // written into BeginString and gives the form of SendingTime.
    static constexpr int FIX4_2 = 3;
    static int defaultVersion() noexcept { return FIX4_2; }
};
