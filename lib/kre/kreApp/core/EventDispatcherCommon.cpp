#include <kre/kreApp/core/EventDispatcherCommon.h>

#include <cstring>
#include <vector>

#include <ZV/utility/core/EnvironmentVariable.h>
#include <ZV/utility/core/ExceptionText.h>
#include <ZV/utility/core/ProbeSite.h>
#include <app/base/App.h>
#include <app/base/ProcAlert.h>
#include <toolkit/QVBinHeader.h>
#include <toolkit/QVLog.h>

namespace kre::app::core {

kre::utility::ProbePoint PB_E("KREAppEventDispatcherCommon::enqueue");
kre::utility::ProbePoint PB_WFD("KREAppEventDispatcherCommon::waitForDequeue");
kre::utility::ProbePoint PB_D("KREAppEventDispatcherCommon::dequeueCallback");
kre::utility::ProbePoint PB_U("KREAppEventDispatcherCommon::unpersistEvent");

namespace {

// Entry and exit of a queued delivery, the exit also when it throws.
struct CbGuard {
    CbGuard() { ZV_PROBE_SITE(ZV_PROBE_EventDispatcherCommon_dequeueCallback); }
    ~CbGuard() { ZV_PROBE_SITE(ZV_PROBE_EventDispatcherCommon_dequeueCallback_Done); }
};

// A switch of 0 or below would make an empty or shrinking store: keep the default.
int storeSetting(const char* name, int defaultValue)
{
    kre::utility::IntEnvironmentVariable var(name, defaultValue);
    var.doLookup();
    const int value = var.value();
    if (value > 0) return value;
    QV_LOG(QVLog::Warning) << "Environment variable " << name << " has the value " << value
                           << " which is not a positive number of records; keeping the default " << defaultValue
                           << QVLog::send;
    return defaultValue;
}

// The record that this thread's replay is handing on. When enqueue is given
// its sequence number, the event is that record's (its hand-overs count) and
// the replay has got past reading it.
struct ReplayStep {
    const EventDispatcherCommon* dispatcher;
    unsigned int seqnum;
    bool handedOn = false;
};
thread_local ReplayStep* t_replayStep = nullptr;

struct ReplayStepScope {
    explicit ReplayStepScope(ReplayStep& step) : _previous(t_replayStep) { t_replayStep = &step; }
    ~ReplayStepScope() { t_replayStep = _previous; }
    ReplayStepScope(const ReplayStepScope&) = delete;
    ReplayStepScope& operator=(const ReplayStepScope&) = delete;
    ReplayStep* _previous;
};

bool isReplayHandOn(const EventDispatcherCommon* dispatcher, unsigned int persistenceID)
{
    ReplayStep* step = t_replayStep;
    if (persistenceID == 0 || !step || step->dispatcher != dispatcher || step->seqnum != persistenceID) return false;
    step->handedOn = true;
    return true;
}

} // namespace

EventDispatcherCommon::~EventDispatcherCommon() = default;

void EventDispatcherCommon::handleUncaught(const Event& event)
{
    QV_LOG(QVLog::Error) << "{" << name() << "} dispatcher; "
                         << "terminating app due to uncaught exception in user handler while processing event of type { "
                         << event.type().asString() << "}: " << kre::utility::caughtExceptionString() << QVLog::send;
    App::asyncShutdown(-1);
}

bool EventDispatcherCommon::enqueue(EventPtr& eventPtr, EventHandler& handler, ThreadEnvironment& threadEnv,
                                    int handlerId, unsigned int persistenceID)
{
    if (!eventPtr) {
        QV_LOG(QVLog::Error) << "Failed to enqueue in EventDispatcherCommon: eventPtr_ is NULL" << QVLog::send;
        return false;
    }
    const bool replayed = isReplayHandOn(this, persistenceID);
    kre::utility::StopProbe pbE(PB_E);
    const Event& event = *eventPtr;
    event.preEnqueueCallback();

    if (threadEnv.isTrivial()) {
        if (!Event::dispatchEnabled()) return true;
        pbE.stop();
        try {
            if (replayed) countHandOver(persistenceID);
            event.dispatchToHandler(handler);
            unpersistEvent(persistenceID);
            event.postDequeueCallback();
        } catch (...) {
            handleUncaught(event);
        }
        return true;
    }

    bool queued;
    {
        DequeueCallbackArgs args{EventConstPtr(eventPtr), &handler, persistenceID, kre::utility::StopProbe(PB_WFD),
                                 replayed};
        RWFunctor0 functor([this, args]() { dequeueCallback(args); });
        args.eventPtr.unset();
        ZV_PROBE_SITE(ZV_PROBE_EventDispatcherCommon_enqueue_Before);
        queued = threadEnv.enqueue(functor, event.priority(), handlerId);
        ZV_PROBE_SITE(ZV_PROBE_EventDispatcherCommon_enqueue_After);
        pbE.stop();
    }
    return queued;
}

void EventDispatcherCommon::dequeueCallback(DequeueCallbackArgs args)
{
    args.stopProbe.stop();
    kre::utility::StopProbe pbD(PB_D);
    const Event& event = *args.eventPtr;
    try {
        if (Event::dispatchEnabled()) {
            CbGuard guard;
            if (args.replayed) countHandOver(args.persistenceID);
            event.dispatchToHandler(*args.pHandler);
            unpersistEvent(args.persistenceID);
        }
        event.postDequeueCallback();
    } catch (...) {
        handleUncaught(event);
    }
    pbD.stop();
}

// Counted before the handler runs, so that a handler that ends the process
// is counted too.
void EventDispatcherCommon::countHandOver(unsigned int persistenceID)
{
    if (_persistencePtr) _persistencePtr->incrementReplayCount(persistenceID);
}

void EventDispatcherCommon::unpersistEvent(unsigned int persistenceID)
{
    kre::utility::StopProbe pbU(PB_U);
    if (persistenceID != 0 && _persistencePtr) _persistencePtr->discard(persistenceID);
    pbU.stop();
}

bool EventDispatcherCommon::initializePersistence()
{
    const RWCString path(App::storageMgrPtr()->getPersistencePath());
    RWCString queueName(name());
    queueName += "EventQueue";
    return initializePersistence(path, queueName);
}

bool EventDispatcherCommon::initializePersistence(const RWCString& path, const RWCString& queueName)
{
    _persistencePtr.reset(PersistenceQueueFactory::allocate());
    const int initialRecords = storeSetting("KREAPP_EVENTQUEUE_INIT_NUM_RECS", 5000);
    const int increment = storeSetting("KREAPP_EVENTQUEUE_RESIZE_INC", 1000);
    if (!_persistencePtr->initialize(QVNetID(queueName.std()), path.std(), 1024, initialRecords, increment,
                                     PersistenceManager::netSafetyLevel(), 0)) {
        QV_LOG(QVLog::Error) << "Failed to initialize event queue persistence: Name {" << queueName << "}; Path {"
                             << path << "}" << QVLog::send;
        return false;
    }
    _persistencePtr->storeFullCallback([this](const QVNetID& id) { storeFullCallback(id); });
    App::addPostThreadEnvStartHook(RWFunctor0([this]() { recoverPersistedEvents(); }),
                                   PostInitHookPriorityFunctor::MEDIUM);
    QV_LOG(QVLog::Debug) << "Initialized event queue persistence: Name {" << queueName << "}; Path {" << path << "}"
                         << QVLog::send;
    return true;
}

void EventDispatcherCommon::storeFullCallback(const QVNetID& id)
{
    QV_LOG(QVLog::Info) << "Resizing persistent event queue: Name {" << id.asString() << "}; Info: {"
                        << (_persistencePtr ? _persistencePtr->getInfoMsg() : std::string()) << "}" << QVLog::send;
}

void EventDispatcherCommon::setAside(unsigned int seqnum, const std::string& reason, bool alert)
{
    PersistencePtr store = _persistencePtr;
    const bool moved = store && store->setAside(seqnum, reason);
    QV_LOG(QVLog::Error) << "Set aside event with seqnum {" << seqnum << "} of persistence event storage {"
                         << name() << "EventQueue}: " << reason << (moved ? "" : " (could not move it)")
                         << QVLog::send;
    if (!alert) return;
    kre::app::proc::alert::Identifier id(name().std(), "PersistedEventSetAside",
                                         "Persisted event with seqnum " + std::to_string(seqnum) + " set aside: " +
                                             reason,
                                         kre::app::proc::Constants::NO_DOC_LINK, std::to_string(seqnum));
    kre::app::proc::Manager::instance().publish(kre::app::proc::Message::Major, id,
                                                kre::app::proc::SensorType(kre::app::proc::SensorTypeTraits::Generic));
}

void EventDispatcherCommon::recoverPersistedEvents()
{
    if (!_persistencePtr) return;
    const std::set<unsigned int> seqnums = _persistencePtr->allSequenceNumbers();
    std::vector<char> scratch(8192);
    unsigned long count = 0;
    constexpr size_t headerSize = QVBaseInternal::BIN_HEADER_SIGNATURE_SIZE + 12;
    for (unsigned int seqnum : seqnums) {
        PersistencePtr store = _persistencePtr;
        const unsigned long size = store->getSize(seqnum);
        if (size == 0) {
            QV_LOG(QVLog::Error) << "Could not recover event with seqnum {" << seqnum
                                 << "} from persistence event storage: msgSize is 0" << QVLog::send;
            continue;
        }
        // One event that keeps failing must not stop every later start. The
        // count grows at each hand-over to the handler, not here, so a record
        // that a replay never reached keeps its count.
        const unsigned replays = store->replayCount(seqnum);
        if (replays >= MaxReplays) {
            setAside(seqnum, "replayed " + std::to_string(replays) + " times without being handled", true);
            continue;
        }
        if (scratch.size() < size) scratch.resize(size);
        char* p = scratch.data();
        store->getData(seqnum, &p, size);
        if (size >= QVBaseInternal::BIN_HEADER_SIGNATURE_SIZE && size < headerSize &&
            std::memcmp(p, QVBaseInternal::BIN_HEADER_SIGNATURE, QVBaseInternal::BIN_HEADER_SIGNATURE_SIZE) == 0) {
            setAside(seqnum, "stream header cut short", false);
            continue;
        }
        ReplayStep step{this, seqnum};
        bool recovered = false;
        {
            ReplayStepScope scope(step);
            try {
                QVMemoryBufferIBinStream stream(p, size);
                recovered = recoverPersistedEvent(stream, seqnum);
            } catch (...) {
                // Only a failure in the stream header or the image is the
                // record's; one from the hand-on onwards leaves it stored.
                if (step.handedOn) throw;
                setAside(seqnum, "could not be read: " + kre::utility::caughtExceptionString(), false);
                continue;
            }
        }
        if (recovered) {
            ++count;
        } else {
            QV_LOG(QVLog::Error) << "Failed to recover event with seqnum {" << seqnum
                                 << "} from persistence event storage" << QVLog::send;
        }
    }
    QV_LOG(QVLog::Debug) << "Recovered and dispatched " << count << " persisted events" << QVLog::send;
}

} // namespace kre::app::core
