#include "RecordingAdminMgr.h"
#include "ResourceTestSupport.h"

#include <kre/kreApp/core/ShutdownException.h>
#include <toolkit/QVLog.h>

#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <tuple>
#include <thread>
#include <unistd.h>
#include <utility>

#include <gtest/gtest.h>

using namespace kre::app::core;
using namespace restest;
using Access = ResourceMgrTestAccess;

namespace {

// Created during static initialisation, as the router's and the market-data
// manager's registrars do.
TestResource<100>& registrar = ResourceMgr::get<TestResource<100>>();
TestResource<101>& registrar101 = ResourceMgr::get<TestResource<101>>();
TestResource<102>& registrar102 = ResourceMgr::get<TestResource<102>>();

QVHDOMElementPtr element(const std::string& text)
{
    const QVHDOMDocumentPtr doc = QVHDOMDocument::parseString(text);
    return doc ? doc->getRootElement() : nullptr;
}

std::vector<std::string> childNames(const QVHDOMElementPtr& e)
{
    std::vector<std::string> names;
    for (const auto& c : e->getChildElements()) names.push_back(c->getName());
    return names;
}

// The texts logged at `priority`.
std::vector<std::string> at(const QVScopedLogCapture& capture, int priority)
{
    std::vector<std::string> out;
    for (const QVLogRecord& r : capture.records())
        if (r.priority == priority) out.push_back(r.text);
    return out;
}

using Texts = std::vector<std::string>;

// A configuration file for reloads, removed with the object.
class TempConfig {
public:
    explicit TempConfig(const std::string& text)
        : _path(testing::TempDir() + "resources_" + std::to_string(::getpid()) + "_" + std::to_string(++_count) + ".xml")
    {
        std::ofstream(_path) << text;
    }
    ~TempConfig() { std::remove(_path.c_str()); }
    const std::string& path() const { return _path; }

private:
    static inline int _count = 0;
    std::string _path;
};

class ResourceTest : public testing::Test {
protected:
    void SetUp() override
    {
        App::leaveStaticInit();
        Access::reset();
        journal().clear();
        admin = new runtimetest::RecordingAdminMgr;
        App::setAdminMgr(AdminMgrPtr(admin, QVExplicitInit()));
    }
    void TearDown() override
    {
        Access::reset();
        App::setAdminMgr(AdminMgrPtr());
        for (Component* c : _made)
            if (live().contains(c)) delete c;
    }

    // Resources of these classes, registered as their registrars would have
    // done at load; those that the test does not destroy are deleted after it.
    template <class... R>
    std::tuple<R*...> registerNew()
    {
        std::tuple<R*...> made{new R...};
        std::apply([this](auto*... r) { (registerOne(r), ...); }, made);
        return made;
    }

    // Stores a Resources element with these blocks.
    static void configure(const std::string& blocks)
    {
        ASSERT_TRUE(Access::initializeMgr(element("<Resources>" + blocks + "</Resources>")));
    }

    runtimetest::RecordingAdminMgr* admin = nullptr;

private:
    void registerOne(Component* c)
    {
        _made.push_back(c);
        Access::registerResource(c);
    }
    std::vector<Component*> _made;
};

// ---- registry and first use

TEST(ResourceStaticInit, RegistrarCreatesAndRegistersButDoesNotInitialise)
{
    // First in this file: nothing has reset the registry yet.
    EXPECT_EQ(TestResource<100>::constructions(), 1);
    EXPECT_TRUE(registrar.isResource());
    EXPECT_EQ(registrar.status(), Component::Uninitialized);
    EXPECT_EQ(Access::lookupResource(TestResource<100>::type()), &registrar);
    EXPECT_TRUE(Access::listNames().empty());
    EXPECT_TRUE(journal().of("initialize").empty());

    // The first use after static initialisation configures it from its block.
    App::leaveStaticInit();
    ASSERT_TRUE(Access::initializeMgr(element("<Resources><TestResource100 k=\"v\"/></Resources>")));
    QVScopedLogCapture capture;
    EXPECT_EQ(&ResourceMgr::get<TestResource<100>>(), &registrar);
    ASSERT_TRUE(registrar.initializedWith);
    EXPECT_EQ(registrar.initializedWith->getName(), "TestResource100");
    std::string k;
    EXPECT_TRUE(registrar.initializedWith->getAttribute("k", k));
    EXPECT_EQ(k, "v");
    EXPECT_TRUE(at(capture, QVLog::Warning).empty());
    EXPECT_EQ(registrar.status(), Component::Configured);
    EXPECT_EQ(Access::listNames(), Texts{"TestResource100"});
    EXPECT_EQ(TestResource<100>::constructions(), 1);
    Access::reset();
}

TEST_F(ResourceTest, OneObjectPerClassRegisteredUnderItsType)
{
    TestResource<1>::behaviour().zeroconfig = true;
    QVScopedLogCapture capture;
    TestResource<1>& a = ResourceMgr::get<TestResource<1>>();
    TestResource<1>& b = ResourceMgr::get<TestResource<1>>();
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(TestResource<1>::constructions(), 1);
    EXPECT_TRUE(a.isResource());
    EXPECT_EQ(Access::mapSize(), 1u);
    EXPECT_EQ(Access::lookupResource(TestResource<1>::type()), &a);
    EXPECT_EQ(journal().of("initialize"), Texts{"TestResource1"}) << "initialised once";

    // A second object of a registered type leaves the first registered.
    TestResource<1>* second = new TestResource<1>;
    Access::registerResource(second);
    EXPECT_EQ(Access::lookupResource(TestResource<1>::type()), &a);
    EXPECT_EQ(Access::mapSize(), 1u);
    delete second;
}

TEST_F(ResourceTest, WithoutABlockTheZeroConfigurationRuleDecides)
{
    // No Resources element stored: every resource counts as unconfigured.
    TestResource<2>::behaviour().zeroconfig = true;
    {
        QVScopedLogCapture capture;
        TestResource<2>& r = ResourceMgr::get<TestResource<2>>();
        EXPECT_EQ(at(capture, QVLog::Warning),
                  Texts{"Attempting to initialize resource TestResource2 with empty config as it has none in config file"});
        ASSERT_TRUE(r.initializedWith);
        EXPECT_EQ(r.initializedWith->getName(), "TestResource2");
        EXPECT_TRUE(r.initializedWith->getChildElements().empty());
        EXPECT_TRUE(r.initializedWith->getAttributes().empty());
        EXPECT_EQ(r.status(), Component::Configured);
    }
    // Without zero-configuration support: a Warning and ShutdownException, every time.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        QVScopedLogCapture capture;
        try {
            ResourceMgr::get<TestResource<3>>();
            FAIL() << "expected ShutdownException";
        } catch (const ShutdownException& e) {
            const std::string reason = "empty config but resource does not support zeroconf; please see \n";
            EXPECT_EQ(std::string(e.why()).rfind(reason, 0), 0u) << e.why();
            EXPECT_NE(std::string(e.why()).find("\n\n"), std::string::npos) << "then the stack";
        }
        const Texts warnings = at(capture, QVLog::Warning);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0].rfind("Failed to initialize resource TestResource3: empty config but resource does "
                                    "not support zeroconf; please see \n",
                                    0),
                  0u);
    }
    EXPECT_EQ(TestResource<3>::constructions(), 1);
    EXPECT_TRUE(journal().of("initialize") == Texts{"TestResource2"});
    EXPECT_EQ(Access::listNames(), Texts{"TestResource2"});
}

TEST_F(ResourceTest, FirstUseFailuresEndTheApplication)
{
    struct Case {
        const char* name;
        std::function<void()> use;
        std::function<Component*()> resource;
        bool startedMgr;
        const char* critical;
        const char* message;
    };
    TestResource<4>::behaviour().initializeOk = false;
    TestResource<5>::behaviour().startOk = false;
    const Case cases[] = {
        {"initialisation fails", [] { ResourceMgr::get<TestResource<4>>(); },
         [] { return Access::lookupResource(TestResource<4>::type()); }, false,
         "initializeComponent failed for resource TestResource4", "initializeComponent failed for resource "},
        {"start fails", [] { ResourceMgr::get<TestResource<5>>(); },
         [] { return Access::lookupResource(TestResource<5>::type()); }, true,
         "start() failed for resource TestResource5", "start() failed for resource "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        configure("<TestResource4/><TestResource5/>");
        if (c.startedMgr) {
            ASSERT_TRUE(Access::start());
        }
        QVScopedLogCapture capture;
        try {
            c.use();
            FAIL() << "expected ShutdownException";
        } catch (const ShutdownException& e) {
            const std::string why = e.why();
            EXPECT_EQ(why.substr(0, why.find("\n\n")), c.message) << "no name in the message";
            EXPECT_GT(why.size(), std::string(c.message).size() + 2) << "the stack follows";
        }
        EXPECT_EQ(at(capture, QVLog::Critical), Texts{c.critical});
        EXPECT_TRUE(Access::listNames().empty()) << "a failed resource is not listed";
        Access::reset();
    }
    // A resource whose start failed is configured: the next use only marks it initialised.
    configure("");
    ASSERT_TRUE(Access::start());
    journal().clear();
    QVScopedLogCapture capture;
    EXPECT_NO_THROW(ResourceMgr::get<TestResource<5>>());
    EXPECT_TRUE(journal().entries().empty());
    EXPECT_TRUE(capture.texts().empty());
    // One whose initialisation failed is tried again.
    Access::reset();
    configure("<TestResource4/>");
    EXPECT_THROW(ResourceMgr::get<TestResource<4>>(), ShutdownException);
    EXPECT_EQ(journal().of("initialize"), Texts{"TestResource4"});
}

TEST_F(ResourceTest, StartedManagerStartsNewResourcesAtOnce)
{
    configure("<TestResource6/><TestResource7/>");
    ResourceMgr::get<TestResource<6>>();
    EXPECT_TRUE(journal().of("start").empty()) << "left to the manager's start";
    ASSERT_TRUE(Access::start());
    EXPECT_EQ(journal().of("start"), Texts{"TestResource6"});
    TestResource<7>& r = ResourceMgr::get<TestResource<7>>();
    EXPECT_EQ(journal().of("start"), (Texts{"TestResource6", "TestResource7"}));
    EXPECT_EQ(r.status(), Component::Started);
    EXPECT_EQ(Access::listNames(), (Texts{"TestResource7", "TestResource6"})) << "newest first";
}

TEST_F(ResourceTest, ConfiguredResourceIsNotInitialisedAgainOnFirstUse)
{
    // Registered at load time, as a real program's resources are.
    Access::registerResource(&registrar101);
    configure("<TestResource101/>");
    ASSERT_TRUE(Access::initializeResources());
    journal().clear();
    EXPECT_EQ(&ResourceMgr::get<TestResource<101>>(), &registrar101);
    EXPECT_TRUE(journal().entries().empty());
    EXPECT_EQ(Access::listNames(), Texts{"TestResource101"}) << "not listed again";
}

TEST_F(ResourceTest, NestedUseDuringInitialisationDoesNotWait)
{
    TestResource<9>::behaviour().nestedGet = true;
    configure("<TestResource9/>");
    TestResource<9>& r = ResourceMgr::get<TestResource<9>>();
    EXPECT_EQ(r.nested, &r);
    EXPECT_EQ(journal().of("initialize"), Texts{"TestResource9"});
}

TEST_F(ResourceTest, ThrowingConstructorLeavesNothingAndIsTriedAgain)
{
    TestResource<10>::behaviour().throwInConstructor = true;
    EXPECT_THROW(ResourceMgr::get<TestResource<10>>(), std::runtime_error);
    EXPECT_EQ(Access::lookupResource(TestResource<10>::type()), nullptr);
    TestResource<10>::behaviour().throwInConstructor = false;
    TestResource<10>::behaviour().zeroconfig = true;
    QVScopedLogCapture quiet;
    TestResource<10>& r = ResourceMgr::get<TestResource<10>>();
    EXPECT_EQ(TestResource<10>::constructions(), 1);
    EXPECT_EQ(Access::lookupResource(TestResource<10>::type()), &r);
}

TEST_F(ResourceTest, LookupsAndTypeNames)
{
    EXPECT_EQ(Access::lookupResource(TestResource<11>::type()), nullptr);
    EXPECT_FALSE(Access::isInitialized(typeid(TestResource<11>)));

    // From the enumeration alone: a class whose name is appended, with or without a resource.
    EXPECT_TRUE(ResourceMgr::isRegistered("TestResource11"));
    EXPECT_FALSE(ResourceMgr::isRegistered("TestResource11x"));
    EXPECT_FALSE(ResourceMgr::isRegistered(""));

    // A derived class is not the class; an uninitialised resource does not count.
    auto* derived = new DerivedTestResource<11>;
    Access::registerResource(derived);
    EXPECT_FALSE(Access::isInitialized(typeid(TestResource<11>)));
    EXPECT_FALSE(Access::isInitialized(typeid(DerivedTestResource<11>)));
    ASSERT_TRUE(derived->initializeComponent("TestResource11", element("<TestResource11/>")));
    EXPECT_FALSE(Access::isInitialized(typeid(TestResource<11>)));
    EXPECT_TRUE(Access::isInitialized(typeid(DerivedTestResource<11>)));
    Access::reset();
    delete derived;

    QVScopedLogCapture capture;
    EXPECT_FALSE(Access::supports("NoSuchResourceType", Component::Zeroconfig));
    EXPECT_EQ(at(capture, QVLog::Critical), Texts{"Failed to find {NoSuchResourceType} resource was not registered"});
}

template <int... N>
void useAllOnThreads(std::integer_sequence<int, N...>, int threads)
{
    (void(TestResource<200 + N>::behaviour().zeroconfig = true), ...);
    std::atomic<int> ready{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            ++ready;
            while (ready.load() < threads) {
            }
            (void(ResourceMgr::get<TestResource<200 + N>>()), ...);
        });
    }
    for (auto& t : pool) t.join();
    const std::vector<int> constructions{TestResource<200 + N>::constructions().load()...};
    EXPECT_EQ(constructions, std::vector<int>(sizeof...(N), 1)) << "each class constructed once";
}

TEST(ResourceMgrConcurrency, FirstUsesOfManyClassesOnManyThreads)
{
    App::leaveStaticInit();
    Access::reset();
    journal().clear();
    QVScopedLogCapture quiet;
    constexpr int Classes = 24;
    useAllOnThreads(std::make_integer_sequence<int, Classes>(), 6);
    EXPECT_EQ(Access::mapSize(), static_cast<size_t>(Classes));
    Texts listed = Access::listNames();
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(std::unique(listed.begin(), listed.end()), listed.end());
    EXPECT_EQ(listed.size(), static_cast<size_t>(Classes));
    EXPECT_EQ(journal().of("initialize").size(), static_cast<size_t>(Classes)) << "each initialised once";
    EXPECT_EQ(ResourceMgrTestAccess::resourceListAdmin({}).std().rfind("Total Number of resources: 24\n", 0), 0u);
    Access::reset();
}

TEST(ResourceMgrConcurrency, AnotherThreadsFirstUseWaitsForAConfiguredInitialisation)
{
    App::leaveStaticInit();
    Access::reset();
    journal().clear();
    QVScopedLogCapture quiet;
    Access::registerResource(&registrar102);
    ASSERT_TRUE(Access::initializeMgr(element("<Resources><TestResource102/></Resources>")));
    std::mutex m;
    std::condition_variable cv;
    bool returned = false;
    Component::Status seen = Component::Started;
    std::thread other;
    TestResource<102>::behaviour().duringInitialize = [&] {
        other = std::thread([&] {
            const Component::Status status = ResourceMgr::get<TestResource<102>>().status();
            const std::lock_guard<std::mutex> lock(m);
            seen = status;
            returned = true;
            cv.notify_all();
        });
        // The other thread must not come back while this initialisation
        // runs; it is given a while to show that it does not.
        std::unique_lock<std::mutex> lock(m);
        cv.wait_for(lock, std::chrono::milliseconds(200), [&] { return returned; });
    };
    EXPECT_TRUE(Access::initializeResources());
    other.join();
    TestResource<102>::behaviour().duringInitialize = nullptr;
    EXPECT_EQ(seen, Component::Configured);
    EXPECT_EQ(journal().of("initialize"), Texts{"TestResource102"}) << "initialised once";
    EXPECT_EQ(Access::listNames(), Texts{"TestResource102"});
    Access::reset();
}

// ---- lifecycle

TEST_F(ResourceTest, EmptyResourcesElement)
{
    configure("");
    QVScopedLogCapture capture;
    EXPECT_TRUE(Access::initializeResources());
    EXPECT_TRUE(capture.texts().empty());
    EXPECT_TRUE(Access::listNames().empty());
    EXPECT_TRUE(Access::start());
    EXPECT_EQ(capture.texts(), Texts{"start ResourceMgr"});
    EXPECT_EQ(capture.records()[0].priority, QVLog::Debug);
    EXPECT_TRUE(Access::started());
}

TEST_F(ResourceTest, StartInDocumentOrderShutDownInReverseThenDestroy)
{
    QVScopedLogCapture capture;
    configure("<TestResource20/><TestResource21/><TestResource22/>");
    // Registered by their first use during static initialisation in a real program.
    registerNew<TestResource<20>, TestResource<21>, TestResource<22>>();
    ASSERT_TRUE(Access::initializeResources());
    EXPECT_EQ(Access::listNames(), (Texts{"TestResource22", "TestResource21", "TestResource20"}));
    EXPECT_EQ(journal().of("initialize"), (Texts{"TestResource20", "TestResource21", "TestResource22"}));
    ASSERT_TRUE(Access::start());
    EXPECT_EQ(journal().of("start"), (Texts{"TestResource20", "TestResource21", "TestResource22"}));
    Access::shutdown();
    EXPECT_EQ(journal().of("shutdown"), (Texts{"TestResource22", "TestResource21", "TestResource20"}));
    Access::destroy();
    EXPECT_EQ(journal().of("destroy"), (Texts{"TestResource22", "TestResource21", "TestResource20"}));
    EXPECT_EQ(Access::mapSize(), 0u);
    EXPECT_TRUE(Access::listNames().empty()) << "the list names no deleted resource";
    EXPECT_EQ(capture.texts(), (Texts{
                                   "Initializing ResourceMgr",
                                   "Successfully initialized {TestResource20} resource.",
                                   "Successfully initialized {TestResource21} resource.",
                                   "Successfully initialized {TestResource22} resource.",
                                   "start ResourceMgr",
                                   "Starting resource {TestResource20}",
                                   "Starting resource {TestResource21}",
                                   "Starting resource {TestResource22}",
                                   "Sending shutdown signal to resource {TestResource22}",
                                   "Sending shutdown signal to resource {TestResource21}",
                                   "Sending shutdown signal to resource {TestResource20}",
                                   "All resources have been shut down.",
                                   "All resources have been destroyed.",
                               }));
    // A second destroy finds nothing left to delete.
    capture.clear();
    Access::destroy();
    EXPECT_EQ(journal().of("destroy").size(), 3u);
}

TEST_F(ResourceTest, InitialisationFailureTexts)
{
    TestResource<31>::behaviour().initializeOk = false;
    const auto [r30, r31, r33] = registerNew<TestResource<30>, TestResource<31>, TestResource<33>>();
    const std::vector<Component*> resources{r30, r31, r33};
    (void)TestResource<34>::type();  // a type without a resource
    struct Case {
        const char* name;
        std::string blocks;
        std::function<bool()> run;
        Texts critical;
        Texts listed;
    };
    const Case cases[] = {
        {"unknown block stops the walk", "<TestResource30/><Bogus/><TestResource33/>", Access::initializeResources,
         {"Failed to initialize {Bogus} resource was not registered"}, {"TestResource30"}},
        {"initialisation fails", "<TestResource31/><TestResource33/>", Access::initializeResources,
         {"Failed to initialize {TestResource31} resource."}, {}},
        {"by name: no such type", "", [] { return Access::initializeResourceByName("NotLinkedIn"); },
         {"Failed to initialize {NotLinkedIn} - resource type invalid (most likely not linked with binary)"}, {}},
        {"by name: no block, no zero configuration", "", [] { return Access::initializeResourceByName("TestResource33"); },
         {"Failed to initialize {TestResource33} - resource neither configured nor capable of zero-config initialization"},
         {}},
        {"by name: type without a resource", "", [] { return Access::initializeResourceByName("TestResource34"); },
         {"Failed to find {TestResource34} resource was not registered",
          "Failed to initialize {TestResource34} - resource neither configured nor capable of zero-config initialization"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (Component* r : resources) Access::registerResource(r);
        configure(c.blocks);
        QVScopedLogCapture capture;
        EXPECT_FALSE(c.run());
        EXPECT_EQ(at(capture, QVLog::Critical), c.critical);
        EXPECT_EQ(Access::listNames(), c.listed);
        Access::reset();
    }
}

TEST_F(ResourceTest, InitialisingABlockTwiceListsItOnce)
{
    registerNew<TestResource<40>>();
    configure("<TestResource40/>");
    const QVHDOMElementPtr block = Access::getResourceConfig(TestResource<40>::type());
    ASSERT_TRUE(block);
    ASSERT_TRUE(Access::initializeResource(block));
    QVScopedLogCapture capture;
    EXPECT_TRUE(Access::initializeResource(block));
    EXPECT_EQ(capture.texts(), Texts{"Successfully initialized {TestResource40} resource."});
    EXPECT_EQ(journal().of("initialize"), Texts{"TestResource40"});
    EXPECT_EQ(Access::listNames(), Texts{"TestResource40"});
}

TEST_F(ResourceTest, StartRebuildsTheListAndStartsEachOnce)
{
    const auto [a, b] = registerNew<TestResource<41>, TestResource<42>>();
    configure("<TestResource41/><TestResource42/>");
    ASSERT_TRUE(Access::initializeResources());
    // As the first-use path may leave it: a listed twice, the newer at the front.
    Access::listAtFront(a);
    ASSERT_EQ(Access::listNames(), (Texts{"TestResource41", "TestResource42", "TestResource41"}));
    ASSERT_TRUE(Access::start());
    EXPECT_EQ(journal().of("start"), (Texts{"TestResource41", "TestResource42"})) << "at its earliest place";
    EXPECT_EQ(Access::listNames(), (Texts{"TestResource42", "TestResource41"}));
    Access::shutdown();
    EXPECT_EQ(journal().of("shutdown"), (Texts{"TestResource42", "TestResource41"}));
    // A second start is not refused.
    ASSERT_TRUE(Access::start());
    EXPECT_EQ(journal().of("start").size(), 4u);
}

TEST_F(ResourceTest, ResourceFirstUsedInAStartIsStartedWithTheOthers)
{
    TestResource<52>::behaviour().zeroconfig = true;
    TestResource<53>::behaviour().duringStart = [] { ResourceMgr::get<TestResource<52>>(); };
    registerNew<TestResource<53>, TestResource<54>>();
    configure("<TestResource53/><TestResource54/>");
    ASSERT_TRUE(Access::initializeResources());
    QVScopedLogCapture quiet;
    EXPECT_TRUE(Access::start());
    TestResource<53>::behaviour().duringStart = nullptr;
    EXPECT_EQ(journal().of("start"), (Texts{"TestResource53", "TestResource54", "TestResource52"}))
        << "in initialisation order";
    EXPECT_EQ(ResourceMgr::get<TestResource<52>>().status(), Component::Started);
    EXPECT_EQ(Access::listNames(), (Texts{"TestResource52", "TestResource54", "TestResource53"}));
    EXPECT_TRUE(Access::started());
}

TEST_F(ResourceTest, SecondOfThreeFailsToStart)
{
    TestResource<44>::behaviour().startOk = false;
    registerNew<TestResource<43>, TestResource<44>, TestResource<45>>();
    configure("<TestResource43/><TestResource44/><TestResource45/>");
    ASSERT_TRUE(Access::initializeResources());
    QVScopedLogCapture capture;
    EXPECT_FALSE(Access::start());
    EXPECT_EQ(journal().of("start"), (Texts{"TestResource43", "TestResource44"}));
    EXPECT_FALSE(Access::started());
    EXPECT_EQ(capture.texts().back(), "Starting resource {TestResource44}") << "nothing logged for the failure";
    Access::shutdown();
    EXPECT_EQ(journal().of("shutdown"), (Texts{"TestResource45", "TestResource44", "TestResource43"}));
}

TEST_F(ResourceTest, ByNameFromZeroConfiguration)
{
    TestResource<46>::behaviour().zeroconfig = true;
    const auto [r] = registerNew<TestResource<46>>();
    configure("<Other/>");
    EXPECT_TRUE(Access::initializeResourceByName("TestResource46"));
    ASSERT_TRUE(r->initializedWith);
    EXPECT_EQ(r->initializedWith->getName(), "TestResource46");
    EXPECT_EQ(Access::listNames(), Texts{"TestResource46"});
    EXPECT_EQ(childNames(Access::liveResources()), Texts{"Other"}) << "the Resources element is unchanged";
    // With a block: from the block.
    const auto [s] = registerNew<TestResource<47>>();
    configure("<TestResource47 from=\"block\"/>");
    EXPECT_TRUE(Access::initializeResourceByName("TestResource47"));
    std::string from;
    EXPECT_TRUE(s->initializedWith->getAttribute("from", from));
}

TEST_F(ResourceTest, InitialiseTheManager)
{
    QVScopedLogCapture capture;
    EXPECT_FALSE(Access::initializeMgr(nullptr));
    EXPECT_TRUE(capture.texts().empty());
    EXPECT_TRUE(admin->commands.empty());

    configure("<First/>");
    configure("<Second/>");
    EXPECT_EQ(childNames(Access::liveResources()), Texts{"Second"}) << "the second element replaces the first";
    ASSERT_EQ(admin->commands.count("resources"), 1u);
    EXPECT_EQ(admin->commands["resources"].registrations, 2);
    EXPECT_EQ(admin->commands["resources"].usage, "Outputs state of all resources");
    EXPECT_EQ(admin->commands["resources"].details, "");
}

TEST_F(ResourceTest, InitialisationDebugModeRegistersNoCommand)
{
    // The mode cannot be left again: tried in a child process.
    EXPECT_EXIT(
        {
            Access::setInitDebug();
            const bool ok = Access::initializeMgr(element("<Resources/>"));
            std::_Exit(ok && admin->commands.empty() && Component::initDebug() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(ResourceTest, DestroyKeepsResourcesNeverInitialised)
{
    const auto [listed, idle] = registerNew<TestResource<48>, TestResource<49>>();
    configure("<TestResource48/>");
    ASSERT_TRUE(Access::initializeResources());
    Access::destroy();
    EXPECT_EQ(journal().of("destroy"), Texts{"TestResource48"});
    EXPECT_EQ(Access::lookupResource(TestResource<49>::type()), idle);
    EXPECT_EQ(Access::lookupResource(TestResource<48>::type()), nullptr);
    EXPECT_FALSE(live().contains(listed));
}

// ---- listing

TEST_F(ResourceTest, ResourcesCommandLists)
{
    EXPECT_EQ(Access::resourceListAdmin({}), "Total Number of resources: 0\n");
    const auto [on, off] = registerNew<TestResource<51>, TestResource<50>>();
    ASSERT_TRUE(on->initializeComponent("TestResource51", element("<TestResource51/>")));
    // The map's order: by type value here, whatever the registration order.
    const bool onFirst = TestResource<51>::type().value() < TestResource<50>::type().value();
    const std::string onLine = "TestResource51                Y              \n";
    const std::string offLine = "TestResource50                N              \n";
    const std::string expected = "Total Number of resources: 2\n"
                                 "Resource name                 Initialized    \n" +
                                 std::string(45, '-') + "\n" + (onFirst ? onLine + offLine : offLine + onLine);
    EXPECT_EQ(Access::resourceListAdmin({}).std(), expected);
    EXPECT_EQ(Access::resourceListAdmin({"any", "arguments"}).std(), expected);

    // Registered by initializeMgr, answered through the administration manager.
    configure("");
    EXPECT_EQ(admin->run("resources", {}), expected);
}

// ---- reload

TEST_F(ResourceTest, ReloadFailureTexts)
{
    TestResource<61>::behaviour().reloadOk = false;
    TestResource<62>::behaviour().configMgr = Behaviour::ConfigMgrKind::Refusing;
    TestResource<63>::behaviour().configMgr = Behaviour::ConfigMgrKind::Accepting;
    TestResource<63>::behaviour().reloadOk = false;
    registerNew<TestResource<61>, TestResource<62>, TestResource<63>>();
    (void)TestResource<60>::type();
    configure("<TestResource61 v=\"old\"/><TestResource62 v=\"old\"/><TestResource63 v=\"old\"/>");
    ASSERT_TRUE(Access::initializeResources());
    journal().clear();

    const TempConfig good("<App><Resources><TestResource61 v=\"new\"/><TestResource62 v=\"new\"/>"
                          "<TestResource63 v=\"new\"/></Resources></App>");
    const TempConfig noBlock("<App><Resources><Other/></Resources></App>");
    const TempConfig noResources("<App/>");
    const TempConfig broken("<App><Resources>");
    const std::string missing = testing::TempDir() + "no_such_config.xml";
    struct Case {
        const char* name;
        ResourceType type;
        std::string path;
        Texts errors;
    };
    const Case cases[] = {
        {"no resource of the type", TestResource<60>::type(), missing,
         {"Failed to reload {TestResource60} resource. Resource was not registered Check if valid type is provided in "
          "Resource constructor which is required for registering the Resource"}},
        {"file that cannot be read", TestResource<61>::type(), missing,
         {"XML parse of \"" + missing + "\" failed: cannot read the file: No such file or directory",
          "Failed to reload {TestResource61} service: Could not reread config file: '" + missing + "'"}},
        {"file that does not parse", TestResource<61>::type(), broken.path(),
         {"", "Failed to reload {TestResource61} service: Could not reread config file: '" + broken.path() + "'"}},
        {"no block for the type", TestResource<61>::type(), noBlock.path(),
         {"Failed to reload {TestResource61} resource. Resource configuration block is missing in the XML config file"}},
        {"no Resources element", TestResource<61>::type(), noResources.path(),
         {"Failed to reload {TestResource61} resource. Resource configuration block is missing in the XML config file"}},
        {"the resource refuses", TestResource<61>::type(), good.path(), {}},
        {"the configuration manager refuses", TestResource<62>::type(), good.path(),
         {"Failed to reload {TestResource62} resource. Its configuration manager refused the new configuration block"}},
        {"the resource refuses after its manager took the block", TestResource<63>::type(), good.path(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVScopedLogCapture capture;
        EXPECT_FALSE(Access::reloadResource(c.type, c.path));
        Texts errors = at(capture, QVLog::Error);
        // The parser's own line carries the library's text.
        if (c.errors.size() == 2 && c.errors[0].empty() && errors.size() == 2) errors[0].clear();
        EXPECT_EQ(errors, c.errors);
        EXPECT_TRUE(at(capture, QVLog::Critical).empty());
    }
    EXPECT_EQ(journal().of("reload"), (Texts{"TestResource61", "TestResource63"})) << "only after the checks pass";
    // Nothing replaced: the live blocks and the managers keep the old configuration.
    for (const ResourceType& t : {TestResource<61>::type(), TestResource<62>::type(), TestResource<63>::type()}) {
        std::string v;
        EXPECT_TRUE(Access::getResourceConfig(t)->getAttribute("v", v));
        EXPECT_EQ(v, "old") << t.asString();
        if (const ConfigMgrPtr mgr = Access::lookupResource(t)->configMgrPtr()) {
            EXPECT_TRUE(mgr->config()->getAttribute("v", v));
            EXPECT_EQ(v, "old") << t.asString();
        }
    }
    EXPECT_EQ(childNames(Access::liveResources()), (Texts{"TestResource61", "TestResource62", "TestResource63"}));
}

TEST_F(ResourceTest, RefusedReloadLeavesAManagerWithoutABlockWithout)
{
    TestResource<66>::behaviour().configMgr = Behaviour::ConfigMgrKind::AcceptingFromNone;
    TestResource<66>::behaviour().reloadOk = false;
    const auto [r] = registerNew<TestResource<66>>();
    configure("<TestResource66 v=\"old\"/>");
    ASSERT_TRUE(Access::initializeResources());
    ASSERT_TRUE(r->configMgrPtr() && !r->configMgrPtr()->config());
    const TempConfig file("<App><Resources><TestResource66 v=\"new\"/></Resources></App>");
    EXPECT_FALSE(Access::reloadResource(TestResource<66>::type(), file.path()));
    EXPECT_EQ(journal().of("reload"), Texts{"TestResource66"});
    EXPECT_FALSE(r->configMgrPtr()->config()) << "the refused block stayed with the manager";
    std::string v;
    EXPECT_TRUE(Access::getResourceConfig(TestResource<66>::type())->getAttribute("v", v));
    EXPECT_EQ(v, "old");
}

TEST_F(ResourceTest, ReloadReplacesTheLiveBlock)
{
    TestResource<64>::behaviour().configMgr = Behaviour::ConfigMgrKind::Accepting;
    TestResource<65>::behaviour().zeroconfig = true;
    const auto [a, b] = registerNew<TestResource<64>, TestResource<65>>();
    configure("<TestResource64 v=\"old\"/><Other/>");
    ASSERT_TRUE(Access::initializeResourceByName("TestResource64") && Access::initializeResourceByName("TestResource65"));
    const TempConfig file("<App><Resources><TestResource64 v=\"new\"/><TestResource65 v=\"z\"/></Resources></App>");

    QVScopedLogCapture capture;
    EXPECT_TRUE(Access::reloadResource(TestResource<64>::type(), file.path()));
    EXPECT_TRUE(capture.texts().empty());
    std::string v;
    EXPECT_TRUE(a->reloadedWith && a->reloadedWith->getAttribute("v", v) && v == "new");
    EXPECT_TRUE(a->configMgrPtr()->config()->getAttribute("v", v) && v == "new");
    EXPECT_TRUE(Access::getResourceConfig(TestResource<64>::type())->getAttribute("v", v) && v == "new");
    EXPECT_EQ(childNames(Access::liveResources()), (Texts{"Other", "TestResource64"}));
    // The block the resource was initialised with stays readable.
    EXPECT_TRUE(a->initializedWith->getAttribute("v", v) && v == "old");

    // A resource running from zero configuration gains a block.
    EXPECT_TRUE(Access::reloadResource(TestResource<65>::type(), file.path()));
    EXPECT_EQ(childNames(Access::liveResources()), (Texts{"Other", "TestResource64", "TestResource65"}));

    // Through the component's reload command.
    EXPECT_EQ(a->reloadAdmin("reload", {file.path()}).std(),
              "Reloaded resource {TestResource64} from '" + file.path() + "'");
    EXPECT_EQ(a->reloadAdmin("reload", {}).std(), "Usage: reload <configuration file>");
}

} // namespace
