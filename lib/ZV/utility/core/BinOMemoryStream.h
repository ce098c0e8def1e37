#pragma once
// The binary output stream that times, events and dynamic structures are
// written into.
#include <QVTools/QVMemoryStream.h>

#include <cstddef>

namespace kre::utility {

// Starts on its N inline bytes with 4-byte lengths and an all-zero header.
template <size_t N>
class BinOMemoryStream : public QVMemoryBufferOBinStream<N> {
public:
    static constexpr size_t BufferSize = N;

    BinOMemoryStream() : QVMemoryBufferOBinStream<N>(QVFastOBinStreamBase::BASE3x1)
    {
        this->setBinHeader(QVFastStreamBinHeader::invalid());
    }
    BinOMemoryStream(const BinOMemoryStream&) = delete;
    BinOMemoryStream& operator=(const BinOMemoryStream&) = delete;
};

}
