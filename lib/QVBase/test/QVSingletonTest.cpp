#include <QVBase/QVSingleton.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <latch>
#include <stdexcept>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kThreads = 16;

// Runs f on kThreads threads released together.
template <class F>
void runTogether(F f)
{
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            f(i);
        });
    }
    for (auto& t : threads) t.join();
}

struct SlowToBuild {
    static inline std::atomic<int> built{0};
    SlowToBuild()
    {
        ++built;
        // Keeps the window open for the other threads to pile up on the lock.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        value = 42;
    }
    int value = 0;
};

TEST(QVSingletonConcurrency, ManyThreadsAskAtOnceConstructorRunsOnce)
{
    std::vector<SlowToBuild*> seen(kThreads);
    std::vector<int> values(kThreads);
    runTogether([&](int i) {
        SlowToBuild& s = QVSingleton<SlowToBuild>::instance();
        seen[i] = &s;
        values[i] = s.value;  // written by the constructor, read without lock
    });
    EXPECT_EQ(SlowToBuild::built.load(), 1);
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(seen[i], seen[0]);
        EXPECT_EQ(values[i], 42);
    }
    EXPECT_EQ(&QVSingleton<SlowToBuild>::instance(), seen[0]);
}

struct Tracked {
    static inline std::atomic<int> built{0};
    static inline std::atomic<int> destroyed{0};
    static inline std::atomic<bool> ctorThrows{false};
    Tracked()
    {
        if (ctorThrows) throw std::runtime_error("ctor");
        ++built;
    }
    ~Tracked() { ++destroyed; }
    int initialised = 0;
};

TEST(QVSingletonConcurrency, FailedCreationIsRetried)
{
    using S = QVSingleton<Tracked>;
    // A constructor that throws leaves the singleton uncreated.
    Tracked::ctorThrows = true;
    EXPECT_THROW(S::instance(), std::runtime_error);
    Tracked::ctorThrows = false;

    // A callback that throws: the half-built instance is deleted.
    std::atomic<int> calls{0};
    S::initCallback(S::InitCallback([&](Tracked&) {
        ++calls;
        throw std::logic_error("init");
    }));
    EXPECT_TRUE(S::initCallback().isValid());
    EXPECT_THROW(S::instance(), std::logic_error);
    EXPECT_EQ(Tracked::built.load(), 1);
    EXPECT_EQ(Tracked::destroyed.load(), 1);

    // Next time the callback succeeds, on every thread only once.
    S::initCallback(S::InitCallback([&](Tracked& t) {
        ++calls;
        t.initialised = 7;
    }));
    std::vector<Tracked*> seen(kThreads);
    runTogether([&](int i) { seen[i] = &S::instance(); });
    EXPECT_EQ(calls.load(), 2);
    EXPECT_EQ(Tracked::built.load(), 2);
    EXPECT_EQ(Tracked::destroyed.load(), 1);
    for (auto* p : seen) EXPECT_EQ(p, seen[0]);
    EXPECT_EQ(seen[0]->initialised, 7);
}

struct ExitProbe {
    static inline std::atomic<int> destroyed{0};
    ~ExitProbe() { ++destroyed; }
};

TEST(QVSingletonConcurrency, ExitHookDeletesOnlyWhenAsked)
{
    using S = QVSingleton<ExitProbe>;
    ExitProbe* first = &S::instance();
    EXPECT_FALSE(S::destructOnExit());
    { QVBaseInternal::SingletonDestructor<ExitProbe> hook; }
    EXPECT_EQ(ExitProbe::destroyed.load(), 0);
    EXPECT_EQ(&S::instance(), first);

    S::destructOnExit(true);
    EXPECT_TRUE(S::destructOnExit());
    { QVBaseInternal::SingletonDestructor<ExitProbe> hook; }
    EXPECT_EQ(ExitProbe::destroyed.load(), 1);
    // Cleared, so a later call builds a new one.
    S::destructOnExit(false);
    S::instance();
    EXPECT_EQ(ExitProbe::destroyed.load(), 1);
}

// Writes one byte into a pipe when destroyed.
struct PipeProbe {
    static inline int fd = -1;
    ~PipeProbe()
    {
        char c = 'D';
        if (fd >= 0) (void)!::write(fd, &c, 1);
    }
};
struct PipeProbeKept : PipeProbe {};

// Runs a child that creates the singleton of P, sets destructOnExit and
// leaves through exit(); returns what the exit handlers wrote.
template <class P>
std::string childExitOutput(bool destruct)
{
    int fds[2];
    if (::pipe(fds) != 0) return "pipe failed";
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        P::fd = fds[1];
        QVSingleton<P>::instance();
        QVSingleton<P>::destructOnExit(destruct);
        std::exit(0);
    }
    ::close(fds[1]);
    std::string out;
    char buf[8];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return out;
}

TEST(QVSingletonConcurrency, ExitHookIsRegisteredWithTheProcess)
{
    EXPECT_EQ(childExitOutput<PipeProbe>(true), "D");
    EXPECT_EQ(childExitOutput<PipeProbeKept>(false), "");
}

// Reached from a static initialiser of this unit.
struct Early {
    int value = 5;
};
Early* const earlyInstance = &QVSingleton<Early>::instance();

TEST(QVSingletonConcurrency, ReachableFromStaticInitialisers)
{
    ASSERT_NE(earlyInstance, nullptr);
    EXPECT_EQ(&QVSingleton<Early>::instance(), earlyInstance);
    EXPECT_EQ(earlyInstance->value, 5);
}

struct Flaky {
    static inline std::atomic<int> attempts{0};
    Flaky()
    {
        if (attempts++ == 0) throw std::runtime_error("first build fails");
        value = 9;
    }
    int value = 0;
};
QVStaticDeferred<Flaky> flaky;

TEST(QVSingletonConcurrency, StaticDeferredWhoseConstructionThrowsIsRetried)
{
    EXPECT_FALSE(flaky.isInitialized());
    EXPECT_THROW(flaky.instance(), std::runtime_error);
    EXPECT_FALSE(flaky.isInitialized());

    std::vector<int> values(kThreads);
    runTogether([&](int i) { values[i] = flaky().value; });
    EXPECT_TRUE(flaky.isInitialized());
    EXPECT_EQ(Flaky::attempts.load(), 2);
    for (int v : values) EXPECT_EQ(v, 9);
    const Flaky& c = flaky;
    EXPECT_EQ(&c, &flaky.instance());
}

QVStaticLockable<boost::mutex> staticLock;

TEST(QVSingletonConcurrency, StaticLockableGuards)
{
    using L = QVStaticLockable<boost::mutex>;
    EXPECT_FALSE(staticLock.isInitialized());
    int shared = 0;
    {
        L::LockGuard g(staticLock.instance());
        EXPECT_TRUE(staticLock.isInitialized());
        std::thread([&] {
            L::TryLockGuard t(staticLock.instance());
            EXPECT_FALSE(t.isAcquired());
        }).join();
        {
            L::UnlockGuard u(staticLock.instance());
            std::thread([&] {
                L::TryWriteLockGuard t(staticLock.instance());
                EXPECT_TRUE(t.isAcquired());
                shared = 1;
            }).join();
        }
        EXPECT_EQ(shared, 1);
    }
    std::atomic<int> counter{0};
    int plain = 0;
    runTogether([&](int) {
        for (int k = 0; k < 1000; ++k) {
            L::WriteLockGuard g(staticLock);
            ++plain;
        }
        ++counter;
    });
    EXPECT_EQ(plain, kThreads * 1000);
}

}
