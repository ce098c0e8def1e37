#include <kre/zarnEngine/endpointOM/USPoolHandler.h>
#include <kre/zarnEngine/endpointOM/test/EngineHandlerSupport.h>

#include <QVBase/QVSingleton.h>
#include <app/base/ProcAlert.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace kre::pool::OM;

namespace {

TEST(USPoolHandlerTest, CreatedByTheHandlerFactoryByName)
{
    EXPECT_TRUE(registrar);
    EXPECT_EQ(USPoolHandler::className(), "USPoolHandler");
    EXPECT_EQ(&USPoolHandler::className(), &USPoolHandler::className());

    const HandlerFactory& factory = QVSingleton<HandlerFactory>::instance();
    std::unique_ptr<WLTHandler> a(factory.allocate("USPoolHandler"));
    std::unique_ptr<WLTHandler> b(factory.allocate(USPoolHandler::className()));
    EXPECT_NE(dynamic_cast<USPoolHandler*>(a.get()), nullptr);
    EXPECT_NE(dynamic_cast<USPoolHandler*>(b.get()), nullptr);
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(factory.allocate("PoolHandler"), nullptr);
}

// Notes every command name its handler's managers take off it.
class RecordingAdminFunctions : public WLTAdminFunctionMgr {
public:
    explicit RecordingAdminFunctions(std::vector<std::string>& removed) : _removed(removed) {}
    void removeAdminCommand(const RWCString& command_) override
    {
        _removed.push_back(command_.std());
        WLTAdminFunctionMgr::removeAdminCommand(command_);
    }

private:
    std::vector<std::string>& _removed;
};

// A handler that never started still takes every name off, the probe
// toggle of the book commands among them.
TEST(USPoolHandlerTest, DestructionRemovesEveryCommandName)
{
    std::vector<std::string> removed;
    {
        USPoolHandler handler;
        ASSERT_EQ(handler.deregisterPlugIn(WLTAdminFunctionMgr::classPlugInType()), 1u);
        ASSERT_TRUE(handler.registerPlugIn(kre::app::core::PlugInPtr(
            WLTAdminFunctionMgr::Ptr(new RecordingAdminFunctions(removed), QVExplicitInit()))));
        EXPECT_TRUE(removed.empty()) << "construction registers and removes nothing";
    }
    const std::vector<std::string> expected = {
        "mkt_state_resume",     "mkt_state_suspend",    "mkt_state_status",      "disp_symbols_awaiting_data",
        "trigger_cross",        "disp_book",            "toggle_vexo",           "disp_client_order",
        "disp_client_orders",   "replace_client_order", "replace_client_orders", "cancel_client_orders",
        "cancel_client_order"};
    EXPECT_EQ(removed, expected);
}

TEST(USPoolHandlerTest, InertAfterConstruction)
{
    USPoolHandler handler;
    using kre::app::core::Event;
    const kre::app::core::EventType handled[] = {
        kre::app::core::AdminEvent::eventType(),       KREAppFixMsgEvent::eventType(),
        KREAppFilterDataEvent::eventType(),            kre::product::ProductChangeEvent::eventType(),
        KREAppMDEvent::eventType(),                    KREAppMDErrorEvent::eventType(),
        KREAppMDConnStatusEvent::eventType(),          KREAppFilterConnStatusEvent::eventType(),
        InternalEvent::eventType(),                    kre::app::timer::TimerEvent::eventType()};
    for (const auto& type : handled) EXPECT_TRUE(handler.canHandleEvent(type)) << type.asString();
    EXPECT_EQ(KREAppMDConnStatusEvent::eventType().asString(), "MarketDataConnStatusEvent");
    EXPECT_EQ(kre::app::timer::TimerEvent::eventType().asString(), "TimerEvent");
    EXPECT_FALSE(handler.liteDirectedDispatcher());
    EXPECT_TRUE(handler.contextMgr().contextRows().empty());
    EXPECT_TRUE(handler.marketStateMgr().instanceSuspended().none());
    EXPECT_TRUE(handler.recoveryMgr().waitingSymbols().empty());
    EXPECT_EQ(handler.orderMgr().moFactory().freeCount(), 0u);
    EXPECT_EQ(handler.kernelComponent(), nullptr);
}

// Each handler's identifier source has its own 4096 seed words.
TEST(USPoolHandlerTest, EachHandlerSeededFromTheDevice)
{
    USPoolHandler a, b;
    const auto& qa = a.orderMgr().uuidSource();
    const auto& qb = b.orderMgr().uuidSource();
    EXPECT_NE(std::memcmp(qa._Q, qb._Q, sizeof qa._Q), 0);
    EXPECT_EQ(qa._c, QVRandom::MultiplyWithCarry::START_CARRY);
    EXPECT_EQ(qa._qi, QVRandom::MultiplyWithCarry::LAG - 1);
    QVRandom::MultiplyWithCarry m(0);
    EXPECT_THROW(PoolUuidGenerator::seedFromDevice(m, "/nonexistent/random"), std::runtime_error);
    EXPECT_THROW(PoolUuidGenerator::seedFromDevice(m, "/dev/null"), std::runtime_error) << "no words";
}

// A refused report through the engine handler sets the level on its market
// state manager, which locks every book; the order side reads the
// handler's instance and record through the component.
TEST(USPoolHandlerTest, RefusedReportLocksTheBooks)
{
    kre::app::proc::Manager::instance().reset();
    test::EngineHandler e({"IBM.N"});
    EXPECT_EQ(e.handler.handlerConfig().get<cfg::appData::version>(), "2.1");
    EXPECT_EQ(e.handler.appName(), "zarnEngine");
    EXPECT_EQ(static_cast<PoolHandlerBase&>(e.handler).instanceID(), e.handler.WLTHandler::instanceID());
    EXPECT_FALSE(e.locked(0));
    auto& line = test::replyLine();
    line.clear();
    line.setFail(true);
    e.order(0, "1");
    line.setFail(false);
    EXPECT_EQ(e.handler.marketStateMgr().instanceSuspended().to_ulong(), 0x10u);
    EXPECT_TRUE(e.locked(0));
    EXPECT_TRUE(e.handler.ownInstanceState().none()) << "the handler's level is its market state manager's";
    const auto alerts = kre::app::proc::Manager::instance().records("MessageSendFailure");
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].description, "Suspending instance");
}

}
