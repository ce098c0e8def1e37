#pragma once
// Bounded lock-free ring of 8-byte items: many producers, one consumer.
// Producers take tickets with one fetch-and-add; the consumer follows the
// tickets in order. An item's empty state is all zero bits, and an item is
// moved in and out of the ring by its bits.
//
// A producer that waits on a full ring when the close comes gives its ticket
// up and keeps its item: nothing would ever free its slot. The consumer's
// drain of the closed ring ends at the first ticket given up.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include <x86intrin.h>

#include <rw/RWTHRClosedException.h>

namespace kre::utility {

template <class ItemT, int Unused = 0>
class MPSCQueue {
    static_assert(sizeof(ItemT) == sizeof(uint64_t), "items are 8 bytes");

public:
    static constexpr uint64_t null_slot = 0;

    explicit MPSCQueue(size_t capacity)
    {
        if (capacity > 4294967295ULL) throw std::bad_alloc();
        // The ticket-to-slot mapping needs whole 8-item rows.
        if (capacity < 8 || (capacity & (capacity - 1)) != 0) {
            throw std::invalid_argument("MPSCQueue capacity must be a power of two of at least 8");
        }
        m_capacity = capacity;
        m_shiftcount = static_cast<uint8_t>(__builtin_ctzll(capacity) - 3);
        m_index_mask = (uint64_t(1) << m_shiftcount) - 1;
        m_next_first_not_yet_consumed_lower_bound = capacity / 2;
        void* p = std::aligned_alloc(64, capacity * sizeof(Slot));
        if (!p) throw std::bad_alloc();
        m_data = static_cast<Slot*>(p);
        for (size_t i = 0; i < capacity; ++i) new (&m_data[i]) Slot(null_slot);
    }

    MPSCQueue(const MPSCQueue&) = delete;
    MPSCQueue& operator=(const MPSCQueue&) = delete;

    // Items still in the ring are destroyed: they may own resources.
    ~MPSCQueue()
    {
        for (size_t i = 0; i < m_capacity; ++i) {
            uint64_t bits = m_data[i].load(std::memory_order_relaxed);
            if (bits != null_slot) destroyBits(bits);
            m_data[i].~Slot();
        }
        std::free(m_data);
    }

    size_t capacity() const noexcept { return m_capacity; }

    // Approximate when producers or the consumer are active. Once the close
    // is recorded, tickets taken after it (refused writes) do not count.
    size_t size() const noexcept
    {
        const uint64_t state = m_state.load(std::memory_order_acquire);
        uint64_t s = state & ~kClosedBit;
        if (is_closed_state(state)) {
            const uint64_t last = m_last_published_on_close.load(std::memory_order_acquire);
            if (last != kNotClosed && last < s) s = last;
            const uint64_t refused = m_first_refused.load(std::memory_order_acquire);
            if (refused < s) s = refused;
        }
        uint64_t c = m_first_not_yet_consumed.load(std::memory_order_acquire);
        return s > c ? static_cast<size_t>(s - c) : 0;
    }

    size_t index(uint64_t ticket) const noexcept
    {
        return static_cast<size_t>((ticket & m_index_mask) * 8 + ((ticket >> m_shiftcount) & 7));
    }

    static bool is_closed_state(uint64_t state) noexcept { return static_cast<int64_t>(state) < 0; }
    bool queue_closed() const noexcept { return is_closed_state(m_state.load(std::memory_order_acquire)); }

    // On a closed queue the item stays with the caller, also when the close
    // comes while the write waits on a full ring.
    void write(ItemT& item)
    {
        uint64_t bits = takeBits(item);
        uint64_t t = m_state.fetch_add(1, std::memory_order_acq_rel);
        if (is_closed_state(t)) {
            putBits(item, bits);
            return;
        }
        int64_t d = static_cast<int64_t>(t) - static_cast<int64_t>(m_capacity);
        if (!(static_cast<int64_t>(m_first_not_yet_consumed_lower_bound.load(std::memory_order_acquire)) > d)) {
            while (!(static_cast<int64_t>(m_first_not_yet_consumed.load(std::memory_order_acquire)) > d)) {
                if (queue_closed()) {
                    refuse(t);
                    putBits(item, bits);
                    return;
                }
                _mm_pause();
            }
        }
        slot(t).store(bits, std::memory_order_release);
    }

    // True with the next item; false when none arrived within timeout
    // time-stamp-counter ticks; throws once the queue is closed and drained.
    bool read(ItemT& item, uint64_t timeout)
    {
        const uint64_t c = m_first_not_yet_consumed.load(std::memory_order_relaxed);
        // Tickets seen taken by an earlier read: no need to look at the
        // producers' counter (and its cache line) again for them. They were
        // taken before any close that comes after.
        if (c < m_tickets_seen) return take(c, item);
        uint64_t start = 0;
        for (uint64_t n = 0;; ++n) {
            uint64_t state = m_state.load(std::memory_order_acquire);
            if (is_closed_state(state)) return read_closed_queue(item);
            if (c < state) {
                m_tickets_seen = state;
                return take(c, item);
            }
            if (n != 0 && (n & 1023) == 0) {
                if (n == 1024) {
                    start = __rdtsc();
                } else if (__rdtsc() - start >= timeout) {
                    return false;
                }
            }
            _mm_pause();
        }
    }

    void close() noexcept
    {
        uint64_t s = m_state.load(std::memory_order_acquire);
        while (!m_state.compare_exchange_weak(s, s | kClosedBit, std::memory_order_acq_rel)) {
        }
        if (!is_closed_state(s)) m_last_published_on_close.store(s, std::memory_order_release);
    }

    // Drains tickets taken before close. A producer may still be between its
    // ticket and its store, so the slot is waited for rather than read as is.
    bool read_closed_queue(ItemT& item)
    {
        uint64_t last;
        while ((last = m_last_published_on_close.load(std::memory_order_acquire)) == kNotClosed) _mm_pause();
        const uint64_t c = m_first_not_yet_consumed.load(std::memory_order_relaxed);
        if (c < last) return take(c, item);
        throw RWTHRClosedException("Buffer is closed");
    }

    // Observers for tests of the ticket placement and the lower bound.
    uint64_t lowerBound() const noexcept { return m_first_not_yet_consumed_lower_bound.load(std::memory_order_acquire); }
    uint64_t slotBits(size_t itemIndex) const noexcept { return m_data[itemIndex].load(std::memory_order_acquire); }

private:
    using Slot = std::atomic<uint64_t>;
    static constexpr uint64_t kClosedBit = uint64_t(1) << 63;
    static constexpr uint64_t kNotClosed = ~uint64_t(0);

    Slot& slot(uint64_t ticket) noexcept { return m_data[index(ticket)]; }

    // The item of ticket c, once its producer has stored it; throws when the
    // producer gave the ticket up at the close (the drain ends there).
    bool take(uint64_t c, ItemT& item)
    {
        Slot& s = slot(c);
        uint64_t bits;
        while ((bits = s.load(std::memory_order_acquire)) == null_slot) {
            if (c >= m_first_refused.load(std::memory_order_acquire)) throw RWTHRClosedException("Buffer is closed");
            _mm_pause();
        }
        s.store(null_slot, std::memory_order_relaxed);
        m_first_not_yet_consumed.store(c + 1, std::memory_order_release);
        if (c + 1 == m_next_first_not_yet_consumed_lower_bound) {
            m_next_first_not_yet_consumed_lower_bound += m_capacity / 2;
            m_first_not_yet_consumed_lower_bound.store(c + 1, std::memory_order_release);
        }
        putBits(item, bits);
        return true;
    }

    // Records a ticket given up by its producer: the lowest one counts.
    void refuse(uint64_t ticket) noexcept
    {
        uint64_t first = m_first_refused.load(std::memory_order_acquire);
        while (ticket < first &&
               !m_first_refused.compare_exchange_weak(first, ticket, std::memory_order_acq_rel)) {
        }
    }

    // Moves the item's bits out and leaves the empty (all-zero) item behind.
    static uint64_t takeBits(ItemT& item) noexcept
    {
        uint64_t bits;
        std::memcpy(&bits, static_cast<void*>(std::addressof(item)), sizeof bits);
        std::memset(static_cast<void*>(std::addressof(item)), 0, sizeof bits);
        return bits;
    }

    static void putBits(ItemT& item, uint64_t bits) noexcept
    {
        item.~ItemT();
        std::memcpy(static_cast<void*>(std::addressof(item)), &bits, sizeof bits);
    }

    static void destroyBits(uint64_t bits) noexcept
    {
        alignas(ItemT) unsigned char buf[sizeof(ItemT)];
        std::memcpy(buf, &bits, sizeof bits);
        std::launder(reinterpret_cast<ItemT*>(buf))->~ItemT();
    }

    alignas(64) std::atomic<uint64_t> m_state{0};
    alignas(64) std::atomic<uint64_t> m_first_not_yet_consumed_lower_bound{0};
    uint64_t m_next_first_not_yet_consumed_lower_bound = 0;
    alignas(64) std::atomic<uint64_t> m_first_not_yet_consumed{0};
    std::atomic<uint64_t> m_last_published_on_close{kNotClosed};
    // The lowest ticket given up at the close, if any.
    std::atomic<uint64_t> m_first_refused{kNotClosed};
    // The consumer's own: the ticket count its last look at m_state found.
    uint64_t m_tickets_seen = 0;
    alignas(64) Slot* m_data = nullptr;
    size_t m_capacity = 0;
    uint64_t m_index_mask = 0;
    uint8_t m_shiftcount = 0;
};

} // namespace kre::utility
