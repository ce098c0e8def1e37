#pragma once
// The administration-function manager that every handler carries as a
// plug-in, and the one call through which handler code registers a
// command:
//
//   mgr->addAdminCommand(wlt::command = "disp_book", wlt::function = body, wlt::usage = usage,
//                        wlt::detail = detail, wlt::aggregator = aggregator);
//
// The function takes the command word and the arguments and returns this
// handler's answer; its answer type is the command's. The aggregator takes
// the word, the arguments and every handler's answers and returns the
// reply text. Either may take the word as an RWCString or a std::string.
//
// One registration fills the handler's own function table, the component's
// action table (the first registration of a word stays there) and the
// administration manager's command list (likewise).
//
// Header-only; it needs the administration core (platform_wlt), which also
// supplies the manager's plain operations.
#include <string>
#include <type_traits>
#include <utility>

#include <boost/mpl/bool.hpp>
#include <boost/parameter/keyword.hpp>
#include <boost/parameter/parameters.hpp>

#include <kre/kreApp/core/AdminEvent.h>
#include <kre/kreApp/core/ShutdownException.h>
#include <kre/wlt/core/WLTFunctionMgr.h>
#include <rw/RWCString.h>
#include <wlt/WLTAdminMgr.h>
#include <wlt/WLTComponent.h>
#include <wlt/WLTHandler.h>
#include <wlt/WLTRouting.h>

// Keywords of the registration.
struct wlt {
    struct tag {
#define WLT_KEYWORD_TAG(name_)                                                \
    struct name_ {                                                            \
        static constexpr const char* keyword_name() { return #name_; }        \
        using qualifier = boost::parameter::forward_reference;                \
    }
        WLT_KEYWORD_TAG(command);
        WLT_KEYWORD_TAG(function);
        WLT_KEYWORD_TAG(usage);
        WLT_KEYWORD_TAG(detail);
        WLT_KEYWORD_TAG(header);
        WLT_KEYWORD_TAG(lessFunction);
        WLT_KEYWORD_TAG(aggregator);
        WLT_KEYWORD_TAG(riePkgPtr);
        WLT_KEYWORD_TAG(preprocessor);
#undef WLT_KEYWORD_TAG
    };

    static inline const boost::parameter::keyword<tag::command>& command =
        boost::parameter::keyword<tag::command>::instance;
    static inline const boost::parameter::keyword<tag::function>& function =
        boost::parameter::keyword<tag::function>::instance;
    static inline const boost::parameter::keyword<tag::usage>& usage = boost::parameter::keyword<tag::usage>::instance;
    static inline const boost::parameter::keyword<tag::detail>& detail =
        boost::parameter::keyword<tag::detail>::instance;
    static inline const boost::parameter::keyword<tag::aggregator>& aggregator =
        boost::parameter::keyword<tag::aggregator>::instance;
    static inline const boost::parameter::keyword<tag::riePkgPtr>& riePkgPtr =
        boost::parameter::keyword<tag::riePkgPtr>::instance;
    static inline const boost::parameter::keyword<tag::preprocessor>& preprocessor =
        boost::parameter::keyword<tag::preprocessor>::instance;
};

namespace WLTAdminFunctionMgrInternal {

// Calls f with the command word as it takes it: as the RWCString, or as its
// std::string.
template <class F, class... Rest>
decltype(auto) callWithName(const F& f, const RWCString& name, Rest&&... rest)
{
    if constexpr (std::is_invocable_v<const F&, const RWCString&, Rest...>)
        return f(name, std::forward<Rest>(rest)...);
    else
        return f(name.std(), std::forward<Rest>(rest)...);
}

// The answer type of a handler function.
template <class F>
using FunctionResult = std::decay_t<decltype(callWithName(std::declval<const F&>(), std::declval<const RWCString&>(),
                                                          std::declval<const QVAdminCommandArgList&>()))>;

// Runs the command's aggregator and completes the request's escrow with its
// reply text; whatever fails, the escrow is completed with the fixed
// exception text and the arguments.
template <class R, class Aggregator, class AggList>
void exceptionSafeAggregator(const Aggregator& aggregator, const RWCString& name,
                             const QVAdminCommandArgList& arguments, const AggList& answers,
                             const kre::app::core::AdminEvent& event)
{
    kre::app::core::AdminEvent::AdminResult result = event.result();
    RWCString reply;
    try {
        reply = aggregator(RWCString(name), QVAdminCommandArgList(arguments), answers);
        result.close(reply);
    } catch (...) {
        reply = RWCString("Exception caught in aggregation performing request: " + arguments.asString(" "));
        result.setException(reply.std());
    }
}

} // namespace WLTAdminFunctionMgrInternal

class WLTAdminFunctionMgr : public WLTFunctionMgr<WLTAdminFunctionMgr, WLTAdminMgr, RWCString> {
public:
    using admin_params = boost::parameter::parameters<
        boost::parameter::optional<wlt::tag::command>, boost::parameter::optional<wlt::tag::function>,
        boost::parameter::optional<wlt::tag::usage>, boost::parameter::optional<wlt::tag::detail>,
        boost::parameter::optional<wlt::tag::header>, boost::parameter::optional<wlt::tag::lessFunction>,
        boost::parameter::optional<wlt::tag::aggregator>, boost::parameter::optional<wlt::tag::riePkgPtr>,
        boost::parameter::optional<wlt::tag::preprocessor>>;

    WLTAdminFunctionMgr();
    ~WLTAdminFunctionMgr() noexcept override;

    static const RWCString& plugInName();

    // The action table of the owning handler's component.
    MgrPtr mgrPtr() override;
    Key extractKey(const Tuple& tuple_) const override;
    // Takes the word out of this handler's table only.
    virtual void removeAdminCommand(const RWCString& command_);

    // Named arguments: command, function, usage, detail and aggregator are
    // needed; preprocessor and riePkgPtr default to empty. A handler that
    // has no administration manager behind it (no component, or a component
    // without one) throws ShutdownException, registering nothing.
    template <class... Args>
    void addAdminCommand(Args&&... args_)
    {
        addAdminCommand_with_named_params(admin_params()(std::forward<Args>(args_)...));
    }
    template <class ArgPack>
    void addAdminCommand_with_named_params(const ArgPack& args_)
    {
        add_dispatch(args_, boost::mpl::false_());
    }
    template <class ArgPack>
    void add_dispatch(const ArgPack& args_, boost::mpl::false_);

    // The function answers by closing the element with what it returns; an
    // exception leaves the adapter and nothing is closed.
    template <class R>
    static typename Async<R>::Function bindFunction(const typename Sync<R>::Function& function_)
    {
        return [function_](FirstArg name, SecondArg arguments, typename Async<R>::ElementPtr element) {
            element->close(function_(name, arguments));
        };
    }
    template <class R>
    static typename Async<R>::Aggregator bindAggregator(const typename Sync<R>::Aggregator& aggregator_)
    {
        return [aggregator_](FirstArg name, SecondArg arguments, const typename Async<R>::AggList& answers,
                             const Event& event) {
            WLTAdminFunctionMgrInternal::exceptionSafeAggregator<R>(aggregator_, name, arguments, answers, event);
        };
    }

private:
    // The administration manager behind the owning handler, or a throw.
    kre::app::core::AdminMgrPtr requireAdminMgr(const RWCString& command_) const;
};

template <class ArgPack>
void WLTAdminFunctionMgr::add_dispatch(const ArgPack& args_, boost::mpl::false_)
{
    using namespace WLTAdminFunctionMgrInternal;
    using UserFunction = std::decay_t<decltype(args_[wlt::function])>;
    using UserAggregator = std::decay_t<decltype(args_[wlt::aggregator])>;
    using R = FunctionResult<UserFunction>;

    const RWCString command(args_[wlt::command]);
    const RWCString usage(args_[wlt::usage]);
    const RWCString detail(args_[wlt::detail]);
    const kre::app::core::AdminMgrPtr adminMgr = requireAdminMgr(command);

    {
        const UserFunction& userFunction = args_[wlt::function];
        const UserAggregator& userAggregator = args_[wlt::aggregator];
        const typename Sync<R>::Function syncFunction = [userFunction](FirstArg name, SecondArg arguments) -> R {
            return callWithName(userFunction, name, arguments);
        };
        const typename Sync<R>::Aggregator syncAggregator =
            [userAggregator](FirstArg name, SecondArg arguments, const typename Sync<R>::AggList& answers) {
                return RWCString(callWithName(userAggregator, name, arguments, answers));
            };
        // A refusal here is logged there and does not stop the rest.
        registerAction<R>(command, bindFunction<R>(syncFunction), bindAggregator<R>(syncAggregator),
                          args_[wlt::preprocessor | Preprocessor()], args_[wlt::riePkgPtr | WLTRIEPkgPtr()]);
    }

    // The first registration's texts stay.
    if (!adminMgr->hasAdminCommand(command))
        adminMgr->addAdminCommand(command, QVNetAdminFunctor(), usage, detail);
}
