#pragma once
// Memory of one size kept by the thread that freed it, for the next
// allocation of that size on the same thread: a message and the block of
// its slots and buffer are too large for the allocator's own caches, and
// a handler frees and makes one per order. At most Capacity pieces are
// kept per thread; a piece of another size, one past the capacity, and
// every piece under the address sanitizer (which must see each free) go
// straight back to the allocator. The pieces are ::operator new's, and
// go back to ::operator delete when their thread ends.
#include <cstddef>
#include <new>

namespace kre::fix::bin {

template <class Kind, unsigned Capacity = 64>
class RecycledMemory {
public:
    // A kept piece of `bytes`, else a new one.
    static void* allocate(size_t bytes)
    {
        Cache& c = cache;
        if (c.count != 0 && bytes == c.bytes) [[likely]]
            return c.pieces[--c.count];
        return ::operator new(bytes);
    }

    // `piece`, of `bytes`, kept for the next allocate or freed.
    static void release(void* piece, size_t bytes) noexcept
    {
        Cache& c = cache;
        if (Enabled && !c.closed && c.count < Capacity && (bytes == c.bytes || c.count == 0)) [[likely]] {
            if (!c.registered) [[unlikely]]
                registerThread();
            c.bytes = bytes;
            c.pieces[c.count++] = piece;
            return;
        }
        ::operator delete(piece);
    }

private:
#if defined(__SANITIZE_ADDRESS__)
    static constexpr bool Enabled = false;
#else
    static constexpr bool Enabled = true;
#endif

    // Trivially destroyed, so that a release after the thread's clean-up
    // (a static message going at exit) still finds it, closed.
    struct Cache {
        size_t bytes;
        unsigned count;
        bool registered;
        bool closed;
        void* pieces[Capacity];
    };
    struct Reaper {
        ~Reaper()
        {
            Cache& c = cache;
            c.closed = true;
            while (c.count != 0) ::operator delete(c.pieces[--c.count]);
        }
    };

    [[gnu::noinline]] static void registerThread() noexcept
    {
        static thread_local Reaper reaper;
        cache.registered = true;
    }

    static inline thread_local Cache cache{};
};

}
