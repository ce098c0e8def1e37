#include <fixrtr/AckFRConnEvent.h>

namespace kre::router::vumo {

namespace {

std::atomic<AckFRConnEvent*> installed{nullptr};

}

AckFRConnEvent* AckFRConnEvent::instance() noexcept { return installed.load(std::memory_order_acquire); }

AckFRConnEvent& AckFRConnEvent::install(bool enabled)
{
    static AckFRConnEvent reaction;
    reaction.enable(enabled);
    installed.store(&reaction, std::memory_order_release);
    return reaction;
}

} // namespace kre::router::vumo
