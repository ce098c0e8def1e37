// A NATS context that cannot start is refused with the reason, and the
// calling thread's earlier error survives a context that starts.
#include <lbm/lbm.h>
#include <lbm/test-support/NatsServer.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

int create(lbm_context_t** ctx, const std::vector<std::pair<const char*, std::string>>& options)
{
    lbm_context_attr_t* attr = nullptr;
    EXPECT_EQ(0, lbm_context_attr_create(&attr));
    EXPECT_EQ(0, lbm_context_attr_str_setopt(attr, "bus_transport", "nats"));
    for (const auto& o : options) EXPECT_EQ(0, lbm_context_attr_str_setopt(attr, o.first, o.second.c_str()));
    const int rc = lbm_context_create(ctx, attr);
    lbm_context_attr_delete(attr);
    return rc;
}

TEST(NatsContext, RefusedWithTheReason)
{
    lbm::testing::NatsServer gone;
    ASSERT_TRUE(gone.running()) << gone.log();
    const std::string closedUrl = gone.url();
    gone.stop(); // nobody listens there now
    lbm::testing::NatsServer server;
    ASSERT_TRUE(server.running()) << server.log();

    const struct {
        std::vector<std::pair<const char*, std::string>> options;
        int errnum;
        const char* text;
    } cases[] = {
        {{{"nats_url", closedUrl}}, LBM_EOP, "cannot connect to "},
        {{{"nats_url", server.url()}, {"nats_subject_prefix", "a b"}}, LBM_EINVAL, "invalid nats_subject_prefix"},
        {{{"nats_url", server.url()}, {"nats_subject_prefix", "a.>"}}, LBM_EINVAL, "invalid nats_subject_prefix"},
        {{{"nats_url", server.url()}, {"nats_subject_prefix", "a..b"}}, LBM_EINVAL, "invalid nats_subject_prefix"},
        {{{"nats_url", server.url()}, {"nats_presence_timeout_msec", "50"}}, LBM_EINVAL, "nats_presence_timeout_msec"},
    };
    for (const auto& c : cases) {
        lbm_context_t* ctx = nullptr;
        EXPECT_EQ(-1, create(&ctx, c.options));
        EXPECT_EQ(c.errnum, lbm_errnum());
        EXPECT_NE(std::string::npos, std::string(lbm_errmsg()).find(c.text)) << lbm_errmsg();
    }

    lbm_context_t* ctx = nullptr;
    ASSERT_EQ(0, create(&ctx, {{"nats_url", server.url()}, {"nats_subject_prefix", "zv.prod"}})) << lbm_errmsg();
    EXPECT_EQ(LBM_EINVAL, lbm_errnum()) << "a successful start leaves the last error";
    EXPECT_NE(std::string::npos, std::string(lbm_errmsg()).find("nats_presence_timeout_msec"));
    EXPECT_EQ(0, lbm_context_delete(ctx));
}

}
