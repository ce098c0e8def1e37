#pragma once
// The book commands of one engine handler: "disp_book" prints the books of
// the chosen symbols, "trigger_cross" runs a crossing round on each and books
// its fills, and the probe toggle "toggle_vexo" marks the start or stop of a
// test. Every handler answers for the symbols it owns; the answers are
// joined by multiHandlersAgg. The bodies run on the handler's thread.
// Destruction takes all three off the handler's administration-function
// manager: a command must not stay callable once its manager is gone.
#include <list>
#include <string>

#include <boost/noncopyable.hpp>

#include <QVBase/QVManagedPointer.h>
#include <QVTools/QVAdminCommandArgList.h>
#include <kre/kreApp/core/AdminOptions.h>
#include <product/Data.h>
#include <rw/RWCString.h>
#include <kre/wlt/core/WLTAdminFunctionMgr.h>
#include <wlt/WLTHandler.h>

namespace kre::pool::OM {

extern const std::string TriggerCrossAdminCommand;  // "trigger_cross"
extern const std::string TriggerCrossAdminUsage;    // "Usage: trigger_cross {--mdExch <mdExch> | --mdSymbol [v1 v2 v3 ..]} "
extern const std::string DispBookAdminCommand;      // "disp_book"
extern const std::string DispBookAdminUsage;        // "Usage: disp_book {--mdExch <mdExch> | --mdSymbol [v1 v2 v3 ..]} "
extern const std::string ToggleVexoAdminCommand;    // "toggle_vexo"

template <class MatcherT>
class PoolHandler;

template <class MatcherT>
class MatcherAdminMgr : boost::noncopyable {
public:
    using Handler = PoolHandler<MatcherT>;
    using AdminOptions = kre::app::core::admin::AdminOptions;
    using AdminArgs = kre::app::core::admin::AdminArgs;
    using ProductPtrs = std::list<QVManagedPointer<kre::product::Data>>;

    explicit MatcherAdminMgr(Handler& handler)
        : _triggerCrossOptions(RWCString(TriggerCrossAdminCommand)), _dispBookOptions(RWCString(DispBookAdminCommand)),
          _handler(handler)
    {
    }
    ~MatcherAdminMgr()
    {
        const WLTHandler::AdminFunctionMgrPtr admin = _handler.wltAdminFunctionMgrPtr();
        if (!admin) return;
        admin->removeAdminCommand(RWCString(TriggerCrossAdminCommand));
        admin->removeAdminCommand(RWCString(DispBookAdminCommand));
        admin->removeAdminCommand(RWCString(ToggleVexoAdminCommand));
    }

    // Declares the options and registers the three commands; false, logged,
    // when an option set refuses a declaration (nothing is registered then).
    bool initialize();

    std::string dispBook(const std::string& command, const QVAdminCommandArgList& args);
    std::string triggerCross(const std::string& command, const QVAdminCommandArgList& args);
    std::string toggleVexo(const std::string& command, const QVAdminCommandArgList& args);

    // The products the options choose: by market-data symbol (each must be in
    // the product cache) or by exchange. False with `error` set for an
    // unknown symbol or exchange; false with `error` untouched for no
    // arguments or both options.
    bool processAdminOptions(const AdminArgs& adminArgs_, const QVAdminCommandArgList& args_,
                             ProductPtrs& productPtrs_, std::string& error_) const;

    Handler& handler() noexcept { return _handler; }
    AdminOptions& triggerCrossOptions() noexcept { return _triggerCrossOptions; }
    AdminOptions& dispBookOptions() noexcept { return _dispBookOptions; }

private:
    bool addTriggerCrossOptions() { return addBookOptions(_triggerCrossOptions); }
    bool addDispBookOptions() { return addBookOptions(_dispBookOptions); }
    static bool addBookOptions(AdminOptions& options);
    // Parse, help and product choice shared by disp_book and trigger_cross:
    // false with the answer in `reply`.
    bool openCommand(AdminOptions& options, const std::string& usage, const QVAdminCommandArgList& args,
                     ProductPtrs& products, std::string& reply) const;

    AdminOptions _triggerCrossOptions;
    AdminOptions _dispBookOptions;
    Handler& _handler;
};

}
