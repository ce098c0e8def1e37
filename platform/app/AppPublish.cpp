#include <app/base/App.h>

#include <kre/kreApp/core/Event.h>

namespace kre::app::core {

void App::handleEvent(const EventPtr& event)
{
    if (!event) return;
    // A copy of the list: a dispatcher may register another while events flow.
    for (const EventDispatcherPtr& dispatcher : eventDispatcherMgrPtr()->dispatchers()) {
        EventPtr ev(event);
        dispatcher->dispatchEvent(ev);
    }
}

} // namespace kre::app::core
