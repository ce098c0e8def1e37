#pragma once
// Plug-ins: auxiliary objects that a handler or component carries, at most
// one per plug-in type. A plug-in class derives from
// PlugInT<Child, PlugIn, Container>, Container being the class of its carrier.
#include <QVBase/QVManagedPointer.h>
#include <ZV/utility/core/TypedEnum.h>
#include <kre/kreApp/core/EventHandler.h>
#include <kre/kreApp/core/PlugInTraits.h>
#include <rw/RWCString.h>

namespace kre::app::core {

class PlugIn;
class PlugInContainer;

using PlugInPtr = QVManagedPointer<PlugIn, QVDefaultRefCountingTraits, QVDefaultDeletionPolicy>;
using PlugInConstPtr = QVManagedPointer<const PlugIn, QVDefaultRefCountingTraits, QVDefaultDeletionPolicy>;

class PlugIn : public virtual EventHandler {
public:
    using Ptr = PlugInPtr;
    using ConstPtr = PlugInConstPtr;

    ~PlugIn() override = default;

    virtual const PlugInType& plugInType() const = 0;
    // False when the container is not of the class the plug-in needs.
    virtual bool setContainer(PlugInContainer* container) = 0;

    template <class T>
    static const PlugInType& plugInTypeImpl();
};

template <class T>
const PlugInType& PlugIn::plugInTypeImpl()
{
    // Registers the class now if its load-time registration has not run yet.
    static const PlugInType Type(kre::utility::TypedEnum<T, PlugInType>::initialize(), PlugInType::initialize());
    return Type;
}

template <class Child, class Parent, class Container>
class PlugInT : public Parent {
public:
    using ChildPlugIn = Child;
    using ParentPlugIn = Parent;
    using Ptr = QVManagedPointer<Child, QVDefaultRefCountingTraits, QVDefaultDeletionPolicy>;
    using ConstPtr = QVManagedPointer<const Child, QVDefaultRefCountingTraits, QVDefaultDeletionPolicy>;

    ~PlugInT() override = default;

    const PlugInType& plugInType() const override { return classPlugInType(); }

    // A null container detaches the plug-in; one of another class is refused
    // and the current one kept.
    bool setContainer(PlugInContainer* container) override
    {
        if (!container) {
            _pContainer = nullptr;
            return true;
        }
        Container* typed = dynamic_cast<Container*>(container);
        if (!typed) return false;
        _pContainer = typed;
        return true;
    }

    static const RWCString& className() { return plugInClassName<Child>(); }
    static const PlugInType& classPlugInType() { return PlugIn::plugInTypeImpl<Child>(); }

    Container* container() const noexcept { return _pContainer; }

protected:
    // A class constructed before its load-time registration registers here.
    PlugInT() { (void)classPlugInType(); }
    PlugInT(const PlugInT&) = delete;
    PlugInT& operator=(const PlugInT&) = delete;

private:
    Container* _pContainer = nullptr;
};

} // namespace kre::app::core
