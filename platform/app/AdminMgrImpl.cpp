#include <app/AdminMgrImpl.h>

#include <algorithm>
#include <utility>

#include <ZV/utility/core/ExceptionText.h>
#include <kre/kreApp/core/Event.h>
#include <rw/RWTHRxmsg.h>
#include <toolkit/QVLog.h>

namespace kre::app::core {

namespace {

const char* const HelpUsage = "Usage: help [<command>]";
const char* const HelpDetails = "Lists the usage of every command, or shows the usage and details of one";

std::string braced(const RWCString& word) { return "{" + word.std() + "}"; }

RWCString unknownCommandText(const RWCString& word)
{
    return RWCString("Unknown command " + braced(word) + "; try help");
}

bool isCommandWord(const RWCString& word)
{
    return !word.isNull() && word.std().find_first_of(" \t\r\n") == std::string::npos;
}

// An exception of the functor becomes the escrow's exception: it reaches
// the operator as an error reply and never escapes into a dispatcher.
QVNetAdminFunctor guarded(const QVNetAdminFunctor& functor, const AdminMgrImpl::AdminResult& result)
{
    return [functor, result](const std::string& name, const QVAdminCommandArgList& args) -> std::string {
        try {
            return functor(name, args);
        } catch (...) {
            AdminMgrImpl::AdminResult handle = result;
            handle.setException(kre::utility::caughtExceptionString());
            return std::string();
        }
    };
}

} // namespace

AdminMgrImpl::AdminMgrImpl(std::chrono::milliseconds replyTimeout) : _replyTimeoutMs(replyTimeout.count()) {}

AdminMgrImpl::~AdminMgrImpl() = default;

void AdminMgrImpl::addAdminCommand(const RWCString& name, const QVNetAdminFunctor& functor, const RWCString& usage,
                                   const RWCString& details)
{
    if (!isCommandWord(name) || name == HelpCommand) {
        QV_LOG(QVLog::Error) << "Administration command {" << name << "} refused: not a command word that can be added"
                             << QVLog::send;
        return;
    }
    std::lock_guard<std::mutex> lock(_mutex);
    _commands.emplace(name.std(), Command{functor, usage, details});
}

bool AdminMgrImpl::hasAdminCommand(const RWCString& name) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _commands.count(name.std()) != 0;
}

void AdminMgrImpl::addEventTarget(const EventDispatcherPtr& target)
{
    if (!target) return;
    std::lock_guard<std::mutex> lock(_mutex);
    if (std::find(_targets.begin(), _targets.end(), target) == _targets.end()) _targets.push_back(target);
}

size_t AdminMgrImpl::eventTargetCount() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _targets.size();
}

void AdminMgrImpl::setReplyTimeout(std::chrono::milliseconds timeout) noexcept
{
    _replyTimeoutMs.store(timeout.count(), std::memory_order_relaxed);
}

std::chrono::milliseconds AdminMgrImpl::replyTimeout() const noexcept
{
    return std::chrono::milliseconds(_replyTimeoutMs.load(std::memory_order_relaxed));
}

AdminMgrImpl::AdminResult AdminMgrImpl::submit(const QVNetAdminArgs& words)
{
    AdminResult result;
    if (words.empty()) {
        result.close(RWCString());
        return result;
    }
    const RWCString word(words.front());
    QVNetAdminArgs args;
    args.assign(words.begin() + 1, words.end());

    if (word == HelpCommand) {
        result.close(args.empty() ? help() : args.size() == 1 ? help(RWCString(args.front())) : RWCString(HelpUsage));
        return result;
    }

    Command command;
    std::vector<EventDispatcherPtr> targets;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        const auto it = _commands.find(word.std());
        if (it == _commands.end()) {
            result.close(unknownCommandText(word));
            return result;
        }
        command = it->second;
        targets = _targets;
    }

    if (!command.functor.empty()) {
        const QVNetAdminFunctor functor = guarded(command.functor, result);
        if (targets.empty()) {
            result.close(RWCString(functor(word.std(), args)));
            return result;
        }
        targets.resize(1);
        deliver(word, args, functor, targets, result);
    } else if (targets.empty()) {
        result.close(RWCString("Command " + braced(word) +
                               " cannot be answered: no component takes administration events"));
    } else {
        deliver(word, args, QVNetAdminFunctor(), targets, result);
    }
    return result;
}

void AdminMgrImpl::deliver(const RWCString& word, const QVNetAdminArgs& args, const QVNetAdminFunctor& functor,
                           const std::vector<EventDispatcherPtr>& targets, AdminResult& result)
{
    // A disabled switch would drop the event unseen; say so instead of
    // letting the operator wait for the time-out.
    if (!Event::dispatchEnabled()) {
        result.close(RWCString("Command " + braced(word) + " cannot be answered: event dispatch is not enabled"));
        return;
    }
    EventPtr event(new AdminEvent(word, word, args, functor, result), QVExplicitInit());
    size_t delivered = 0;
    std::string failure;
    for (const EventDispatcherPtr& target : targets) {
        EventPtr handle = event;
        try {
            target->dispatchEvent(handle);
            ++delivered;
        } catch (...) {
            failure = kre::utility::caughtExceptionString();
            QV_LOG(QVLog::Error) << "Delivery of administration command {" << word << "} to {" << target->name()
                                 << "} failed: " << failure << QVLog::send;
        }
    }
    if (delivered == 0) result.setException(failure);
}

RWCString AdminMgrImpl::awaitReply(const RWCString& word, const AdminResult& result) const
{
    const std::chrono::milliseconds timeout = replyTimeout();
    if (!result.waitFor(timeout)) {
        QV_LOG(QVLog::Warning) << "No reply to administration command {" << word << "} within " << timeout.count()
                               << " ms" << QVLog::send;
        return RWCString("No reply to command " + braced(word) + " within " + std::to_string(timeout.count()) +
                         " ms");
    }
    try {
        return result.redeem();
    } catch (const RWTHRxmsg& e) {
        return RWCString("Command " + braced(word) + " failed: " + e.why());
    }
}

RWCString AdminMgrImpl::execute(const QVNetAdminArgs& words)
{
    const RWCString word(words.empty() ? std::string() : words.front());
    return awaitReply(word, submit(words));
}

RWCString AdminMgrImpl::help() const
{
    std::vector<std::pair<std::string, std::string>> rows;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        rows.reserve(_commands.size() + 1);
        for (const auto& [word, command] : _commands) rows.emplace_back(word, command.usage.std());
    }
    rows.emplace_back(HelpCommand, HelpUsage);
    std::sort(rows.begin(), rows.end());
    size_t width = 0;
    for (const auto& row : rows) width = std::max(width, row.first.size());
    std::string out;
    for (const auto& [word, usage] : rows) {
        if (!out.empty()) out += '\n';
        out += word;
        if (!usage.empty()) {
            out.append(width - word.size() + 2, ' ');
            out += usage;
        }
    }
    return RWCString(std::move(out));
}

RWCString AdminMgrImpl::help(const RWCString& word) const
{
    if (word == HelpCommand) return RWCString(std::string(HelpUsage) + "\n" + HelpDetails);
    Command command;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        const auto it = _commands.find(word.std());
        if (it == _commands.end()) return unknownCommandText(word);
        command = it->second;
    }
    std::string out = command.usage.isNull() ? word.std() : command.usage.std();
    if (!command.details.isNull()) out += "\n" + command.details.std();
    return RWCString(std::move(out));
}

} // namespace kre::app::core
