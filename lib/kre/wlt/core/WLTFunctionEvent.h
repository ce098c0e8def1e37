#pragma once
// The event that carries one command tuple to one handler: the command's
// dispatch function, the event's own copy of the tuple and the handle on
// that handler's answer slot. Delivered on the handler's thread, it calls
// the function with the handler, the tuple and the handle, as the operator
// of the command (the operator of the thread that made the event).
//
// Header-only; it needs the administration core's handler (platform_wlt).
#include <stdexcept>
#include <string>

#include <boost/function.hpp>

#include <app/base/AdminMgr.h>
#include <kre/kreApp/core/EventT.h>
#include <wlt/WLTHandler.h>

template <class F>
struct WLTFunctionEventTraits;

template <class H, class T, class E>
struct WLTFunctionEventTraits<boost::function<void(H*, T, E)>> {
    using Handler = H;
    using Tuple = T;
    using ResultType = E;
};

// What routing reads of a function event whatever its answer type.
template <class Tuple>
class WLTFunctionEventBase : public kre::app::core::Event {
public:
    ~WLTFunctionEventBase() override = default;
    virtual const Tuple& getTuple() const = 0;

protected:
    WLTFunctionEventBase() = default;
    WLTFunctionEventBase(const WLTFunctionEventBase&) = default;
};

template <class F>
class WLTFunctionEvent
    : public kre::app::core::EventT<WLTFunctionEvent<F>,
                                    WLTFunctionEventBase<typename WLTFunctionEventTraits<F>::Tuple>> {
public:
    using Handler = typename WLTFunctionEventTraits<F>::Handler;
    using Tuple = typename WLTFunctionEventTraits<F>::Tuple;
    using ResultType = typename WLTFunctionEventTraits<F>::ResultType;
    using result_type = ResultType;
    using Function = F;
    using FunctionEvent = WLTFunctionEvent;

    WLTFunctionEvent(const Function& function, const Tuple& tuple, const ResultType& result)
        : _adminUser(kre::app::core::AdminMgr::getAdminUserID()), _function(function), _tuple(tuple),
          _result(result)
    {
    }
    WLTFunctionEvent(const WLTFunctionEvent&) = default;
    // Members go in reverse: the slot handle first (an unanswered slot
    // becomes failed then, and the request may complete on this thread),
    // then the tuple, then the function.
    ~WLTFunctionEvent() override = default;

    static const char* eventName() noexcept { return "WLTFunctionEvent"; }

    void dispatchToHandler(kre::app::core::EventHandler& handler) const override
    {
        Handler* target = dynamic_cast<Handler*>(&handler);
        if (!target)
            throw std::logic_error("WLTFunctionEvent delivered to {" + handler.name().std() +
                                   "}, which is not an administration handler");
        Tuple tuple = _tuple;
        ResultType result = _result;
        const kre::app::core::AdminMgr::OperatorScope operatorScope(_adminUser);
        _function(target, tuple, result);
    }

    WLTFunctionEvent& setResult(ResultType result)
    {
        _result = result;
        return *this;
    }
    const ResultType& getResult() const { return _result; }
    const Tuple& getTuple() const override { return _tuple; }
    const std::string& adminUser() const noexcept { return _adminUser; }

private:
    std::string _adminUser;
    Function _function;
    Tuple _tuple;
    ResultType _result;
};
