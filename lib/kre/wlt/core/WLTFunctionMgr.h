#pragma once
// A handler's table of administration functions: the function this handler
// runs for each command word, stored for one answer type. Run on the
// handler's thread between the handler's hooks, a function answers through
// its slot element; a word or answer type the table does not hold answers
// "not present".
//
// Header-only; it needs the administration core's handler (platform_wlt).
#include <string>
#include <typeinfo>

#include <boost/function.hpp>

#include <QVBase/QVFastList.h>
#include <QVBase/QVHash.h>
#include <QVBase/QVHashMap.h>
#include <QVBase/QVLiteRWLock.h>
#include <QVBase/QVManagedPointer.h>
#include <kre/kreApp/core/AdminEvent.h>
#include <kre/kreApp/core/PlugIn.h>
#include <kre/wlt/core/WLTAdminMgrTraits.h>
#include <kre/wlt/core/WLTBarrierList.h>
#include <kre/wlt/core/WLTFunction.h>
#include <toolkit/QVLog.h>
#include <wlt/WLTHandler.h>
#include <wlt/WLTRouting.h>

template <class Derived, class MgrClass, class KeyClass>
class WLTFunctionMgr : public kre::app::core::PlugInT<Derived, kre::app::core::PlugIn, WLTHandler> {
public:
    using Mgr = MgrClass;
    using Key = KeyClass;
    using Event = kre::app::core::AdminEvent;
    using Tuple = WLTAdminMgrTraits::Tuple;
    using FirstArg = WLTAdminMgrTraits::FirstArg;
    using SecondArg = WLTAdminMgrTraits::SecondArg;
    using MgrPtr = QVManagedPointer<Mgr, QVDefaultRefCountingTraits, QVDefaultDeletionPolicy>;
    using Preprocessor = boost::function<bool(Tuple, QVFastList<Tuple, QVFastListO1Size>&)>;

    template <class R>
    struct Async : WLTSlotTypes<Tuple, R> {
        using typename WLTSlotTypes<Tuple, R>::ElementPtr;
        using typename WLTSlotTypes<Tuple, R>::AggList;
        // Answers by closing its element, at once or later.
        using Function = boost::function<void(FirstArg, SecondArg, ElementPtr)>;
        using BoundFunction = boost::function<void(Tuple, ElementPtr)>;
        using Aggregator = boost::function<void(FirstArg, SecondArg, const AggList&, const Event&)>;
        using BoundAggregator = boost::function<void(Tuple, const AggList&, const Event&)>;
    };

    template <class R>
    struct Sync {
        using AggList = typename Async<R>::AggList;
        using Function = typename WLTFunction::unbindTuple<boost::function<R(Tuple)>>::Function;
        using BoundFunction = boost::function<R(Tuple)>;
        using Aggregator = typename WLTFunction::unbindTuple<boost::function<RWCString(Tuple, const AggList&)>>::Function;
        using BoundAggregator = boost::function<RWCString(Tuple, const AggList&)>;
    };

    // One table entry: copies share the stored function.
    class functor {
    public:
        struct base {
            virtual ~base() = default;
        };
        template <class F>
        struct impl : base {
            explicit impl(const F& fn) : _fn(fn) {}
            F _fn;
        };

        functor() = default;
        explicit functor(base* stored) : _bp(stored, QVExplicitInit()) {}

        // The stored function when it was stored as an F; otherwise (another
        // answer type, or nothing) one shared empty F.
        template <class F>
        const F& get() const
        {
            static const F empty;
            base* stored = _bp.get();
            if (!stored) return empty;
            if (typeid(*stored) == typeid(impl<F>)) return static_cast<impl<F>*>(stored)->_fn;
            if (const impl<F>* typed = dynamic_cast<const impl<F>*>(stored)) return typed->_fn;
            return empty;
        }

    private:
        QVManagedPointer<base, QVDefaultRefCountingTraits, QVDefaultDeletionPolicy> _bp;
    };

    using Value = functor;
    using FunctorMap = QVHashMap<Key, functor, QVHash<Key>>;

    ~WLTFunctionMgr() noexcept override = default;

    // The action table of the owning handler's component; empty when there is none.
    virtual MgrPtr mgrPtr() = 0;
    virtual void removeAction(const Key& name_)
    {
        QVLockGuard<QVLiteRWLock> write(_functorMapLock);
        _functorMap.erase(name_);
    }
    virtual bool hasAction(const Key& name_) const
    {
        QVReadLockGuard<QVLiteRWLock> read(_functorMapLock);
        return _functorMap.find(name_) != _functorMap.end();
    }
    // The command word of the tuple: the key of the table.
    virtual Key extractKey(const Tuple& tuple_) const = 0;

    // On the handler's thread: the command's function between the handler's
    // hooks; what any of the three throws goes to handleExceptions.
    template <class R>
    void execute(Tuple tuple_, typename Async<R>::ElementPtr element_);

    // Stores the function under the name, replacing an earlier one of any
    // answer type, and registers the command with the component's action
    // table. False (logged) when the function could not be stored, or when
    // there is no action table (the function then stays here).
    template <class R>
    bool registerAction(const Key& name_, const typename Async<R>::Function& function_,
                        const typename Async<R>::Aggregator& aggregator_, const Preprocessor& preprocessor_,
                        const WLTRIEPkgPtr& package_);

protected:
    WLTFunctionMgr() = default;

    std::string handlerName() const
    {
        const WLTHandler* handler = this->container();
        return handler ? handler->name().std() : std::string();
    }

    FunctorMap _functorMap;
    // Taken by writers and by lookups from other threads (the routing of
    // the administration thread). The handler's own commands read without
    // it: registrations never overlap them.
    mutable QVLiteRWLock _functorMapLock;
};

template <class D, class M, class K>
template <class R>
void WLTFunctionMgr<D, M, K>::execute(Tuple tuple_, typename Async<R>::ElementPtr element_)
{
    using BoundFunction = typename Async<R>::BoundFunction;
    const Key key = extractKey(tuple_);
    const typename FunctorMap::const_iterator found = _functorMap.find(key);
    if (found == _functorMap.end()) {
        element_->iou().setCmdNotPresent();
        return;
    }
    const BoundFunction function = found->second.template get<BoundFunction>();
    if (!function) {
        element_->iou().setCmdNotPresent();
        return;
    }
    // The hooks get an event of their own, not the request's.
    const Event hookEvent;
    WLTHandler& handler = *this->container();
    try {
        handler.preCallback(hookEvent);
        function(tuple_, element_);
    } catch (...) {
        handler.handleExceptions(hookEvent);
    }
    try {
        handler.postCallback(hookEvent);
    } catch (...) {
        handler.handleExceptions(hookEvent);
    }
}

template <class D, class M, class K>
template <class R>
bool WLTFunctionMgr<D, M, K>::registerAction(const Key& name_, const typename Async<R>::Function& function_,
                                             const typename Async<R>::Aggregator& aggregator_,
                                             const Preprocessor& preprocessor_, const WLTRIEPkgPtr& package_)
{
    using BoundFunction = typename Async<R>::BoundFunction;
    bool stored = false;
    {
        QVLockGuard<QVLiteRWLock> write(_functorMapLock);
        _functorMap.erase(name_);
        const functor entry(new typename functor::template impl<BoundFunction>(WLTFunction::bindTuple(function_)));
        stored = _functorMap.insert(typename FunctorMap::value_type(name_, entry)).second;
    }
    if (!stored) {
        QV_LOG(QVLog::Error) << "WLTFunctionMgr::registerAction : command {" << name_
                             << "} could not be entered in the function table of handler {" << handlerName()
                             << "}; it is not registered" << QVLog::send;
        return false;
    }
    const MgrPtr mgr = mgrPtr();
    if (!mgr) {
        QV_LOG(QVLog::Error) << "WLTFunctionMgr::registerAction : handler {" << handlerName()
                             << "} has no component action table; command {" << name_
                             << "} will not reach it" << QVLog::send;
        return false;
    }
    const typename Mgr::template Async<R>::Function dispatch = &WLTHandler::template execute<D, Tuple, R>;
    mgr->template registerAction<R>(name_, dispatch, WLTFunction::bindTuple(aggregator_), preprocessor_, package_);
    return true;
}
