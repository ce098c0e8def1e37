#include <app/base/App.h>

#include <mutex>

#include <app/NetLoop.h>

namespace kre::app::core {

namespace {

std::mutex g_runtimePathLock;
RWCString& runtimePathText()
{
    static RWCString path(".");
    return path;
}

} // namespace

QVNetLoop& App::netLoop()
{
    static QVNetLoop loop;
    return loop;
}

RWCString App::runtimePath()
{
    std::lock_guard<std::mutex> g(g_runtimePathLock);
    return runtimePathText();
}

void App::setRuntimePath(const RWCString& path)
{
    std::lock_guard<std::mutex> g(g_runtimePathLock);
    runtimePathText() = path;
}

} // namespace kre::app::core
