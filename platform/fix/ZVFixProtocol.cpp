#include <fix/ZVFixProtocol.h>

const std::string& ZVFixProtocol::tagDelimiter()
{
    static const std::string delimiter(1, _tagByte);
    return delimiter;
}

const std::string& ZVFixProtocol::pairDelimiter()
{
    static const std::string delimiter(1, _pairByte);
    return delimiter;
}
