#include <ZV/fr/fix/ZuvEvozor.h>
#include <kre/kreApp/core/test/ResourceTestSupport.h>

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
        QVHDOMDocument::parseString("<Resources><ZuvEvozor/></Resources>")->getRootElement()));
    ZuvEvozor& first = ResourceMgr::get<ZuvEvozor>();
    EXPECT_EQ(&first, &atLoad);
    EXPECT_EQ(&ZuvEvozor::instance(), &atLoad);
    EXPECT_EQ(ResourceMgrTestAccess::mapSize(), 1u) << "one entry, one object";
    EXPECT_TRUE(first.initialized());
    EXPECT_EQ(first.config()->getName(), "ZuvEvozor");
}

} // namespace
