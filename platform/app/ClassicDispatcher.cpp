#include <app/ClassicDispatcher.h>

#include <atomic>
#include <string>

namespace kre::app::core {

namespace {
std::atomic<unsigned> g_classicDispatchers{0};
}

ClassicDispatcher::ClassicDispatcher(EventHandler& handler, ThreadEnvironmentPtr env)
    : _handler(handler), _env(std::move(env)),
      _name("ClassicDispatcher:" + handler.name().std() + "#" + std::to_string(++g_classicDispatchers))
{
}

ClassicDispatcher::~ClassicDispatcher() = default;

void ClassicDispatcher::dispatchEvent(EventPtr& eventPtr)
{
    if (!eventPtr || !_env || !_handler.canHandleEvent(eventPtr->type())) return;
    enqueue(eventPtr, _handler, *_env, 0, 0);
}

} // namespace kre::app::core
