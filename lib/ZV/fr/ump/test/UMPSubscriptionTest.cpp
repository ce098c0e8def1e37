// The registry's receiving lines from its bus block, and the access lists
// applied to the topics a wildcard line resolves. This file initialises the
// registry singleton with its own block; where another suite did so first
// (the whole program run at once) its cases are skipped.
#include <ZV/fr/ump/UMPConfigMgr.h>

#include <QVBase/QVSingleton.h>
#include <ZV/fr/ump/FixRtrUMPRcvLine.h>
#include <app/base/ProcAlert.h>
#include <fixrtr/UMPContext.h>
#include <kre/kreApp/core/Event.h>
#include <lbm/lbm.h>
#include <toolkit/QVLog.h>
#include <toolkit/QVXml.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace {

using kre::app::proc::Manager;
using kre::app::proc::Message;
using namespace kre::router::vumo;
using EventPtr = QVManagedPointer<kre::app::core::Event, QVBodyBaseTraits>;

bool ownRegistry()
{
    static const bool own = [] {
        const char* xml = R"(<UMPConfig product="zarnEngine">
  <Domain name="east" prefix="zv.east"/>
  <Context id="subA" domain="east">
    <Receiver topic="sub.plain"/>
    <Receiver pattern="^sub\.wc\."/>
  </Context>
  <AccessControl>
    <Subscribe product="*">
      <Allow topic="sub\..*"/>
      <Deny topic="sub\.wc\.secret"/>
      <Allow topic="\^sub\\\.wc\\\." wildcard="true"/>
    </Subscribe>
  </AccessControl>
</UMPConfig>)";
        return QVSingleton<UMPConfigMgr>::instance().initialize(QVHDOMDocument::parseString(xml)->getRootElement());
    }();
    return own;
}

class Counting : public kre::app::core::EventDispatcher {
public:
    void dispatchEvent(EventPtr&) override
    {
        std::lock_guard<std::mutex> g(_lock);
        ++_count;
        _cv.notify_all();
    }
    const RWCString& name() const override { return _name; }
    bool initialize(const QVHDOMElementPtr&, const kre::app::core::AdminMgrPtr&) override { return true; }
    void waitFor(int n)
    {
        std::unique_lock<std::mutex> g(_lock);
        _cv.wait(g, [&] { return _count >= n; });
    }
    int count()
    {
        std::lock_guard<std::mutex> g(_lock);
        return _count;
    }

private:
    RWCString _name{"counting"};
    std::mutex _lock;
    std::condition_variable _cv;
    int _count = 0;
};

std::vector<std::string> textsAt(const QVScopedLogCapture& log, QVLog::Priority priority)
{
    std::vector<std::string> out;
    for (const QVLogRecord& r : log.records())
        if (r.priority == priority) out.push_back(r.text);
    return out;
}

// The lines of the block, built on their context; a wildcard line whose
// pattern is allowed hears an allowed topic and drops a refused one.
TEST(UMPSubscription, ResolvedTopicsOfAPatternAreCheckedOneByOne)
{
    if (!ownRegistry()) GTEST_SKIP() << "the registry was initialised by another suite";
    UMPConfigMgr& registry = QVSingleton<UMPConfigMgr>::instance();
    UMPContext ctx{"subA", "east", "", {}};
    ASSERT_TRUE(registry.addContext(&ctx));
    ASSERT_TRUE(registry.createReceivers("subA"));
    FixRtrUMPRcvLine* plain = registry.getReceiver("sub.plain");
    FixRtrUMPRcvLine* wc = registry.getReceiver("^sub\\.wc\\.");
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(wc, nullptr);
    EXPECT_TRUE(wc->isWildcard());
    QVManagedPointer<Counting, QVDefaultRefCountingTraits> dispatcher(new Counting, QVExplicitInit{});
    ASSERT_TRUE(registry.registerMsgHandlerWithReceiverLine("^sub\\.wc\\.", dispatcher, nullptr));
    Manager::instance().reset();
    QVScopedLogCapture log;
    ASSERT_TRUE(registry.startReceiver("^sub\\.wc\\."));
    ASSERT_TRUE(registry.startReceiver("sub.plain"));

    UMPContext pub{"subPub", "east", "", {}};
    auto source = [&](const char* topic) {
        lbm_src_t* src = nullptr;
        pub.execute([&] {
            lbm_topic_t* t = nullptr;
            ASSERT_EQ(lbm_src_topic_alloc(&t, pub.getLbmCtx(), topic, nullptr), 0);
            ASSERT_EQ(lbm_src_create(&src, pub.getLbmCtx(), t, nullptr, nullptr, nullptr), 0);
        });
        return src;
    };
    lbm_src_t* secret = source("sub.wc.secret");
    lbm_src_t* open = source("sub.wc.open");
    for (int i = 0; i < 3; ++i) ASSERT_EQ(lbm_src_send(secret, "s", 1, LBM_MSG_FLUSH), 0);
    ASSERT_EQ(lbm_src_send(open, "o", 1, LBM_MSG_FLUSH), 0);
    dispatcher->waitFor(1);
    // Messages of one context are handled in order: the secret ones came first.
    EXPECT_EQ(dispatcher->count(), 1);
    EXPECT_EQ(wc->getTopicNames(), FixRtrUMPRcvLine::Topics{RWCString("sub.wc.open")});
    EXPECT_EQ(textsAt(log, QVLog::Error), std::vector<std::string>{"subscription not allowed for topic sub.wc.secret"});
    const auto alerts = Manager::instance().records("UMPRcv~sub.wc.secret~Entitlement");
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].severity, Message::Critical);
    EXPECT_TRUE(Manager::instance().records("UMPRcv~sub.wc.open~Entitlement").empty());

    pub.execute([&] {
        lbm_src_delete(secret);
        lbm_src_delete(open);
    });
    ctx.execute([&] {
        wc->stopReceiver(false);
        plain->stopReceiver(false);
    });
}

}
