#pragma once
// Stand-in for the administration core's dispatcher of a component: one
// place per handler, each place served by a worker thread of its own, and
// the routing policy that chooses the places of each event. Administration
// events go to the component's action table on the thread that delivers
// them; every other event goes to the places the policy chooses.
#include <cstddef>
#include <vector>

#include <boost/function.hpp>

#include <QVBase/QVFastList.h>
#include <QVBase/QVManagedPointer.h>
#include <app/base/ThreadEnvironment.h>
#include <kre/kreApp/core/EventDispatcherCommon.h>
#include <kre/wlt/core/WLTBarrierList.h>
#include <kre/wlt/core/WLTFunctionEvent.h>
#include <rw/RWBitVec.h>
#include <rw/RWCString.h>
#include <wlt/WLTHandler.h>
#include <wlt/WLTRouting.h>

class WLTComponent;

class WLTDispatcher : public kre::app::core::EventDispatcherCommon {
public:
    using Ptr = QVManagedPointer<WLTDispatcher, QVDefaultRefCountingTraits, QVDefaultDeletionPolicy>;
    using EventPtr = kre::app::core::EventPtr;

    template <class R, class Tuple>
    using Barrier = WLTBarrierList<Tuple, R, QVFastList>;

    // Starts with the default policy (WLTRegisteredHandlersPolicy).
    WLTDispatcher(const RWCString& name_, WLTComponent& component_);
    // Stops every place; events still queued are dropped with their slots
    // unanswered.
    ~WLTDispatcher() override;
    WLTDispatcher(const WLTDispatcher&) = delete;
    WLTDispatcher& operator=(const WLTDispatcher&) = delete;

    // Set-up, before events flow: a new place for the handler, its thread
    // running once the dispatcher is started. Returns the place's index.
    int addHandler(WLTHandler& handler_);
    void start();
    // Joins every place's thread; idempotent.
    void stop();

    int numHandlers() const noexcept { return _numHandlers; }
    // Null for an index that is no place.
    WLTHandler* handler(int index_) const;
    // Null once the component has gone; administration events are then
    // dropped (the manager that still holds the dispatcher answers them).
    WLTComponent* component() const noexcept { return _component; }
    void detach() noexcept { _component = nullptr; }

    WLTRoutingPolicyPtr routingPolicyPtr() const { return _routingPolicyPtr; }
    // Set-up only. An empty policy sends every event to every place.
    void setRoutingPolicy(const WLTRoutingPolicyPtr& policy_) { _routingPolicyPtr = policy_; }

    // Queues the event for the handler of place index_ on that place's
    // thread. False (logged), keeping nothing, for an index that is no place.
    bool dispatchEventToHandler(EventPtr& event_, int index_, bool createHandler_);

    // Adds the tuple's entry to the list, routes the tuple and sends one
    // function event, each with a new slot of that entry, to every chosen
    // place in ascending order. A new reference to the list, or an empty
    // pointer when the routing reported an error.
    template <class R, class Handler, class Tuple>
    typename Barrier<R, Tuple>::Ptr dispatchFunction(
        boost::function<void(Handler*, Tuple, typename Barrier<R, Tuple>::ElementPtr)> function_, const Tuple& tuple_,
        WLTRIEPkgPtr package_, typename Barrier<R, Tuple>::Ptr& list_);

    void dispatchEvent(EventPtr& event_) override;
    const RWCString& name() const override { return _name; }
    bool initialize(const QVHDOMElementPtr& config_, const kre::app::core::AdminMgrPtr& adminMgr_) override;
    // Nothing is persisted here.
    bool recoverPersistedEvent(QVMemoryBufferIBinStream& stream_, unsigned int seqnum_) override;

private:
    struct Place {
        WLTHandler* handler;
        kre::app::core::ThreadEnvironmentPtr threadEnv;
    };

    // Every place first: the policy's choice.
    WLTRouteDecision route(const kre::app::core::Event& prototype_, const WLTRIEPkgPtr& package_, RWBitVec& bits_);
    void startPlace(Place& place_);

    RWCString _name;
    WLTComponent* _component;
    int _numHandlers = 0;
    std::vector<Place> _places;
    WLTRoutingPolicyPtr _routingPolicyPtr;
    bool _started = false;
    bool _stopped = false;
};

template <class R, class Handler, class Tuple>
typename WLTDispatcher::Barrier<R, Tuple>::Ptr WLTDispatcher::dispatchFunction(
    boost::function<void(Handler*, Tuple, typename Barrier<R, Tuple>::ElementPtr)> function_, const Tuple& tuple_,
    WLTRIEPkgPtr package_, typename Barrier<R, Tuple>::Ptr& list_)
{
    using List = Barrier<R, Tuple>;
    using FunctionEvent = WLTFunctionEvent<decltype(function_)>;

    list_->addTuple(tuple_);
    RWBitVec bits(static_cast<size_t>(_numHandlers), true);
    WLTRouteDecision decision;
    {
        const FunctionEvent prototype(function_, tuple_, typename List::ElementPtr());
        decision = route(prototype, package_, bits);
    }
    package_.unset();
    if (decision.error()) return typename List::Ptr();

    for (size_t i = bits.firstTrue(); i < bits.length(); ++i) {
        if (!bits.testBit(i)) continue;
        // The event is the only holder of its slot: dropped undelivered,
        // the slot ends failed.
        EventPtr event(new FunctionEvent(function_, tuple_, List::assignElementPtr(list_)), QVExplicitInit());
        dispatchEventToHandler(event, static_cast<int>(i), false);
    }
    return list_;
}
