#include <wlt/WLTDispatcher.h>

#include <app/WorkerThreadEnvironment.h>
#include <kre/kreApp/core/AdminEvent.h>
#include <kre/kreApp/core/ThreadImpl.h>
#include <toolkit/QVLog.h>
#include <wlt/WLTAdminMgr.h>
#include <wlt/WLTComponent.h>

using namespace kre::app::core;

namespace {

using PlaceThreads = WorkerThreadEnvironment<NewThreadTraits>;

} // namespace

WLTDispatcher::WLTDispatcher(const RWCString& name_, WLTComponent& component_)
    : _name(name_), _component(&component_),
      _routingPolicyPtr(new WLTRegisteredHandlersPolicy(*this), QVExplicitInit())
{
}

WLTDispatcher::~WLTDispatcher() { stop(); }

int WLTDispatcher::addHandler(WLTHandler& handler_)
{
    _places.push_back(Place{&handler_, ThreadEnvironmentPtr(new PlaceThreads(1), QVExplicitInit())});
    if (_started || _stopped) startPlace(_places.back());
    if (_stopped) static_cast<PlaceThreads&>(*_places.back().threadEnv).stop();
    return _numHandlers++;
}

void WLTDispatcher::start()
{
    if (_started) return;
    _started = true;
    for (Place& place : _places) startPlace(place);
}

void WLTDispatcher::startPlace(Place& place_) { static_cast<PlaceThreads&>(*place_.threadEnv).start(); }

void WLTDispatcher::stop()
{
    if (_stopped) return;
    _stopped = true;
    // A worker never started would be left waiting at its start gate when
    // its environment goes: start it so that it can end.
    for (Place& place : _places) {
        auto& threads = static_cast<PlaceThreads&>(*place.threadEnv);
        threads.start();
        threads.stop();
    }
}

WLTHandler* WLTDispatcher::handler(int index_) const
{
    if (index_ < 0 || index_ >= _numHandlers) return nullptr;
    return _places[static_cast<size_t>(index_)].handler;
}

bool WLTDispatcher::dispatchEventToHandler(EventPtr& event_, int index_, bool)
{
    WLTHandler* target = handler(index_);
    if (!target) {
        QV_LOG(QVLog::Error) << "{" << _name << "} dispatcher; no handler place " << index_ << " for event of type {"
                             << (event_ ? event_->type().asString() : std::string("none")) << "}" << QVLog::send;
        return false;
    }
    return enqueue(event_, *target, *_places[static_cast<size_t>(index_)].threadEnv, index_, 0);
}

WLTRouteDecision WLTDispatcher::route(const Event& prototype_, const WLTRIEPkgPtr& package_, RWBitVec& bits_)
{
    const WLTRoutingPolicyPtr policy = routingPolicyPtr();
    if (!policy) return WLTRouteDecision(WLTRouteDecision::Final);
    return policy->route(prototype_, package_, bits_);
}

void WLTDispatcher::dispatchEvent(EventPtr& event_)
{
    if (!event_) return;
    // Commands go to the component's action table at once; it fans them out.
    if (dynamic_cast<const AdminEvent*>(event_.get())) {
        const WLTComponent::WLTAdminMgrPtr mgr = _component ? _component->wltAdminMgrPtr() : WLTComponent::WLTAdminMgrPtr();
        if (mgr) event_->dispatchToHandler(*mgr);
        return;
    }
    RWBitVec bits(static_cast<size_t>(_numHandlers), true);
    if (route(*event_, WLTRIEPkgPtr(), bits).error()) {
        QV_LOG(QVLog::Error) << "{" << _name << "} dispatcher; routing refused event of type {"
                             << event_->type().asString() << "}" << QVLog::send;
        return;
    }
    for (size_t i = bits.firstTrue(); i < bits.length(); ++i)
        if (bits.testBit(i)) dispatchEventToHandler(event_, static_cast<int>(i), false);
}

bool WLTDispatcher::initialize(const QVHDOMElementPtr&, const AdminMgrPtr&) { return true; }

bool WLTDispatcher::recoverPersistedEvent(QVMemoryBufferIBinStream&, unsigned int) { return false; }
