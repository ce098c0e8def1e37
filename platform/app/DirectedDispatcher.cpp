#include <app/DirectedDispatcher.h>

#include <memory>

#include <QVBase/QVSingleton.h>
#include <toolkit/QVLog.h>

namespace kre::app::core {

DirectedDispatcher::DirectedDispatcher(const RWCString& name, ThreadEnvironmentPtr env)
    : _name(name), _env(std::move(env))
{
}

DirectedDispatcher::~DirectedDispatcher() = default;

void DirectedDispatcher::addHandler(EventHandler& handler, int handlerId)
{
    _bindings.push_back(Binding{&handler, handlerId});
}

bool DirectedDispatcher::initialize(const QVHDOMElementPtr&, const AdminMgrPtr&) { return true; }

void DirectedDispatcher::writeImage(const PersistentEvent& event, int handlerId, PersistentEvent::OutputStream& out)
{
    out << static_cast<std::int32_t>(handlerId) << event.type().asString();
    event.serialize(out);
}

void DirectedDispatcher::dispatchEvent(EventPtr& eventPtr)
{
    if (!eventPtr) return;
    const EventType& type = eventPtr->type();
    PersistencePtr store = persistencePtr();
    const PersistentEvent* persistentEvent = nullptr;
    if (store && eventPtr->persistent()) persistentEvent = dynamic_cast<const PersistentEvent*>(eventPtr.get());
    const bool keep = persistentEvent != nullptr;
    PersistentEvent::OutputStream image;
    for (const Binding& b : _bindings) {
        if (!b.handler->canHandleEvent(type)) continue;
        unsigned int seqnum = 0;
        if (keep) {
            image.reset();
            writeImage(*persistentEvent, b.handlerId, image);
            seqnum = store->persist(image.peek(), image.pcount());
            if (seqnum == 0) {
                QV_LOG(QVLog::Error) << "{" << _name << "} dispatcher; could not store event of type {"
                                     << type.asString() << "}; delivering it unstored" << QVLog::send;
            }
        }
        enqueue(eventPtr, *b.handler, *_env, b.handlerId, seqnum);
    }
}

const DirectedDispatcher::Binding* DirectedDispatcher::findBinding(int handlerId) const
{
    for (const Binding& b : _bindings)
        if (b.handlerId == handlerId) return &b;
    return nullptr;
}

bool DirectedDispatcher::recoverPersistedEvent(QVMemoryBufferIBinStream& stream, unsigned int seqnum)
{
    std::int32_t handlerId = 0;
    std::string className;
    stream >> handlerId >> className;
    const Binding* binding = findBinding(handlerId);
    if (!binding) {
        QV_LOG(QVLog::Error) << "{" << _name << "} dispatcher; no handler " << handlerId
                             << " for stored event with seqnum {" << seqnum << "}" << QVLog::send;
        return false;
    }
    std::unique_ptr<Event> made(QVSingleton<EventFactory>::instance().allocate(RWCString(className)));
    auto* event = dynamic_cast<PersistentEvent*>(made.get());
    if (!event) {
        QV_LOG(QVLog::Error) << "{" << _name << "} dispatcher; unknown persistent event class {" << className
                             << "} for seqnum {" << seqnum << "}" << QVLog::send;
        return false;
    }
    if (!event->deserialize(stream)) return false;
    made.release();
    EventPtr ptr(event, QVExplicitInit());
    return enqueue(ptr, *binding->handler, *_env, handlerId, seqnum);
}

} // namespace kre::app::core
