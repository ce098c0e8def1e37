#pragma once
// The component-wide action table of administration commands: one action
// per command word, which fans the command out to the handlers that the
// component's routing chooses and has the command's aggregator answer once
// every chosen handler has answered. Nothing waits: the answer comes on
// whichever thread lets go of the last reference to the command's barrier
// list.
//
// Header-only; it needs the administration core's component and dispatcher
// (platform_wlt).
#include <string>
#include <typeinfo>

#include <boost/bind/bind.hpp>
#include <boost/function.hpp>

#include <QVBase/QVFastList.h>
#include <QVBase/QVHash.h>
#include <QVBase/QVHashMap.h>
#include <QVBase/QVLiteRWLock.h>
#include <ZV/utility/core/ExceptionText.h>
#include <kre/kreApp/core/AdminEvent.h>
#include <kre/kreApp/core/EventHandler.h>
#include <kre/kreApp/core/PlugIn.h>
#include <kre/wlt/core/WLTBarrierList.h>
#include <kre/wlt/core/WLTResultKind.h>
#include <toolkit/QVLog.h>
#include <wlt/WLTComponent.h>
#include <wlt/WLTDispatcher.h>
#include <wlt/WLTHandler.h>
#include <wlt/WLTRouting.h>

template <class Derived, class EventClass, class TupleClass, class KeyClass, class ResultClass>
class WLTMgr : public kre::app::core::SpecificEventHandler<kre::app::core::AdminEvent, void>,
               public kre::app::core::PlugInT<Derived, kre::app::core::PlugIn, WLTComponent> {
public:
    using ReadersWriterLock = QVLiteRWLock;
    using Key = KeyClass;
    using Result = ResultClass;
    using Event = EventClass;
    using Tuple = TupleClass;
    using MgrFunction = boost::function<void(const Tuple&, const Event&)>;
    using Value = MgrFunction;
    using PPList = QVFastList<Tuple, QVFastListO1Size>;
    using PkgPtr = WLTRIEPkgPtr;
    using Preprocessor = boost::function<bool(Tuple, PPList&)>;

    template <class R>
    struct Async : WLTSlotTypes<Tuple, R> {
        using typename WLTSlotTypes<Tuple, R>::ElementPtr;
        using typename WLTSlotTypes<Tuple, R>::AggList;
        // Run on every chosen handler, on its thread.
        using Function = boost::function<void(WLTHandler*, Tuple, ElementPtr)>;
        // Builds the reply from every answer and completes the event's escrow.
        using Aggregator = boost::function<void(Tuple, const AggList&, const Event&)>;
    };

    ~WLTMgr() noexcept override = default;

    void handleSpecificEvent(const kre::app::core::AdminEvent& event_) override = 0;
    virtual bool unregisterAction(const Key& command_)
    {
        QVLockGuard<ReadersWriterLock> write(_containerLock);
        _actionKinds.erase(command_);
        return unsafe_erase(command_);
    }
    virtual bool hasAction(const Key& command_) const
    {
        QVReadLockGuard<ReadersWriterLock> read(_containerLock);
        return unsafe_hasAction(command_);
    }
    // The callers of these hold _containerLock.
    virtual void unsafe_insert(const Key& command_, const Value& action_) = 0;
    virtual bool unsafe_hasAction(const Key& command_) const = 0;
    virtual bool unsafe_erase(const Key& command_) = 0;
    // Fills the empty list with the requests to send. Without a
    // preprocessor that is the tuple itself; a preprocessor that returns
    // false sends nothing.
    virtual void preprocess(const Preprocessor& preprocessor_, const Tuple& tuple_, PPList& list_)
    {
        if (!preprocessor_) {
            list_.push_back(tuple_);
            return;
        }
        if (!preprocessor_(tuple_, list_)) list_.clear();
    }

    // The action of a command word: never called directly, but bound by
    // registerAction and called by the table with the event.
    template <class R>
    void execute(const Tuple& tuple_, const typename Async<R>::Function& function_,
                 const typename Async<R>::Aggregator& aggregator_, const Preprocessor& preprocessor_,
                 const PkgPtr& pkgPtr_, const Event& event_);

    // The first registration of a word stays, with its aggregator,
    // preprocessor, package and answer type. Always true.
    template <class R>
    bool registerAction(const Key& command_, const typename Async<R>::Function& function_,
                        const typename Async<R>::Aggregator& aggregator_, const Preprocessor& preprocessor_,
                        const PkgPtr& pkgPtr_);

protected:
    WLTMgr() { this->setSpecificEventHandling(true); }

    mutable ReadersWriterLock _containerLock;

private:
    // Answers the operator at once when no barrier list could be made.
    void failPreparation(const Tuple& tuple_, const Event& event_);

    // The answer type of each action, under _containerLock.
    QVHashMap<Key, const std::type_info*, QVHash<Key>> _actionKinds;
};

template <class D, class E, class T, class K, class Res>
template <class R>
void WLTMgr<D, E, T, K, Res>::execute(const Tuple& tuple_, const typename Async<R>::Function& function_,
                                      const typename Async<R>::Aggregator& aggregator_,
                                      const Preprocessor& preprocessor_, const PkgPtr& pkgPtr_, const Event& event_)
{
    using List = typename Async<R>::List;
    PPList requests;
    typename List::Ptr barrier;
    try {
        preprocess(preprocessor_, tuple_, requests);
        // Owns copies of the tuple and of the whole event, so the caller's
        // event may go as soon as this returns.
        const typename List::Function completion =
            boost::bind(aggregator_, tuple_, boost::placeholders::_1, event_);
        barrier = List::makePtr(completion);
    } catch (...) {
        failPreparation(tuple_, event_);
        return;
    }

    WLTComponent* component = this->container();
    const WLTDispatcher::Ptr dispatcher = component ? component->wltDispatcher() : WLTDispatcher::Ptr();
    for (const Tuple& request : requests) {
        if (!dispatcher || !dispatcher->template dispatchFunction<R, WLTHandler, Tuple>(function_, request, pkgPtr_,
                                                                                         barrier))
            QV_LOG(QVLog::Error) << "WLTMgr::execute : failed to dispatch function" << QVLog::send;
    }
    // Held until every request is out, so no handler can complete the list
    // early; the last of these releases runs the aggregator.
    barrier.unset();
}

template <class D, class E, class T, class K, class Res>
void WLTMgr<D, E, T, K, Res>::failPreparation(const Tuple& tuple_, const Event& event_)
{
    const std::string text = kre::utility::caughtExceptionString();
    QV_LOG(QVLog::Error) << "WLTMgr::execute : failed to prepare command {" << boost::get<0>(tuple_)
                         << "}: " << text << QVLog::send;
    kre::app::core::AdminEvent::AdminResult result = event_.result();
    result.setException("Exception caught preparing request: " + text);
}

template <class D, class E, class T, class K, class Res>
template <class R>
bool WLTMgr<D, E, T, K, Res>::registerAction(const Key& command_, const typename Async<R>::Function& function_,
                                             const typename Async<R>::Aggregator& aggregator_,
                                             const Preprocessor& preprocessor_, const PkgPtr& pkgPtr_)
{
    const std::type_info* firstKind = nullptr;
    {
        QVLockGuard<ReadersWriterLock> write(_containerLock);
        if (!unsafe_hasAction(command_)) {
            unsafe_insert(command_, [this, function_, aggregator_, preprocessor_, pkgPtr_](const Tuple& tuple,
                                                                                          const Event& event) {
                this->template execute<R>(tuple, function_, aggregator_, preprocessor_, pkgPtr_, event);
            });
            _actionKinds[command_] = &typeid(R);
            return true;
        }
        const auto kind = _actionKinds.find(command_);
        if (kind != _actionKinds.end()) firstKind = kind->second;
    }
    if (firstKind && *firstKind != typeid(R)) {
        const std::string later = WLTInternal::resultKindName(typeid(R));
        QV_LOG(QVLog::Error) << "WLTMgr::registerAction : command {" << command_
                             << "} registered again with result kind {" << later
                             << "}; it keeps result kind {" << WLTInternal::resultKindName(*firstKind)
                             << "} of its first registration, and handlers registered with {" << later
                             << "} will answer it as not present" << QVLog::send;
    }
    return true;
}
