#pragma once
// Fast text and binary streams over memory buffers: no locale, no virtual
// calls on the write path. Text integers go through QVConvert straight into
// reserved room; binary values are big-endian.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <type_traits>

#include <QVTools/QVConvert.h>
#include <QVTools/QVMemoryBuffer.h>
#include <toolkit/QVBaseException.h>
#include <toolkit/QVBinHeader.h>

// ---------------------------------------------------------------------------
// Raw bytes, the part that the text and binary output streams share

namespace QVBaseInternal {

template <class Buffer, class Derived>
class QVRawOutput {
public:
    using BufferType = Buffer;

    explicit QVRawOutput(Buffer& buffer) noexcept : _buffer(buffer) {}
    QVRawOutput(const QVRawOutput&) = delete;
    QVRawOutput& operator=(const QVRawOutput&) = delete;

    // Bytes as they are: no length, no conversion.
    Derived& append(char c, size_t n)
    {
        _buffer.append(c, n);
        return derived();
    }
    // A null text writes nothing.
    Derived& append(const char* s)
    {
        if (s != nullptr) _buffer.append(s, std::strlen(s));
        return derived();
    }
    Derived& append(const char* data, size_t n)
    {
        if (n != 0) _buffer.append(data, n);
        return derived();
    }
    Derived& append(const std::string& s) { return append(s.data(), s.size()); }

    Buffer& getBuffer() noexcept { return _buffer; }
    const Buffer& getBuffer() const noexcept { return _buffer; }

protected:
    Derived& derived() noexcept { return static_cast<Derived&>(*this); }

    Buffer& _buffer;
};

} // namespace QVBaseInternal

// ---------------------------------------------------------------------------
// Text streams

template <class Buffer, class Derived>
class QVFastOStrStream : public QVBaseInternal::QVRawOutput<Buffer, Derived> {
    using Base = QVBaseInternal::QVRawOutput<Buffer, Derived>;

public:
    using Base::append;

    explicit QVFastOStrStream(Buffer& buffer) noexcept : Base(buffer) {}
    QVFastOStrStream(const QVFastOStrStream&) = delete;
    QVFastOStrStream& operator=(const QVFastOStrStream&) = delete;

    Derived& operator<<(bool v) { return putNumber(v); }
    Derived& operator<<(char c)
    {
        _buffer.append(c, 1);
        return derived();
    }
    Derived& operator<<(signed char c) { return *this << static_cast<char>(c); }
    Derived& operator<<(unsigned char c) { return *this << static_cast<char>(c); }
    Derived& operator<<(short v) { return putNumber(v); }
    Derived& operator<<(unsigned short v) { return putNumber(v); }
    Derived& operator<<(int v) { return putNumber(v); }
    Derived& operator<<(unsigned int v) { return putNumber(v); }
    Derived& operator<<(long v) { return putNumber(v); }
    Derived& operator<<(unsigned long v) { return putNumber(v); }
    Derived& operator<<(float v) { return putNumber(v); }
    Derived& operator<<(double v) { return putNumber(v); }
    Derived& operator<<(long double v) { return putNumber(v); }
    Derived& operator<<(const void* p) { return putNumber(p); }
    Derived& operator<<(const char* s) { return append(s); }
    Derived& operator<<(const std::string& s) { return append(s); }
    Derived& operator<<(Derived& (*manip)(Derived&)) { return manip(derived()); }


    Derived& flush()
    {
        _buffer.flush();
        return derived();
    }
    const char* getBaseBuffer() const noexcept { return _buffer.getBaseBuffer(); }

protected:
    using Base::_buffer;
    using Base::derived;

    // Reserve the longest form first, convert in place, keep what was written.
    template <class T>
    Derived& putNumber(T v)
    {
        size_t room = QVConvert::BufferSize<T>::bytes;
        char* p = _buffer.getWritePointer(room);
        _buffer.advanceWrite(QVConvert::toString(v, p));
        return derived();
    }
};

template <size_t N>
class QVMemoryBufferOStrStream : protected QVBaseInternal::QVConstructFirst<QVMemoryOBuffer<N>>,
                                 public QVFastOStrStream<QVMemoryOBuffer<N>, QVMemoryBufferOStrStream<N>> {
    using Owned = QVBaseInternal::QVConstructFirst<QVMemoryOBuffer<N>>;
    using Stream = QVFastOStrStream<QVMemoryOBuffer<N>, QVMemoryBufferOStrStream<N>>;

public:
    using BufferType = QVMemoryOBuffer<N>;
    using OrphanPair = typename BufferType::OrphanPair;

    QVMemoryBufferOStrStream() : Owned(), Stream(Owned::_value) {}
    explicit QVMemoryBufferOStrStream(size_t initialSize) : Owned(initialSize), Stream(Owned::_value) {}

    void adopt(char* buffer, size_t capacity, size_t used) { Owned::_value.adopt(buffer, capacity, used); }
    size_t allocatedSize() const noexcept { return Owned::_value.allocatedSize(); }
    std::string asString() const { return Owned::_value.asString(); }
    void asString(std::string& out) const { Owned::_value.asString(out); }
    static constexpr size_t fixedSize() noexcept { return BufferType::fixedSize(); }
    bool isOrphanExpensive() const noexcept { return Owned::_value.isOrphanExpensive(); }
    OrphanPair orphan() { return Owned::_value.orphan(); }
    size_t pcount() const noexcept { return Owned::_value.pcount(); }
    const char* peek() const noexcept { return Owned::_value.peek(); }
    void reinit(size_t n) { Owned::_value.reinit(n); }
    void reserve(size_t n) { Owned::_value.reserve(n); }
    void reset() noexcept { Owned::_value.reset(); }
    void seek(size_t n) { Owned::_value.seek(n); }
};

// Text stream that builds a std::string it owns.
class QVCStringOStrStream : private QVBaseInternal::QVConstructFirst<std::string>,
                            private QVBaseInternal::QVConstructFirst<QVCStringOBuffer>,
                            public QVFastOStrStream<QVCStringOBuffer, QVCStringOStrStream> {
    using OwnedString = QVBaseInternal::QVConstructFirst<std::string>;
    using OwnedBuffer = QVBaseInternal::QVConstructFirst<QVCStringOBuffer>;
    using Stream = QVFastOStrStream<QVCStringOBuffer, QVCStringOStrStream>;

public:
    QVCStringOStrStream() : OwnedString(), OwnedBuffer(OwnedString::_value), Stream(OwnedBuffer::_value) {}

    const std::string& asString() const noexcept { return OwnedString::_value; }
};

// A standard string stream, for code that needs std::ostream formatting.
class QVFastStdOStream : public std::ostringstream {
public:
    using OStreamBase = std::ostringstream;

    std::string asString() const { return str(); }
};

// ---------------------------------------------------------------------------
// Standard-stream adapters

template <class Buffer, bool Direct = (Buffer::isDirectBuffer != 0)>
class QVOStreamBuf;

// The put area is a window of _size bytes reserved past the written data of
// the memory buffer; what was written there counts in the buffer only once
// committed (flush, block write, destruction, or the next window).
template <class Buffer>
class QVOStreamBuf<Buffer, true> : public std::streambuf {
public:
    // A window needs room for at least the character that opened it.
    QVOStreamBuf(Buffer& buffer, size_t size) : _buffer(&buffer), _size(size == 0 ? 1 : size) {}
    QVOStreamBuf(const QVOStreamBuf&) = delete;
    QVOStreamBuf& operator=(const QVOStreamBuf&) = delete;

    ~QVOStreamBuf() override { commit(); }

protected:
    int sync() override
    {
        commit();
        return 0;
    }

    std::streamsize xsputn(const char* data, std::streamsize n) override
    {
        commit();
        _buffer->append(data, static_cast<size_t>(n));
        openWindow();
        return n;
    }

    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof())) return c;
        commit();
        openWindow();
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
        return c;
    }

private:
    void commit() noexcept
    {
        if (pbase() != nullptr) {
            _buffer->advanceWrite(static_cast<size_t>(pptr() - pbase()));
            setp(nullptr, nullptr);
        }
    }

    void openWindow()
    {
        size_t room = _size;
        char* p = _buffer->getWritePointer(room);
        setp(p, p + _size);
    }

    Buffer* _buffer;
    size_t _size;
};

// A std::ostream writing into a fast stream's memory buffer. Do not write to
// the fast stream directly while the adapter is in use.
template <class Stream>
class QVFastOStreamStdAdapter : protected QVOStreamBuf<typename Stream::BufferType, true>, public std::ostream {
    using Buf = QVOStreamBuf<typename Stream::BufferType, true>;

public:
    QVFastOStreamStdAdapter(Stream& stream, size_t windowSize)
        : Buf(stream.getBuffer(), windowSize), std::ostream(static_cast<std::streambuf*>(this))
    {
    }
};

// ---------------------------------------------------------------------------
// Binary streams

// The 20-byte header in front of persisted binary data: signature, then the
// major version, the minor version and the writer's word size, big-endian.
class QVFastStreamBinHeader {
public:
    static constexpr uint32_t INVALID_VERSION = 0;
    static constexpr uint32_t INVALID_BITNESS = 0;
    static constexpr uint32_t DEFAULT_VERSION_MAJOR = 4;
    static constexpr uint32_t DEFAULT_VERSION_MINOR = 0;
    static constexpr uint32_t WORD_BITS = sizeof(void*) * 8;
    static constexpr size_t SIZE = QVBaseInternal::BIN_HEADER_SIGNATURE_SIZE + 12;

    QVFastStreamBinHeader() noexcept : QVFastStreamBinHeader(DEFAULT_VERSION_MAJOR, DEFAULT_VERSION_MINOR) {}
    QVFastStreamBinHeader(uint32_t major, uint32_t minor, uint32_t bitness = WORD_BITS) noexcept
        : _versionMajor(major), _versionMinor(minor), _bitness(bitness), _isValid(true)
    {
    }

    // All numbers zero, not valid: what a stream without a header reads as.
    static QVFastStreamBinHeader invalid() noexcept
    {
        QVFastStreamBinHeader h(INVALID_VERSION, INVALID_VERSION, INVALID_BITNESS);
        h._isValid = false;
        return h;
    }

    uint32_t versionMajor() const noexcept { return _versionMajor; }
    uint32_t versionMinor() const noexcept { return _versionMinor; }
    uint32_t bitness() const noexcept { return _bitness; }
    bool isValid() const noexcept { return _isValid; }

    // Reads the header if the input starts with one; otherwise the header
    // becomes invalid and nothing is consumed. An empty input, or one that
    // ends inside the three numbers, throws QVBufferUnderflowException.
    template <class IStream>
    void streamIn(IStream& in)
    {
        auto& buf = in.getBuffer();
        if (buf.currentSize() == 0) throw QVBufferUnderflowException();
        constexpr size_t sigSize = QVBaseInternal::BIN_HEADER_SIGNATURE_SIZE;
        if (buf.currentSize() < 16 || std::memcmp(buf.peek(), QVBaseInternal::BIN_HEADER_SIGNATURE, sigSize) != 0) {
            *this = invalid();
            return;
        }
        buf.advanceRead(sigSize);
        uint32_t major, minor, bitness;
        in >> major >> minor >> bitness;
        *this = QVFastStreamBinHeader(major, minor, bitness);
    }

    template <class OStream>
    void streamOut(OStream& out) const
    {
        if (!_isValid) throw QVFastStreamException("Trying to write an invalid header");
        out.append(QVBaseInternal::BIN_HEADER_SIGNATURE, QVBaseInternal::BIN_HEADER_SIGNATURE_SIZE);
        out << _versionMajor << _versionMinor << _bitness;
    }

private:
    uint32_t _versionMajor;
    uint32_t _versionMinor;
    uint32_t _bitness;
    bool _isValid;
};

namespace QVBaseInternal {

template <class T>
using QVBinUnsigned = std::make_unsigned_t<T>;

inline void qvPutBigEndian(char* p, uint64_t v, size_t width) noexcept
{
    for (size_t i = width; i-- > 0;) {
        p[i] = static_cast<char>(v & 0xFF);
        v >>= 8;
    }
}

inline uint64_t qvGetBigEndian(const char* p, size_t width) noexcept
{
    uint64_t v = 0;
    for (size_t i = 0; i < width; ++i) v = (v << 8) | static_cast<unsigned char>(p[i]);
    return v;
}

}

// Enumeration shared by every binary output stream.
struct QVFastOBinStreamBase {
    // Width of long and unsigned long (lengths): 4 bytes under BASE3x1,
    // 8 bytes under BASE4x0.
    enum Compatibility { BASE3x1 = 0, BASE4x0 = 1 };
};

template <class Buffer, class Derived>
class QVFastIBinStream {
public:
    using BufferType = Buffer;

    explicit QVFastIBinStream(Buffer& buffer) noexcept : _buffer(buffer), _header(QVFastStreamBinHeader::invalid()) {}
    QVFastIBinStream(const QVFastIBinStream&) = delete;
    QVFastIBinStream& operator=(const QVFastIBinStream&) = delete;

    Derived& operator>>(bool& v)
    {
        v = readInt<uint8_t>(1) != 0;
        return derived();
    }
    Derived& operator>>(char& v) { return readInto(v, 1); }
    Derived& operator>>(signed char& v) { return readInto(v, 1); }
    Derived& operator>>(unsigned char& v) { return readInto(v, 1); }
    Derived& operator>>(short& v) { return readInto(v, 2); }
    Derived& operator>>(unsigned short& v) { return readInto(v, 2); }
    Derived& operator>>(int& v) { return readInto(v, 4); }
    Derived& operator>>(unsigned int& v) { return readInto(v, 4); }
    Derived& operator>>(long& v) { return readInto(v, longWidth()); }
    Derived& operator>>(unsigned long& v) { return readInto(v, longWidth()); }
    Derived& operator>>(float& v)
    {
        uint32_t bits = readInt<uint32_t>(4);
        std::memcpy(&v, &bits, sizeof v);
        return derived();
    }
    Derived& operator>>(double& v)
    {
        uint64_t bits = readInt<uint64_t>(8);
        std::memcpy(&v, &bits, sizeof v);
        return derived();
    }
    Derived& operator>>(long double& v)
    {
        char raw[sizeof(long double)];
        _buffer.read(raw, sizeof raw);
        std::memcpy(&v, raw, sizeof v);
        return derived();
    }
    Derived& operator>>(void*& p)
    {
        p = reinterpret_cast<void*>(static_cast<uintptr_t>(readInt<uint64_t>(8)));
        return derived();
    }
    // A length, then that many bytes. A short input throws and consumes nothing.
    Derived& operator>>(std::string& s)
    {
        size_t w = longWidth();
        if (_buffer.currentSize() < w) throw QVBufferUnderflowException();
        uint64_t n = QVBaseInternal::qvGetBigEndian(_buffer.peek(), w);
        if (_buffer.currentSize() - w < n) throw QVBufferUnderflowException();
        _buffer.advanceRead(w);
        return readString(s, static_cast<size_t>(n));
    }
    Derived& operator>>(Derived& (*manip)(Derived&)) { return manip(derived()); }

    // Exactly n bytes; a short input throws and consumes nothing.
    Derived& read(char* dest, size_t n)
    {
        _buffer.read(dest, n);
        return derived();
    }

    // Exactly n bytes into s. On a short input the bytes that were there are
    // consumed, QVBufferUnderflowException is thrown and s is left untouched.
    Derived& readString(std::string& s, size_t n)
    {
        std::string tmp;
        tmp.reserve(n);
        while (n > 0) {
            size_t got = _buffer.tryRead(n);
            if (got == 0) throw QVBufferUnderflowException();
            tmp.append(_buffer.peek(), got);
            _buffer.advanceRead(got);
            n -= got;
        }
        s.swap(tmp);
        return derived();
    }

    const QVFastStreamBinHeader& getBinHeader() const noexcept { return _header; }
    Buffer& getBuffer() noexcept { return _buffer; }

protected:
    Derived& derived() noexcept { return static_cast<Derived&>(*this); }

    // 8 bytes when the writer declared a word size other than 32; 4 when it
    // declared 32 or nothing.
    size_t longWidth() const noexcept
    {
        uint32_t b = _header.bitness();
        return (b != 0 && b != 32) ? 8 : 4;
    }

    template <class U>
    U readInt(size_t width)
    {
        if (_buffer.currentSize() < width) throw QVBufferUnderflowException();
        uint64_t v = QVBaseInternal::qvGetBigEndian(_buffer.peek(), width);
        _buffer.advanceRead(width);
        return static_cast<U>(v);
    }

    // Signed values narrower than 8 bytes are sign-extended from their width.
    template <class T>
    Derived& readInto(T& v, size_t width)
    {
        uint64_t raw = readInt<uint64_t>(width);
        if constexpr (std::is_signed_v<T>) {
            if (width < 8) {
                uint64_t sign = uint64_t(1) << (width * 8 - 1);
                raw = (raw ^ sign) - sign;
            }
        }
        v = static_cast<T>(raw);
        return derived();
    }

    Buffer& _buffer;
    QVFastStreamBinHeader _header;
};

template <class Buffer, class Derived>
class QVFastOBinStream : public QVFastOBinStreamBase, public QVBaseInternal::QVRawOutput<Buffer, Derived> {
    using Base = QVBaseInternal::QVRawOutput<Buffer, Derived>;

public:
    using Base::append;

    // The header describes what this stream writes: its word size matches the
    // width of lengths under the compatibility.
    QVFastOBinStream(Buffer& buffer, Compatibility compatibility) noexcept
        : Base(buffer),
          _compatibility(compatibility),
          _header(QVFastStreamBinHeader::DEFAULT_VERSION_MAJOR, QVFastStreamBinHeader::DEFAULT_VERSION_MINOR,
                  compatibility == BASE4x0 ? 64 : 32)
    {
    }
    QVFastOBinStream(const QVFastOBinStream&) = delete;
    QVFastOBinStream& operator=(const QVFastOBinStream&) = delete;

    Derived& operator<<(bool v) { return put(v ? 1 : 0, 1); }
    Derived& operator<<(char v) { return put(static_cast<unsigned char>(v), 1); }
    Derived& operator<<(signed char v) { return put(static_cast<unsigned char>(v), 1); }
    Derived& operator<<(unsigned char v) { return put(v, 1); }
    Derived& operator<<(short v) { return put(static_cast<unsigned short>(v), 2); }
    Derived& operator<<(unsigned short v) { return put(v, 2); }
    Derived& operator<<(int v) { return put(static_cast<unsigned int>(v), 4); }
    Derived& operator<<(unsigned int v) { return put(v, 4); }
    Derived& operator<<(long v) { return put(static_cast<unsigned long>(v), longWidth()); }
    Derived& operator<<(unsigned long v) { return put(v, longWidth()); }
    Derived& operator<<(float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        return put(bits, 4);
    }
    Derived& operator<<(double v)
    {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        return put(bits, 8);
    }
    // Machine representation, as the only reader is this stream's own kind.
    Derived& operator<<(long double v)
    {
        char raw[sizeof(long double)] = {};
        std::memcpy(raw, &v, sizeof v);
        return append(raw, sizeof raw);
    }
    Derived& operator<<(const void* p) { return put(reinterpret_cast<uintptr_t>(p), 8); }
    // A length, then the bytes; a null text is written as an empty one.
    Derived& operator<<(const char* s)
    {
        size_t n = s != nullptr ? std::strlen(s) : 0;
        *this << static_cast<unsigned long>(n);
        return append(s, n);
    }
    Derived& operator<<(const std::string& s)
    {
        *this << static_cast<unsigned long>(s.size());
        return append(s.data(), s.size());
    }
    Derived& operator<<(Derived& (*manip)(Derived&)) { return manip(derived()); }


    Compatibility compatibility() const noexcept { return _compatibility; }
    // The header to write in front of the data (streamOut) when one is wanted.
    const QVFastStreamBinHeader& getBinHeader() const noexcept { return _header; }
    void setBinHeader(const QVFastStreamBinHeader& header) noexcept { _header = header; }

protected:
    using Base::_buffer;
    using Base::derived;
    size_t longWidth() const noexcept { return _compatibility == BASE4x0 ? 8 : 4; }

    Derived& put(uint64_t v, size_t width)
    {
        size_t room = width;
        char* p = _buffer.getWritePointer(room);
        QVBaseInternal::qvPutBigEndian(p, v, width);
        _buffer.advanceWrite(width);
        return derived();
    }

    Compatibility _compatibility;
    QVFastStreamBinHeader _header;
};

// Reads a caller's byte range, which must outlive the stream. The header is
// read on construction: data that does not start with one leaves an invalid
// header and 4-byte lengths; empty data throws QVBufferUnderflowException.
class QVMemoryBufferIBinStream : protected QVBaseInternal::QVConstructFirst<QVMemoryIBuffer>,
                                 public QVFastIBinStream<QVMemoryIBuffer, QVMemoryBufferIBinStream> {
    using Owned = QVBaseInternal::QVConstructFirst<QVMemoryIBuffer>;
    using Stream = QVFastIBinStream<QVMemoryIBuffer, QVMemoryBufferIBinStream>;

public:
    QVMemoryBufferIBinStream(const char* data, size_t length) : Owned(data, length), Stream(Owned::_value)
    {
        _header.streamIn(*this);
    }
    explicit QVMemoryBufferIBinStream(const std::string& s) : QVMemoryBufferIBinStream(s.data(), s.size()) {}
    explicit QVMemoryBufferIBinStream(std::string&&) = delete;

    size_t currentSize() const noexcept { return Owned::_value.currentSize(); }
    const char* peek() const noexcept { return Owned::_value.peek(); }
};

template <size_t N>
class QVMemoryBufferOBinStream : protected QVBaseInternal::QVConstructFirst<QVMemoryOBuffer<N>>,
                                 public QVFastOBinStream<QVMemoryOBuffer<N>, QVMemoryBufferOBinStream<N>> {
    using Owned = QVBaseInternal::QVConstructFirst<QVMemoryOBuffer<N>>;
    using Stream = QVFastOBinStream<QVMemoryOBuffer<N>, QVMemoryBufferOBinStream<N>>;

public:
    using OrphanPair = typename QVMemoryOBuffer<N>::OrphanPair;

    explicit QVMemoryBufferOBinStream(QVFastOBinStreamBase::Compatibility c = QVFastOBinStreamBase::BASE4x0)
        : Owned(), Stream(Owned::_value, c)
    {
    }

    size_t allocatedSize() const noexcept { return Owned::_value.allocatedSize(); }
    std::string asString() const { return Owned::_value.asString(); }
    void asString(std::string& out) const { Owned::_value.asString(out); }
    bool isOrphanExpensive() const noexcept { return Owned::_value.isOrphanExpensive(); }
    OrphanPair orphan() { return Owned::_value.orphan(); }
    size_t pcount() const noexcept { return Owned::_value.pcount(); }
    const char* peek() const noexcept { return Owned::_value.peek(); }
    void reserve(size_t n) { Owned::_value.reserve(n); }
    void reset() noexcept { Owned::_value.reset(); }
    void seek(size_t n) { Owned::_value.seek(n); }
};
