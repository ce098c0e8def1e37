#include <fixrtr/UMPContext.h>

#include <condition_variable>

#include <ZV/utility/core/BaseException.h>
#include <ZV/utility/core/ExceptionText.h>
#include <app/base/App.h>
#include <kre/kreApp/core/Event.h>
#include <toolkit/QVLog.h>

namespace kre::router::vumo {

namespace {

std::string busError(const std::string& what)
{
    return what + ": (" + std::to_string(lbm_errnum()) + ") " + lbm_errmsg();
}

// Hands every event to the application.
class ApplicationDispatcher : public kre::app::core::EventDispatcher {
public:
    explicit ApplicationDispatcher(const RWCString& name) : _name(name) {}

    void dispatchEvent(QVManagedPointer<kre::app::core::Event, QVBodyBaseTraits>& eventPtr) override
    {
        kre::app::core::App::handleEvent(eventPtr);
    }
    const RWCString& name() const override { return _name; }
    bool initialize(const QVHDOMElementPtr&, const kre::app::core::AdminMgrPtr&) override { return true; }

private:
    RWCString _name;
};

}

UMPContext::UMPContext(const RWCString& id, const RWCString& domain, const RWCString& transport,
                       const Options& options)
    : _id(id), _domain(domain),
      _dispatcher(new ApplicationDispatcher(RWCString("UMPContext:" + id.std())), QVExplicitInit())
{
    lbm_context_attr_t* attr = nullptr;
    if (lbm_context_attr_create(&attr) < 0)
        throw kre::utility::BaseException(busError("Cannot create the attributes of context " + id.std()));
    std::string failed;
    for (const auto& [name, value] : options) {
        if (lbm_context_attr_str_setopt(attr, name, value) < 0) {
            failed = busError("Context " + id.std() + " refuses option " + name.std() + " = " + value.std());
            break;
        }
    }
    const char* bus = transport.isNull() ? "inproc" : transport.data();
    if (failed.empty() && lbm_context_attr_str_setopt(attr, "bus_transport", bus) < 0)
        failed = busError("Context " + id.std() + " refuses transport " + bus);
    if (failed.empty() && lbm_context_create(&_lbmCtx, attr) < 0)
        failed = busError("Cannot create context " + id.std());
    lbm_context_attr_delete(attr);
    if (!failed.empty()) throw kre::utility::BaseException(failed);

    // Learn the context's thread.
    std::thread::id threadId;
    if (!execute([&threadId] { threadId = std::this_thread::get_id(); })) {
        lbm_context_delete(_lbmCtx);
        throw kre::utility::BaseException(busError("Context " + id.std() + " runs no work"));
    }
    _threadId = threadId;
}

UMPContext::~UMPContext()
{
    if (lbm_context_delete(_lbmCtx) < 0) {
        // Its thread may still run what is queued: leave that alone.
        QV_LOG(QVLog::Error) << busError("Cannot delete context " + _id.std()) << QVLog::send;
        return;
    }
    // The thread has stopped: what it did not get to is ours to free.
    for (Posted* p : _posted) delete p;
}

int UMPContext::runPosted(lbm_context_t*, const void* clientd)
{
    auto* p = static_cast<Posted*>(const_cast<void*>(clientd));
    {
        std::lock_guard<std::mutex> g(p->context->_postedLock);
        p->context->_posted.erase(p);
    }
    std::unique_ptr<Posted> owned(p);
    try {
        owned->work();
    } catch (...) {
        QV_LOG(QVLog::Error) << "Work posted to context " << owned->context->_id
                             << " failed: " << kre::utility::caughtExceptionString() << QVLog::send;
    }
    return 0;
}

bool UMPContext::post(const RWFunctor0& work)
{
    auto* p = new Posted{this, work};
    {
        std::lock_guard<std::mutex> g(_postedLock);
        _posted.insert(p);
    }
    if (lbm_schedule_timer(_lbmCtx, &UMPContext::runPosted, p, nullptr, 0) >= 0) return true;
    QV_LOG(QVLog::Error) << busError("Context " + _id.std() + " refuses work") << QVLog::send;
    {
        std::lock_guard<std::mutex> g(_postedLock);
        _posted.erase(p);
    }
    delete p;
    return false;
}

bool UMPContext::execute(const RWFunctor0& work)
{
    if (onContextThread()) {
        work();
        return true;
    }
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::exception_ptr error;
    const bool queued = post([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard<std::mutex> g(m);
        done = true;
        cv.notify_one();
    });
    if (!queued) return false;
    std::unique_lock<std::mutex> l(m);
    cv.wait(l, [&] { return done; });
    if (error) std::rethrow_exception(error);
    return true;
}

void UMPContext::sendConnectivityMessage(const RWCString& topic, const RWCString& source, const std::string& role,
                                         const std::string& status)
{
    QV_LOG(QVLog::Info) << "Context " << _id << ": " << role << " " << status << " on topic [" << topic
                        << "] source [" << source << "]" << QVLog::send;
    std::lock_guard<std::mutex> g(_connectivityLock);
    _connectivity.push_back(ConnectivityMessage{topic, source, role, status});
}

std::vector<UMPContext::ConnectivityMessage> UMPContext::connectivityMessages() const
{
    std::lock_guard<std::mutex> g(_connectivityLock);
    return _connectivity;
}

} // namespace kre::router::vumo
