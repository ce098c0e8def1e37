#pragma once
// Free pieces that any thread gives back and one thread, the taker, takes:
// givers push onto a lock-free stack, the taker takes that stack whole into
// a list of its own (one taker, so no piece is seen twice). The piece given
// back last is taken first: it is still in the cache, where the one that has
// waited longest would not be. Next is the piece's link while it is free.
#include <atomic>
#include <cstddef>

namespace kre::utility {

template <class T, T* T::*Next>
class GivenBackList {
public:
    // Any thread; false once closed: the piece stays the caller's.
    bool give(T* piece) noexcept
    {
        T* head = _returned.load(std::memory_order_acquire);
        do {
            if (head == closedMark()) return false;
            piece->*Next = head;
        } while (!_returned.compare_exchange_weak(head, piece, std::memory_order_release, std::memory_order_acquire));
        return true;
    }

    // The taker: a free piece, null when none is.
    T* take() noexcept
    {
        T* const head = _returned.load(std::memory_order_relaxed);
        if (head != nullptr && head != closedMark()) keep(_returned.exchange(nullptr, std::memory_order_acquire));
        T* piece = _free;
        if (piece == nullptr) return nullptr;
        _free = piece->*Next;
        piece->*Next = nullptr;
        return piece;
    }

    // The taker, once: nothing is given back from now on; the pieces given
    // so far stay to be taken.
    void close() noexcept { keep(_returned.exchange(closedMark(), std::memory_order_acq_rel)); }

    // The taker: the pieces free now.
    std::size_t size() const noexcept
    {
        std::size_t n = 0;
        for (const T* p = _free; p != nullptr; p = p->*Next) ++n;
        const T* back = _returned.load(std::memory_order_acquire);
        if (back == closedMark()) return n;
        for (; back != nullptr; back = back->*Next) ++n;
        return n;
    }

private:
    // No piece lives at this address.
    static T* closedMark() noexcept { return reinterpret_cast<T*>(alignof(T)); }

    // Puts a list given back in front of the free pieces (its first piece
    // was given back last).
    void keep(T* list) noexcept
    {
        if (list == nullptr || list == closedMark()) return;
        T* last = list;
        while (last->*Next != nullptr) last = last->*Next;
        last->*Next = _free;
        _free = list;
    }

    alignas(64) std::atomic<T*> _returned{nullptr};
    alignas(64) T* _free = nullptr;
};

}
