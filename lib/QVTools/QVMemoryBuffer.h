#pragma once
// Growable memory buffers behind the fast streams: QVMemoryOBuffer writes into
// inline room first and moves to the heap when that is full; QVMemoryIBuffer
// reads a caller's byte range; QVCStringOBuffer appends to a std::string.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include <toolkit/QVBaseException.h>

namespace QVBaseInternal {

// Holds the object a stream writes into. Listed as the first base of a
// stream so that the object exists before the stream part that refers to it.
template <class T>
struct QVConstructFirst {
    template <class... A>
    explicit QVConstructFirst(A&&... a) : _value(std::forward<A>(a)...)
    {
    }

    T _value;
};

}

// Heap blocks are allocated with new char[]; a block handed out by orphan()
// or taken in by adopt() is released with delete[].
template <size_t N>
class QVMemoryOBuffer {
public:
    enum { isDirectBuffer = 1 };
    static constexpr size_t ActualBufferSize = N == 0 ? 1 : N;
    // A heap-only buffer starts with this much room.
    static constexpr size_t DefaultHeapSize = 256;

    using OrphanPair = std::pair<char*, size_t>;

    QVMemoryOBuffer() { initStorage(N == 0 ? DefaultHeapSize : N); }

    explicit QVMemoryOBuffer(size_t initialSize) { initStorage(initialSize); }

    // A caller's buffer of `capacity` bytes, `used` of them written. With
    // `adoptIt` the block (from new char[]) becomes this buffer's storage;
    // otherwise the written bytes are copied.
    QVMemoryOBuffer(char* buffer, size_t capacity, bool adoptIt, size_t used)
    {
        if (adoptIt) {
            setInline();
            adopt(buffer, capacity, used);
        } else {
            initStorage(capacity > used ? capacity : used);
            append(buffer, used);
        }
    }

    QVMemoryOBuffer(const char* data, size_t length)
    {
        initStorage(length > N ? length : N);
        append(data, length);
    }

    QVMemoryOBuffer(const QVMemoryOBuffer& other)
    {
        initStorage(other._currentSize > N ? other._currentSize : N);
        append(other._buffer, other.pcount());
    }

    QVMemoryOBuffer& operator=(const QVMemoryOBuffer&) = delete;

    ~QVMemoryOBuffer() { freeHeap(); }

    void adopt(char* buffer, size_t capacity, size_t used)
    {
        freeHeap();
        if (buffer == nullptr) {
            setInline();
            return;
        }
        _buffer = buffer;
        _currentSize = capacity;
        _endBuf = _buffer + capacity;
        _currentPos = _buffer + (used < capacity ? used : capacity);
    }

    void advanceWrite(size_t n) noexcept { _currentPos += n; }
    size_t allocatedSize() const noexcept { return _currentSize; }

    void append(const char* data, size_t n)
    {
        if (n == 0) return;
        addSize(n);
        std::memcpy(_currentPos, data, n);
        _currentPos += n;
    }

    void append(char c, size_t n)
    {
        addSize(n);
        std::memset(_currentPos, c, n);
        _currentPos += n;
    }

    std::string asString() const { return std::string(_buffer, pcount()); }
    void asString(std::string& out) const { out.assign(_buffer, pcount()); }

    // Inline room of this buffer type.
    static constexpr size_t fixedSize() noexcept { return N; }
    void flush() noexcept {}

    char* getBaseBuffer() noexcept { return _buffer; }
    const char* getBaseBuffer() const noexcept { return _buffer; }
    char* getBuffer() noexcept { return _buffer; }
    const char* getBuffer() const noexcept { return _buffer; }

    // Makes room for n bytes and returns where they go; n becomes the room
    // actually free there. The caller writes, then calls advanceWrite.
    char* getWritePointer(size_t& n)
    {
        addSize(n);
        n = static_cast<size_t>(_endBuf - _currentPos);
        return _currentPos;
    }

    // Orphaning inline data costs a copy.
    bool isOrphanExpensive() const noexcept { return isInline(); }

    // Hands the written bytes to the caller in a heap block (release with
    // delete[]) and starts over on the inline storage.
    OrphanPair orphan()
    {
        size_t n = pcount();
        char* block;
        if (isInline()) {
            block = new char[n == 0 ? 1 : n];
            std::memcpy(block, _buffer, n);
        } else {
            block = _buffer;
        }
        setInline();
        return OrphanPair(block, n);
    }

    size_t pcount() const noexcept { return static_cast<size_t>(_currentPos - _buffer); }
    const char* peek() const noexcept { return _buffer; }

    // Drops content and storage and starts again with `n` bytes of room.
    void reinit(size_t n)
    {
        if (!isInline() && n == _currentSize) {
            _currentPos = _buffer;
            return;
        }
        char* old = isInline() ? nullptr : _buffer;
        initStorage(n);
        delete[] old;
    }

    // Room for n more bytes past the written data.
    void reserve(size_t n) { addSize(n); }
    void reset() noexcept { _currentPos = _buffer; }

    // Moves the write position to offset n; a gap past the written data is
    // zero-filled so that no unwritten byte is ever read back.
    void seek(size_t n)
    {
        size_t used = pcount();
        if (n <= used) {
            _currentPos = _buffer + n;
            return;
        }
        append('\0', n - used);
    }

protected:
    // Makes room for n more bytes: double the capacity, plus n when n alone
    // exceeds the capacity, so that one growth always fits the request.
    void addSize(size_t n)
    {
        if (static_cast<size_t>(_endBuf - _currentPos) >= n) return;
        size_t newSize = 2 * _currentSize;
        if (n > _currentSize) newSize += n;
        char* block = new char[newSize];
        size_t used = pcount();
        if (used != 0) std::memcpy(block, _buffer, used);
        freeHeap();
        _buffer = block;
        _currentPos = block + used;
        _currentSize = newSize;
        _endBuf = block + newSize;
    }

private:
    bool isInline() const noexcept { return _buffer == _staticBuffer; }

    void freeHeap() noexcept
    {
        if (!isInline()) delete[] _buffer;
    }

    void setInline() noexcept
    {
        _buffer = _staticBuffer;
        _currentPos = _buffer;
        _currentSize = N;
        _endBuf = _buffer + N;
    }

    // Inline when n fits there, else a heap block of n bytes.
    void initStorage(size_t n)
    {
        if (n <= N) {
            setInline();
            return;
        }
        _buffer = new char[n];
        _currentPos = _buffer;
        _currentSize = n;
        _endBuf = _buffer + n;
    }

    char* _buffer;
    char* _currentPos;
    char* _endBuf;
    uint64_t _currentSize;
    char _staticBuffer[ActualBufferSize];
};

// Appends to a caller's string. getWritePointer grows the string by the
// room asked for and advanceWrite trims it back to what was written.
class QVCStringOBuffer {
public:
    enum { isDirectBuffer = 0 };

    explicit QVCStringOBuffer(std::string& s) : _str(&s), _mark(s.size()) {}

    char* getWritePointer(size_t& n)
    {
        _mark = _str->size();
        _str->resize(_mark + n);
        return &(*_str)[_mark];
    }

    void advanceWrite(size_t n) { _str->resize(_mark + n); }

    void append(const char* data, size_t n) { _str->append(data, n); }
    void append(char c, size_t n) { _str->append(n, c); }
    void flush() noexcept {}

    const char* getBaseBuffer() const noexcept { return _str->data(); }
    size_t pcount() const noexcept { return _str->size(); }
    const std::string& asString() const noexcept { return *_str; }

private:
    std::string* _str;
    size_t _mark;
};

// Reads a caller's byte range, which must outlive the buffer.
class QVMemoryIBuffer {
public:
    QVMemoryIBuffer(const char* data, size_t length) noexcept
        : _buffer(data), _endBuf(data + length), _currentPos(data)
    {
    }

    explicit QVMemoryIBuffer(const std::string& s) noexcept : QVMemoryIBuffer(s.data(), s.size()) {}
    explicit QVMemoryIBuffer(std::string&&) = delete;

    // Skips n bytes; fewer than n left throws and skips nothing.
    void advanceRead(size_t n)
    {
        if (currentSize() < n) throw QVBufferUnderflowException();
        _currentPos += n;
    }

    // Bytes left to read.
    size_t currentSize() const noexcept { return static_cast<size_t>(_endBuf - _currentPos); }
    const char* peek() const noexcept { return _currentPos; }

    // Copies the next n bytes out; fewer than n left throws and consumes nothing.
    void read(char* dest, size_t n)
    {
        if (currentSize() < n) throw QVBufferUnderflowException();
        if (n != 0) std::memcpy(dest, _currentPos, n);
        _currentPos += n;
    }

    // How many of n bytes can be read now.
    size_t tryRead(size_t n) const noexcept
    {
        size_t left = currentSize();
        return n < left ? n : left;
    }

private:
    // The start of the range; kept with the other two, though no read needs it.
    [[maybe_unused]] const char* _buffer;
    const char* _endBuf;
    const char* _currentPos;
};
