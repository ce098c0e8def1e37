#pragma once
// The framework's administration manager: the command table behind the
// administration server. A command registered with a functor is answered by
// that functor; one registered with an empty functor is answered by the
// components, which receive it as an AdminEvent through the event targets
// and close its result escrow.
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <QVBase/QVManagedPointer.h>
#include <app/base/AdminMgr.h>
#include <app/base/EventDispatcher.h>
#include <kre/kreApp/core/AdminEvent.h>
#include <rw/RWCString.h>

namespace kre::app::core {

class AdminMgrImpl : public AdminMgr {
public:
    using AdminResult = AdminEvent::AdminResult;

    static constexpr std::chrono::milliseconds DefaultReplyTimeout{10000};
    // Answered by the manager itself; no component can register it.
    static constexpr const char* HelpCommand = "help";

    explicit AdminMgrImpl(std::chrono::milliseconds replyTimeout = DefaultReplyTimeout);
    ~AdminMgrImpl() override;
    AdminMgrImpl(const AdminMgrImpl&) = delete;
    AdminMgrImpl& operator=(const AdminMgrImpl&) = delete;

    // The first registration of a word stays: a later one changes nothing,
    // functor and texts included (registrars test hasAdminCommand first and
    // drop their own texts). An empty word, a word with blanks and "help"
    // are refused and logged.
    void addAdminCommand(const RWCString& name, const QVNetAdminFunctor& functor, const RWCString& usage,
                         const RWCString& details) override;
    bool hasAdminCommand(const RWCString& name) const override;

    // A component's dispatcher. Commands without a functor go to every
    // target (the first answer wins); commands with one go to the first
    // target only, so that the functor runs once, or run on the caller's
    // thread while there is no target. Null and repeated targets are ignored.
    void addEventTarget(const EventDispatcherPtr& target);
    size_t eventTargetCount() const;

    void setReplyTimeout(std::chrono::milliseconds timeout) noexcept;
    std::chrono::milliseconds replyTimeout() const noexcept;

    // Starts one command: words[0] is the command word as typed, the rest
    // its arguments. The escrow comes back closed when the answer is known
    // at once (help, unknown word, no words, a functor run here, a delivery
    // that failed); otherwise a component closes it later.
    AdminResult submit(const QVNetAdminArgs& words);
    // The escrow's text once closed; an error text naming the word when it
    // holds an exception or stays open for the reply time-out.
    RWCString awaitReply(const RWCString& word, const AdminResult& result) const;
    // submit, then awaitReply.
    RWCString execute(const QVNetAdminArgs& words);

    // Every command's usage, one line each, sorted by word.
    RWCString help() const;
    // One command's usage, then its details when it has any.
    RWCString help(const RWCString& word) const;

private:
    struct Command {
        QVNetAdminFunctor functor;
        RWCString usage;
        RWCString details;
    };

    void deliver(const RWCString& word, const QVNetAdminArgs& args, const QVNetAdminFunctor& functor,
                 const std::vector<EventDispatcherPtr>& targets, AdminResult& result);

    mutable std::mutex _mutex;
    std::map<std::string, Command> _commands;
    std::vector<EventDispatcherPtr> _targets;
    std::atomic<std::chrono::milliseconds::rep> _replyTimeoutMs;
};

using AdminMgrImplPtr = QVManagedPointer<AdminMgrImpl, QVDefaultRefCountingTraits>;

} // namespace kre::app::core
