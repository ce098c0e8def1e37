// Cost of copying and dropping a shared pointer: count in its own cell,
// count inside the object, and the standard shared pointer beside them.
#include <QVBase/QVManagedPointer.h>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

struct Payload {
    virtual ~Payload() = default;
    long value = 0;
};
struct BodyPayload : QVBodyBase {
    long value = 0;
};

template <class P>
void copyAndDrop(benchmark::State& state, const P& shared)
{
    for (auto _ : state) {
        P copy(shared);
        benchmark::DoNotOptimize(copy);
    }
}

void BM_ManagedPointerCopySeparateCell(benchmark::State& state)
{
    static const QVManagedPointer<Payload> shared(new Payload, QVExplicitInit());
    copyAndDrop(state, shared);
}

void BM_ManagedPointerCopyIntrusive(benchmark::State& state)
{
    static const QVManagedPointer<BodyPayload> shared(new BodyPayload, QVExplicitInit());
    copyAndDrop(state, shared);
}

void BM_SharedPtrCopy(benchmark::State& state)
{
    static const std::shared_ptr<Payload> shared = std::make_shared<Payload>();
    copyAndDrop(state, shared);
}

// Copies and drops one pointer's object from several threads at once.
BENCHMARK(BM_ManagedPointerCopySeparateCell)->ThreadRange(1, 4);
BENCHMARK(BM_ManagedPointerCopyIntrusive)->ThreadRange(1, 4);
BENCHMARK(BM_SharedPtrCopy)->ThreadRange(1, 4);

} // namespace

BENCHMARK_MAIN();
