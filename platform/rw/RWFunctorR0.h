#pragma once
// Stand-in for the class library's nullary functors with a result: a handle
// on a reference-counted body.
#include "RWFunctorHandle.h"

template <class R>
class RWTFunctorR0Imp : public RWFunctorBodyBase {
public:
    virtual R run() const = 0;
};

template <class R>
class RWTFunctorR0 : public RWTFunctorHandle<RWTFunctorR0Imp<R>> {
    using Base = RWTFunctorHandle<RWTFunctorR0Imp<R>>;

public:
    using Body = RWTFunctorR0Imp<R>;
    using Base::Base;

    // Calling an empty handle throws RWTHRInvalidPointer.
    R operator()() const { return run(); }
    R run() const { return this->checkedBody().run(); }
};
