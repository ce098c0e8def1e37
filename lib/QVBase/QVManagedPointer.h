#pragma once
// Shared-ownership pointer. The count is changed only atomically, so copies
// of one pointer may be made and dropped on different threads; whichever
// release brings the count to 0 destroys the object on its own thread.
//
// The count lives either in a heap cell made when the pointer first takes a
// raw object (two words per pointer), or inside the object itself (one word;
// any number of pointers may then be built from the same raw object).
#include <compare>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "QVAtomicCounter.h"
#include "QVBodyBase.h"

// Counted node body of the XML DOM; only its counting functions are used here.
class QVHDOMBody;

template <int N>
struct QVTypeInt {
    static constexpr int value = N;
};

// Tag that makes taking ownership of a raw object visible at the call site.
struct QVExplicitInit {};

// Count in a separate heap cell owned by the pointers.
struct QVDefaultRefCountingTraits {
    static constexpr int isSelfDeleting = 0;
    static constexpr int hasWeakPtr = 0;
};

// Count inside a QVBodyBase.
struct QVBodyBaseTraits {
    static constexpr int isSelfDeleting = 0;
    static void addReference(const QVBodyBase* b) noexcept { b->addReference(); }
    static std::int32_t removeReference(const QVBodyBase* b) noexcept { return b->removeReference(); }
    static std::int32_t references(const QVBodyBase* b) noexcept { return b->references(); }
};

// Count inside the object, which has addReference, removeReference (the
// new count) and references. Templates, so that a pointer to a class that is
// only declared can name them.
struct QVIntrusiveCountingTraits {
    static constexpr int isSelfDeleting = 0;
    template <class B>
    static void addReference(B* b)
    {
        const_cast<std::remove_cv_t<B>*>(b)->addReference();
    }
    template <class B>
    static std::int32_t removeReference(B* b)
    {
        return const_cast<std::remove_cv_t<B>*>(b)->removeReference();
    }
    template <class B>
    static std::int32_t references(B* b)
    {
        return const_cast<std::remove_cv_t<B>*>(b)->references();
    }
};

// Count inside the DOM node body.
struct QVHDOMRefCountingTraits : QVIntrusiveCountingTraits {
    static constexpr int hasWeakPtr = 1;
};

struct QVDefaultDeletionPolicy {
    static constexpr int isArray = 0;
    // A polymorphic object goes through its virtual deleting destructor.
    template <class T>
    static void free(T* p)
    {
        delete p;
    }
};

// The traits a pointer gets when none are named: a body counts itself,
// everything else gets a cell. The pointee must be complete here; name the
// traits explicitly for a class that is only declared.
template <class T>
struct QVDefaultCountingTraitsFor {
    using type = std::conditional_t<
        std::is_base_of_v<QVBodyBase, std::remove_cv_t<T>>, QVBodyBaseTraits,
        std::conditional_t<std::is_base_of_v<QVHDOMBody, std::remove_cv_t<T>>, QVHDOMRefCountingTraits,
                           QVDefaultRefCountingTraits>>;
};

namespace QVBaseInternal {

template <class T, class CountingTraits>
struct FullTraits {
    using element_type = T;
    using counting_traits = CountingTraits;
};

template <class Counter>
struct SingleCounter {
    Counter* _counter = nullptr;
};

// Intrusive count: the pointer is the object's address alone.
template <class Full, class Counting = typename Full::counting_traits>
struct PointerTraits {
    using T = typename Full::element_type;
    static constexpr bool hasCell = false;

    T* _ptr = nullptr;

    void adopt(T* p)
    {
        if (p)
            Counting::addReference(p);
        _ptr = p;
    }
    template <class Other>
    void share(const Other& o) noexcept
    {
        _ptr = o._ptr;
    }
    bool empty() const noexcept { return _ptr == nullptr; }
    void addReference() const noexcept
    {
        if (_ptr)
            Counting::addReference(_ptr);
    }
    std::int32_t removeReference() const noexcept { return Counting::removeReference(_ptr); }
    std::int32_t references() const noexcept { return _ptr ? Counting::references(_ptr) : 0; }
    void freeCounter() noexcept {}
    T* get() const noexcept { return _ptr; }
};

// Separate cell: the cell exists exactly when an object is held.
template <class Full>
struct PointerTraits<Full, QVDefaultRefCountingTraits> : SingleCounter<QVAtomicCounter> {
    using T = typename Full::element_type;
    static constexpr bool hasCell = true;

    T* _ptr = nullptr;

    // If the cell cannot be allocated nothing is taken: the caller still owns p.
    void adopt(T* p)
    {
        if (p) {
            _counter = new QVAtomicCounter(0);
            _counter->increment();
        }
        _ptr = p;
    }
    template <class Other>
    void share(const Other& o) noexcept
    {
        _counter = o._counter;
        _ptr = o._ptr;
    }
    bool empty() const noexcept { return _counter == nullptr; }
    void addReference() const noexcept
    {
        if (_counter)
            _counter->increment();
    }
    std::int32_t removeReference() const noexcept { return _counter->decrement(); }
    std::int32_t references() const noexcept { return _counter ? _counter->getValue() : 0; }
    void freeCounter() noexcept
    {
        delete _counter;
        _counter = nullptr;
    }
    T* get() const noexcept { return _ptr; }
};

} // namespace QVBaseInternal

template <class T, class Traits = typename QVDefaultCountingTraitsFor<T>::type,
          class Policy = QVDefaultDeletionPolicy>
class QVManagedPointer {
    using Impl = QVBaseInternal::PointerTraits<QVBaseInternal::FullTraits<T, Traits>>;

    template <class, class, class>
    friend class QVManagedPointer;

    // Whichever pointer drops the last reference deletes through its own
    // pointee type, so a pointer to a base needs a virtual destructor there.
    template <class U>
    static constexpr bool deletableAs =
        std::is_convertible_v<U*, T*> &&
        (std::is_same_v<std::remove_cv_t<U>, std::remove_cv_t<T>> || std::has_virtual_destructor_v<std::remove_cv_t<T>>);

    // Target of the test-in-a-condition conversion; it cannot be deleted.
    class Tester {
        void operator delete(void*);
    };

public:
    using element_type = T;
    using value_type = T;
    using traits_type = Traits;
    using policy_type = Policy;
    using ConstPtr = QVManagedPointer<const T, Traits, Policy>;

    QVManagedPointer() noexcept = default;

    QVManagedPointer(T* p, QVExplicitInit) { _traits.adopt(p); }

    template <class U>
        requires(!std::is_same_v<U, T> && deletableAs<U>)
    QVManagedPointer(U* p, QVExplicitInit)
    {
        _traits.adopt(p);
    }

    QVManagedPointer(const QVManagedPointer& o) noexcept : _traits(o._traits) { _traits.addReference(); }

    // From a pointer to a derived class or to the non-constant class.
    template <class U>
        requires(!std::is_same_v<U, T> && deletableAs<U>)
    QVManagedPointer(const QVManagedPointer<U, Traits, Policy>& o) noexcept
    {
        _traits.share(o._traits);
        _traits.addReference();
    }

    // Shares o's count, pointing at `converted`: o's object seen through a
    // checked downcast made by the caller. A null `converted` or a null o gives
    // a null pointer.
    // The last release may come through this pointer, so T deletes virtually.
    template <class U>
        requires std::has_virtual_destructor_v<std::remove_cv_t<T>>
    QVManagedPointer(const QVManagedPointer<U, Traits, Policy>& o, T* converted) noexcept
    {
        if (!converted || !o._traits.get())
            return;
        if constexpr (Impl::hasCell)
            _traits._counter = o._traits._counter;
        _traits._ptr = converted;
        _traits.addReference();
    }

    ~QVManagedPointer() { release(_traits); }

    QVManagedPointer& operator=(const QVManagedPointer& rhs)
    {
        if (this == &rhs)
            return *this;
        // Adding before releasing keeps a shared object alive.
        rhs._traits.addReference();
        Impl old = _traits;
        _traits = rhs._traits;
        release(old);
        return *this;
    }

    template <class U>
        requires(!std::is_same_v<U, T> && deletableAs<U>)
    QVManagedPointer& operator=(const QVManagedPointer<U, Traits, Policy>& rhs)
    {
        rhs._traits.addReference();
        Impl old = _traits;
        _traits.share(rhs._traits);
        release(old);
        return *this;
    }

    void reset(T* p = nullptr) { resetImpl(p); }

    template <class U>
        requires(!std::is_same_v<U, T> && deletableAs<U>)
    void reset(U* p)
    {
        resetImpl(p);
    }

    void swap(QVManagedPointer& o) noexcept { std::swap(_traits, o._traits); }

    void unset()
    {
        Impl old = _traits;
        _traits = Impl();
        release(old);
    }

    T* get() const noexcept { return _traits.get(); }
    T* operator->() const noexcept { return _traits.get(); }
    std::add_lvalue_reference_t<T> operator*() const noexcept { return *_traits.get(); }

    bool isValid() const noexcept { return _traits.get() != nullptr; }
    bool operator!() const noexcept { return _traits.get() == nullptr; }
    operator Tester*() const noexcept
    {
        return static_cast<Tester*>(const_cast<void*>(static_cast<const volatile void*>(_traits.get())));
    }

    std::int32_t references() const noexcept { return _traits.references(); }

    // Drops this pointer's reference with one atomic decrement and leaves it
    // empty. When that was the last reference the object is handed to the
    // caller, not deleted (its cell is freed); otherwise the answer is null.
    T* releaseLast() noexcept
    {
        Impl old = _traits;
        _traits = Impl();
        if (old.empty())
            return nullptr;
        if (old.removeReference() != 0)
            return nullptr;
        old.freeCounter();
        return old.get();
    }

private:
    void resetImpl(T* p)
    {
        // A second cell for an object already held here would delete it twice.
        if constexpr (Impl::hasCell) {
            if (p && p == _traits._ptr)
                return;
        }
        Impl fresh;
        fresh.adopt(p);
        Impl old = _traits;
        _traits = fresh;
        release(old);
    }

    static void release(Impl f)
    {
        if (f.empty())
            return;
        if (f.removeReference() != 0)
            return;
        destroy(f, QVTypeInt<Traits::isSelfDeleting>());
    }

    // The cell goes first, then the object.
    static void destroy(Impl& f, QVTypeInt<0>)
    {
        f.freeCounter();
        if (T* p = f.get())
            Policy::free(p);
    }

    Impl _traits;
};

template <class T, class U, class Tr, class P>
bool operator==(const QVManagedPointer<T, Tr, P>& a, const QVManagedPointer<U, Tr, P>& b) noexcept
{
    return a.get() == b.get();
}

template <class T, class U, class Tr, class P>
std::strong_ordering operator<=>(const QVManagedPointer<T, Tr, P>& a, const QVManagedPointer<U, Tr, P>& b) noexcept
{
    return std::compare_three_way()(a.get(), b.get());
}

template <class T, class Tr, class P>
void swap(QVManagedPointer<T, Tr, P>& a, QVManagedPointer<T, Tr, P>& b) noexcept
{
    a.swap(b);
}
