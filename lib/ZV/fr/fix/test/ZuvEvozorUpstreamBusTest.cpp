// The mark-down notice of a receiving line leaves on the bus, on the
// publishing line paired with the line's request topic. This file
// initialises the bus registry singleton, so it links after the tests that
// read it uninitialised.
#include "RouterTestSupport.h"

#include <algorithm>
#include <condition_variable>

#include <QVBase/QVSingleton.h>
#include <ZV/fr/ump/FixRtrUMPSrcLine.h>
#include <ZV/fr/ump/UMPCommon.h>
#include <ZV/fr/ump/UMPConfigMgr.h>
#include <fixrtr/UMPContext.h>
#include <lbm/lbm.h>

namespace kre::router::vumo::test {
namespace {

constexpr const char* Request = "prod/us/zarn/1/oms/REQ/b7";
constexpr const char* Reply = "prod/us/oms/1/zarn/RSP/b7";

// The control messages a receiver of the topic gets, by "msg_t".
class Listener {
public:
    explicit Listener(const char* topic) : _ctx("listener", "east", "", {})
    {
        lbm_topic_t* t = nullptr;
        lbm_rcv_topic_lookup(&t, _ctx.getLbmCtx(), topic, nullptr);
        lbm_rcv_create(&_rcv, _ctx.getLbmCtx(), t, &Listener::onMsg, this, nullptr);
    }
    ~Listener() { lbm_rcv_delete(_rcv); }
    std::vector<int> awaitType(int type)
    {
        std::unique_lock<std::mutex> g(_lock);
        _cv.wait(g, [&] { return std::find(_types.begin(), _types.end(), type) != _types.end(); });
        return _types;
    }

private:
    static int onMsg(lbm_rcv_t*, lbm_msg_t* msg, void* clientd)
    {
        if (msg->type != LBM_MSG_DATA) return 0;
        auto* self = static_cast<Listener*>(clientd);
        int value = -100;
        if (msg->properties != nullptr) {
            int type = 0;
            size_t size = sizeof(value);
            lbm_msg_properties_get(msg->properties, "msg_t", &value, &type, &size);
        }
        std::lock_guard<std::mutex> g(self->_lock);
        self->_types.push_back(value);
        self->_cv.notify_all();
        return 0;
    }

    UMPContext _ctx;
    lbm_rcv_t* _rcv = nullptr;
    std::mutex _lock;
    std::condition_variable _cv;
    std::vector<int> _types;
};

class RouterUpstreamBus : public RouterFixture {};

TEST_F(RouterUpstreamBus, ReceivingLineNoticeLeavesOnThePairedPublishingLine)
{
    UMPConfigMgr& bus = QVSingleton<UMPConfigMgr>::instance();
    if (bus.isInitialized() && !bus.getDomain("east")) GTEST_SKIP() << "another test marked the registry initialised";
    const char* xml = R"(<UMPConfig product="zarnEngine">
  <Admin address="host1:7070"/>
  <Domain name="east" prefix="zv.router"/>
  <Context id="up" domain="east"><Source topic="prod/us/oms/1/zarn/RSP/b7"/></Context>
  <AccessControl><Publish product="zarnEngine"><Allow topic="prod/.*"/></Publish></AccessControl>
</UMPConfig>)";
    ASSERT_TRUE(bus.initialize(QVHDOMDocument::parseString(xml)->getRootElement()));
    static UMPContext up("up", "east", "", {});
    ASSERT_TRUE(bus.addContext(&up));
    ASSERT_TRUE(bus.createSources("up"));
    FixRtrUMPSrcLine* line = bus.getSource(Reply);
    ASSERT_NE(line, nullptr);

    ASSERT_TRUE(init("<ZuvEvozor/>", std::string("<FixSession name=\"S\" up=\"true\"/>") +
                                         "<FixRtrUMPSrcLine topic=\"" + Reply + "\"/>" +
                                         "<FixRtrUMPRcvLine topic=\"" + Request + "\"/>" +
                                         "<FixRtrTestLine name=\"T\" up=\"true\"/>"));
    EXPECT_EQ(router().connectionLineType(Reply), "FixRtrUMPSrcLine");
    Listener listener(Reply);
    bool started = false;
    up.execute([&] { started = line->startSource(); });
    ASSERT_TRUE(started);

    RWCString report;
    EXPECT_TRUE(kre::app::proc::MarkDown::markDown(false, "", report));
    const std::string text = report.std();
    EXPECT_EQ(text.rfind("Sent 35=US [DOWN] message to 4 upstream connections\n", 0), 0u);
    EXPECT_NE(text.find(std::string(Request) + " {disconnected} \n"), std::string::npos);
    EXPECT_NE(text.find("T {connected} \n"), std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << "no lines for the session and the publishing line";
    listener.awaitType(UMPCommon::US);
    up.execute([&] { line->stopSource(false); });
}

} // namespace
} // namespace kre::router::vumo::test
