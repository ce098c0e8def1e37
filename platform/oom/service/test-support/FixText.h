#pragma once
// For the service's tests and benchmark: "35=D|10914=u1" as the binary FIX
// message the engine's bus carries; empty when the text does not read.
#include <ZV/fixMessage/fixBinMessage/MessageFactory.h>

#include <memory>
#include <string>

namespace oomtest {

inline std::string binary(std::string text)
{
    for (char& c : text)
        if (c == '|') c = '\x01';
    text += '\x01';
    const std::unique_ptr<kre::fix::bin::Message> m(
        kre::fix::bin::MessageFactory::allocateFromAscii(text.data(), text.size(), '=', '\x01'));
    return m ? m->asBinBuffer() : std::string();
}

}
