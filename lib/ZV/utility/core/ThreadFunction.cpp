#include <ZV/utility/core/ThreadFunction.h>

#include <ZV/utility/core/ExceptionText.h>
#include <toolkit/QVLog.h>

namespace kre::utility {

void logThreadBodyException()
{
    QV_LOG(QVLog::Error) << "thread ended by an exception: " << caughtExceptionString() << QVLog::send;
}

RWThreadFunction threadFunction(const RWThreadFunction& runnable)
{
    const RWFunctor0 body = runnable.functor();
    return RWThreadFunction::make([body] {
        if (std::exception_ptr e = runThreadBody(body)) std::rethrow_exception(e);
    });
}

} // namespace kre::utility
