// Application runtime: testing a log mode (on the path of every message), the
// cached plug-in lookup (on the path of every administration function) and a
// resource asked for by class.
#include <benchmark/benchmark.h>

#include <mutex>
#include <string>
#include <vector>

#include <app/base/App.h>
#include <kre/kreApp/core/LogModeMgr.h>
#include <kre/kreApp/core/PlugInContainer.h>
#include <kre/kreApp/core/ResourceMgr.h>
#include <toolkit/QVLog.h>

using namespace kre::app::core;

namespace {

// Modes appended to the enumeration once, in identifier order.
const std::vector<LogMode>& appendedModes()
{
    static const std::vector<LogMode> modes = [] {
        std::vector<LogMode> m;
        for (int i = 0; i < 1024; ++i)
            m.emplace_back(kre::utility::EnumBase::extendEnumType(LogMode::enumType(), "BenchMode" + std::to_string(i)));
        return m;
    }();
    return modes;
}

// A manager with the framework's modes and `extra` appended ones.
LogModeMgr& manager(size_t extra)
{
    // The benchmark's threads set up together.
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    static std::vector<LogModeMgr*> managers(appendedModes().size() + 1, nullptr);
    LogModeMgr*& mgr = managers[extra];
    if (!mgr) {
        mgr = new LogModeMgr;
        for (int id = 0; id < LogModeTraits::ExtendedEnumOffSet; ++id) mgr->registerLogMode(LogMode(id), id % 2 == 0);
        for (size_t i = 0; i < extra; ++i) mgr->registerLogMode(appendedModes()[i], i % 2 == 0);
    }
    return *mgr;
}

// Identifier 1 (LogIncoming): the bit table, no lock.
void BM_GetLogMode(benchmark::State& state)
{
    const LogModeMgr& mgr = manager(0);
    int mode = LogModeTraits::LogIncoming;
    for (auto _ : state) {
        benchmark::DoNotOptimize(mode);
        benchmark::DoNotOptimize(mgr.getLogMode(mode));
    }
}
BENCHMARK(BM_GetLogMode)->ThreadRange(1, 4);

// The last appended mode, beyond the bit table: read lock and hash lookup,
// with Arg registered modes in all.
void BM_GetLogModeMapped(benchmark::State& state)
{
    const auto extra = static_cast<size_t>(state.range(0));
    const LogModeMgr& mgr = manager(extra);
    int mode = appendedModes()[extra - 1].value();
    for (auto _ : state) {
        benchmark::DoNotOptimize(mode);
        benchmark::DoNotOptimize(mgr.getLogMode(mode));
    }
}
BENCHMARK(BM_GetLogModeMapped)->Arg(64)->Arg(1024);
BENCHMARK(BM_GetLogModeMapped)->Arg(64)->ThreadRange(2, 4);

class BenchPlugIn : public PlugInT<BenchPlugIn, PlugIn, PlugInContainer> {};

} // namespace

template <>
struct kre::app::core::PlugInClassName<BenchPlugIn> {
    static constexpr const char* text = "BenchPlugIn";
};

namespace {

PlugInContainer& carrier()
{
    static PlugInContainer* c = [] {
        auto* container = new PlugInContainer;
        container->registerPlugIn(BenchPlugIn::Ptr(new BenchPlugIn, QVExplicitInit()));
        container->getPlugIn<BenchPlugIn>();
        return container;
    }();
    return *c;
}

// After the first lookup: read side, bit test, one reference taken and dropped.
void BM_GetPlugInCached(benchmark::State& state)
{
    const PlugInContainer& c = carrier();
    for (auto _ : state) {
        BenchPlugIn::Ptr p = c.getPlugIn<BenchPlugIn>();
        benchmark::DoNotOptimize(p.get());
    }
}
BENCHMARK(BM_GetPlugInCached)->ThreadRange(1, 4);

// A resource asked for by class after its first use: the record's guard and
// two flag reads, no lock.
class BenchResource : public Component {
public:
    static const std::string& className()
    {
        static const std::string name = "BenchResource";
        return name;
    }
    BenchResource() : Component(typeImpl<BenchResource>()) { setSupported(Zeroconfig); }
    bool initialize(const QVHDOMElementPtr&) override { return true; }
    bool reload(const QVHDOMElementPtr&) override { return true; }
    RWCString statusAdmin(const RWCString&, const QVAdminCommandArgList&) override { return RWCString(); }
};

void BM_ResourceGet(benchmark::State& state)
{
    if (state.thread_index() == 0) {
        App::leaveStaticInit();
        QVScopedLogCapture quiet(QVLog::Error);
        ResourceMgr::get<BenchResource>();
    }
    for (auto _ : state) benchmark::DoNotOptimize(&ResourceMgr::get<BenchResource>());
}
BENCHMARK(BM_ResourceGet)->ThreadRange(1, 4);

} // namespace

BENCHMARK_MAIN();
