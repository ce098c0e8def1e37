#pragma once
// Routing of the administration core: which handler places of a component's
// dispatcher receive an event. A policy starts from every place and clears
// the places that must not get the event; routing packages carry what a
// policy needs to know about one kind of event.
#include <QVBase/QVHashMap.h>
#include <QVBase/QVLiteRWLock.h>
#include <QVBase/QVManagedPointer.h>
#include <QVTools/QVMemoryStream.h>
#include <kre/kreApp/core/Event.h>
#include <rw/RWBitVec.h>

class WLTComponent;
class WLTDispatcher;

struct WLTRouteDecision {
    enum { Intermediate = -1, Final = -2, Error = -3 };

    int _variant = Final;

    WLTRouteDecision() = default;
    explicit WLTRouteDecision(int variant) : _variant(variant) {}
    // Nothing is to be dispatched.
    bool error() const noexcept { return _variant == Error; }
};

// What a package holds for one interface of the routing.
class WLTRIEBase {
public:
    virtual ~WLTRIEBase() = default;
};

using WLTRIEBasePtr = QVManagedPointer<WLTRIEBase, QVDefaultRefCountingTraits, QVDefaultDeletionPolicy>;

class WLTRIEPkg {
public:
    using Ptr = QVManagedPointer<WLTRIEPkg, QVDefaultRefCountingTraits, QVDefaultDeletionPolicy>;
    using Pkg = QVHashMap<int, WLTRIEBasePtr>;

    virtual ~WLTRIEPkg() = default;
    virtual Ptr clone() const = 0;
    virtual Ptr clone(WLTComponent& component) const = 0;
    // The event type value the package is for.
    virtual int eventType() const = 0;

    // Empty when the package has nothing for that interface.
    WLTRIEBasePtr getRIE(int interface) const;
    WLTRIEBasePtr unsafeGetRIE(int interface) const;

protected:
    Pkg _pkg;
    mutable QVLiteRWLock _pkgLock;
};

using WLTRIEPkgPtr = WLTRIEPkg::Ptr;

// The process's packages by event type.
class WLTRIEPkgMgr {
public:
    using PkgMgr = QVHashMap<int, WLTRIEPkgPtr>;

    static WLTRIEPkgMgr& instance();

    WLTRIEPkgMgr() = default;
    WLTRIEPkgMgr(const WLTRIEPkgMgr&) = delete;
    WLTRIEPkgMgr& operator=(const WLTRIEPkgMgr&) = delete;

    // False for an empty package and for an event type that has one already.
    bool registerPkg(const WLTRIEPkgPtr& pkg);
    bool unsafeRegisterPkg(const WLTRIEPkgPtr& pkg);
    WLTRIEPkgPtr getPkg(int eventType) const;
    WLTRIEPkgPtr unsafeGetPkg(int eventType) const;
    // One line per package: its event type.
    void asString(QVFastStdOStream& out) const;

private:
    PkgMgr _pkgMgr;
    // Goes first at destruction, so it must not be held then.
    mutable QVLiteRWLock _pkgMgrLock;
};

class WLTRoutingPolicy {
public:
    using Ptr = QVManagedPointer<WLTRoutingPolicy, QVDefaultRefCountingTraits, QVDefaultDeletionPolicy>;

    virtual ~WLTRoutingPolicy() = default;
    // handlers_ comes in with one set bit per handler place; the bits still
    // set on return are the places that get the event.
    virtual WLTRouteDecision route(const kre::app::core::Event& prototype_, WLTRIEPkgPtr package_,
                                   RWBitVec& handlers_) = 0;
};

using WLTRoutingPolicyPtr = WLTRoutingPolicy::Ptr;

// The default policy of a dispatcher: an administration command goes to
// every handler that registered its command word, any other event to every
// handler that accepts its type. Places without a handler get nothing.
class WLTRegisteredHandlersPolicy : public WLTRoutingPolicy {
public:
    explicit WLTRegisteredHandlersPolicy(const WLTDispatcher& dispatcher) : _dispatcher(dispatcher) {}
    WLTRouteDecision route(const kre::app::core::Event& prototype_, WLTRIEPkgPtr package_,
                           RWBitVec& handlers_) override;

private:
    const WLTDispatcher& _dispatcher;
};
