#include <kre/zarnEngine/endpointOM/USPoolHandler.h>

#include <QVBase/QVSingleton.h>

#include <gtest/gtest.h>

#include <memory>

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

}
