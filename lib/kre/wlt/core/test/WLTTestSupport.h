#pragma once
// A component with handlers and an administration manager of its own, for
// the administration-command tests; handlers that note their hooks and can
// be made to fail in them; an aggregator that lists every slot.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <app/AdminMgrImpl.h>
#include <app/base/App.h>
#include <ZV/utility/core/ExceptionText.h>
#include <kre/kreApp/core/AdminEvent.h>
#include <kre/kreApp/core/Event.h>
#include <kre/wlt/core/WLTAdminFunctionMgr.h>
#include <kre/wlt/core/WLTAdminMgrTraits.h>
#include <kre/wlt/core/WLTBarrierList.h>
#include <toolkit/QVLog.h>
#include <wlt/WLTAdminMgr.h>
#include <wlt/WLTComponent.h>
#include <wlt/WLTHandler.h>

namespace wlttest {

using namespace kre::app::core;
using Tuple = WLTAdminMgrTraits::Tuple;
template <class R>
using List = WLTBarrierList<Tuple, R>;
template <class R>
using AggList = typename List<R>::ResultList;

class TestComponent : public WLTComponent {
public:
    static const std::string& className()
    {
        static const std::string name = "WLTTestComponent";
        return name;
    }
    TestComponent() : WLTComponent(Component::typeImpl<TestComponent>()) {}
    bool reload(const QVHDOMElementPtr&) override { return true; }
    bool initialize(const QVHDOMElementPtr&) override { return true; }
    RWCString statusAdmin(const RWCString&, const QVAdminCommandArgList&) override { return RWCString(); }
};

// Notes its hooks as "pre", "post" and "exception:<text>"; each hook can be
// made to throw.
class TestHandler : public WLTHandler {
public:
    explicit TestHandler(const std::string& name_) { setName(name_); }
    bool initialize(const QVHDOMElementPtr&) override { return true; }

    void preCallback(const Event&) override
    {
        note("pre");
        if (throwInPre) throw std::runtime_error("pre failed");
    }
    void postCallback(const Event&) override
    {
        note("post");
        if (throwInPost) throw std::runtime_error("post failed");
    }
    void handleExceptions(const Event&) override
    {
        note("exception:" + kre::utility::caughtExceptionString());
        if (throwInHandleExceptions) throw std::runtime_error("handler gives up");
    }

    std::vector<std::string> calls() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _calls;
    }
    WLTAdminFunctionMgr& adminFunctions() { return *wltAdminFunctionMgrPtr(); }

    std::atomic<bool> throwInPre{false};
    std::atomic<bool> throwInPost{false};
    std::atomic<bool> throwInHandleExceptions{false};

private:
    void note(const std::string& call)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _calls.push_back(call);
    }

    mutable std::mutex _mutex;
    std::vector<std::string> _calls;
};

// Every entry as "<word>[<args>]:" and its slots, comma-separated: the
// value, "!x" for a failed slot, "!n" for one not present. Entries are
// separated by " / ".
template <class R, class Show>
std::string listSlots(const AggList<R>& answers, Show show)
{
    std::string out;
    for (const auto& entry : answers) {
        if (!out.empty()) out += " / ";
        out += boost::get<0>(entry).template get<0>().std() + "[" +
               boost::get<0>(entry).template get<1>().asString(" ") + "]:";
        bool first = true;
        for (const WLTIOU<R>& slot : boost::get<1>(entry)) {
            if (!first) out += ",";
            first = false;
            out += slot.redeemable() ? show(slot.redeem()) : slot.exception() ? "!x" : "!n";
        }
    }
    return out;
}

// The texts logged at Error or worse.
inline std::vector<std::string> errorTexts(const QVScopedLogCapture& log)
{
    std::vector<std::string> out;
    for (const QVLogRecord& r : log.records())
        if (r.priority <= QVLog::Error) out.push_back(r.text);
    return out;
}

// A preprocessor: one request per argument, with that argument alone.
inline bool splitArguments(Tuple tuple, QVFastList<Tuple, QVFastListO1Size>& requests)
{
    for (const std::string& a : boost::get<1>(tuple))
        requests.push_back(Tuple(boost::get<0>(tuple), QVAdminCommandArgList{a}));
    return true;
}

inline std::string answerAny(const std::string&, const QVAdminCommandArgList&) { return "any"; }

inline std::string listText(const std::string&, const QVAdminCommandArgList&, const AggList<std::string>& answers)
{
    return listSlots<std::string>(answers, [](const std::string& s) { return s; });
}

// A component of `handlers` handlers "h0", "h1", ... whose administration
// manager answers through the component; started unless told otherwise.
struct Rig {
    explicit Rig(int handlers, bool start = true)
        : adminMgr(new AdminMgrImpl(std::chrono::seconds(20)), QVExplicitInit()), component(new TestComponent)
    {
        Event::enableDispatch();
        component->setAdminMgr(AdminMgrPtr(adminMgr));
        for (int i = 0; i < handlers; ++i) {
            auto* h = new TestHandler("h" + std::to_string(i));
            component->addHandler(WLTHandlerPtr(h, QVExplicitInit()));
            this->handlers.push_back(h);
        }
        // Starting makes the dispatcher a target of the manager.
        if (start) component->start();
    }
    ~Rig()
    {
        component->shutdown();
        Event::disableDispatch();
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    TestHandler& handler(int i) { return *handlers.at(static_cast<size_t>(i)); }
    WLTAdminMgr& actions() { return *component->wltAdminMgrPtr(); }

    // The reply, as the operator gets it.
    std::string ask(const QVAdminCommandArgList& words) { return adminMgr->execute(words).std(); }

    // A text command answered by `body` on every handler given (all when none).
    template <class F, class A>
    void addText(const std::string& word, F body, A aggregator, std::vector<int> on = {})
    {
        if (on.empty())
            for (size_t i = 0; i < handlers.size(); ++i) on.push_back(static_cast<int>(i));
        for (int i : on)
            handler(i).adminFunctions().addAdminCommand(wlt::command = word, wlt::function = body,
                                                        wlt::usage = "Usage: " + word, wlt::detail = "",
                                                        wlt::aggregator = aggregator);
    }

    AdminMgrImplPtr adminMgr;
    std::unique_ptr<TestComponent> component;
    std::vector<TestHandler*> handlers;
};

// Waits for a condition that another thread makes true; false after 20 s.
template <class F>
bool eventually(F condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace wlttest
