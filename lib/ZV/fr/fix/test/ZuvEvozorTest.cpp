#include <ZV/fr/fix/ZuvEvozor.h>
#include <kre/kreApp/core/test/ResourceTestSupport.h>

#include <QVBase/QVSingleton.h>
#include <ZV/fr/ump/FixRtrUMPSrcLine.h>
#include <ZV/fr/ump/UMPConfigMgr.h>
#include <fixrtr/UMPContext.h>
#include <toolkit/QVLog.h>

#include <gtest/gtest.h>

using kre::app::core::Component;
using kre::app::core::ResourceMgr;
using kre::app::core::ResourceMgrTestAccess;
using kre::router::vumo::ZuvEvozor;

namespace {

// The registrar has run during static initialisation.
TEST(ZuvEvozorResource, CreatedAtLoadOnceUnderItsType)
{
    EXPECT_EQ(ZuvEvozor::type().asString(), "ZuvEvozor");
    EXPECT_TRUE(ResourceMgr::isRegistered("ZuvEvozor"));
    ZuvEvozor& atLoad = kre::router::vumo::registrar;
    EXPECT_TRUE(atLoad.isResource());
    EXPECT_EQ(atLoad.status(), Component::Uninitialized) << "not initialised during static initialisation";
    EXPECT_EQ(ResourceMgrTestAccess::lookupResource(ZuvEvozor::type()), &atLoad);
    EXPECT_EQ(ResourceMgrTestAccess::mapSize(), 1u);

    kre::app::core::App::leaveStaticInit();
    ASSERT_TRUE(ResourceMgrTestAccess::initializeMgr(
        QVHDOMDocument::parseString("<Resources><ZuvEvozor><ZuvEvozor/><FixRouter/></ZuvEvozor></Resources>")->getRootElement()));
    ZuvEvozor& first = ResourceMgr::get<ZuvEvozor>();
    EXPECT_EQ(&first, &atLoad);
    EXPECT_EQ(&ZuvEvozor::instance(), &atLoad);
    EXPECT_EQ(ResourceMgrTestAccess::mapSize(), 1u) << "one entry, one object";
    EXPECT_TRUE(first.initialized());
    EXPECT_EQ(first.config()->getName(), "ZuvEvozor");
}

// The registry is the process's singleton; until the bus configuration has
// been read each access says so at Debug.
TEST(ZuvEvozorResource, GivesTheBusLineRegistry)
{
    using kre::router::vumo::UMPConfigMgr;
    UMPConfigMgr& singleton = QVSingleton<UMPConfigMgr>::instance();
    ASSERT_FALSE(singleton.isInitialized());
    QVScopedLogCapture log;
    EXPECT_EQ(&kre::router::vumo::registrar.UMPConfigMgr(), &singleton);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.records()[0].priority, QVLog::Debug);
    EXPECT_EQ(log.records()[0].text, "UMPConfigMgr is not yet initialized.");
    singleton.markInitialized();
    log.clear();
    EXPECT_EQ(&kre::router::vumo::registrar.UMPConfigMgr(), &singleton);
    EXPECT_EQ(log.size(), 0u);
}

// The router's start starts the registry's publishing lines unless the
// registry's connect-on-start has been cleared.
TEST(ZuvEvozorResource, StartStartsTheBusLinesWhenAsked)
{
    using namespace kre::router::vumo;
    UMPConfigMgr& registry = QVSingleton<UMPConfigMgr>::instance();
    // Kept for the life of the process, as the registry points to them.
    static UMPContext& ctx = *new UMPContext("router", "east", "", {});
    static FixRtrUMPSrcLine* const line = [] {
        FixRtrUMPSrcLine* built = nullptr;
        ctx.execute([&] {
            built = new FixRtrUMPSrcLine("zv.router.start", UMPLBMOptions(), "", &ctx, nullptr, "", false);
        });
        return built;
    }();
    ASSERT_TRUE(registry.addSource(line));
    for (bool on : {false, true}) {
        registry.setConnectOnStart(on);
        EXPECT_TRUE(registrar.start());
        ctx.execute([] {});  // behind the start it asked for
        EXPECT_EQ(line->isStarted(), on);
    }
    ctx.execute([] { line->stopSource(false); });
}

} // namespace
