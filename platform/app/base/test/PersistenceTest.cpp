#include <app/base/Persistence.h>

#include "PersistenceTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>

namespace {

using kre::app::core::PersistenceManager;
using kre::app::core::PersistenceQueueFactory;

// Sets or clears an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : _name(name)
    {
        if (const char* old = std::getenv(name)) _old = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (_old)
            ::setenv(_name, _old->c_str(), 1);
        else
            ::unsetenv(_name);
    }

private:
    const char* _name;
    std::optional<std::string> _old;
};

TEST(PersistenceManager, SafetyLevelComesFromTheEnvironmentWithDefaultTwo)
{
    const struct {
        const char* value;
        int expected;
    } cases[] = {{nullptr, 2}, {"", 2}, {"0", 0}, {"1", 1}, {"3", 3}, {"abc", 0}, {"1x", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        ScopedEnv env("KREAPP_PERSISTENCE_SAFETY_LEVEL", c.value);
        EXPECT_EQ(c.expected, PersistenceManager::netSafetyLevel());
    }
}

TEST(PersistenceQueueFactory, AllocatesAUsableQueueOwnedByTheCaller)
{
    TempDir dir;
    std::unique_ptr<QVNetPersistenceInterface> a(PersistenceQueueFactory::allocate());
    std::unique_ptr<QVNetPersistenceInterface> b(PersistenceQueueFactory::allocate());
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.get(), b.get());
    ASSERT_TRUE(a->initialize(QVNetID("DispEventQueue"), dir.path() + "/new/dir", 1024, 5000, 1000,
                              PersistenceManager::netSafetyLevel(), 0));
    EXPECT_EQ(1u, a->persist("e", 1));
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() + "/new/dir/DispEventQueue"));
}

} // namespace
