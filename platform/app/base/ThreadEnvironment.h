#pragma once
// A thread environment runs the work queued for the handlers bound to it.
// A trivial environment runs nothing itself: its handlers are called on the
// thread that delivers to them.
#include <rw/RWFunctor.h>
#include <QVBase/QVManagedPointer.h>

namespace kre::utility {
template <class Traits>
class EnumT;
}

namespace kre::app::core {

struct EventPriorityTraits;
using EventPriority = kre::utility::EnumT<EventPriorityTraits>;

class ThreadEnvironment {
public:
    virtual ~ThreadEnvironment() = default;

    virtual bool isTrivial() const = 0;
    // Runs the functor once on one of the environment's threads; false when
    // it could not be queued.
    virtual bool enqueue(const RWFunctor0& functor, const EventPriority& priority, int handlerId) = 0;
};

using ThreadEnvironmentPtr = QVManagedPointer<ThreadEnvironment, QVDefaultRefCountingTraits>;

} // namespace kre::app::core
