// The engine component's stand-in: one record and one handler per Handler
// element of its block.
#include <kre/zarnEngine/endpointOM/Zarn.h>

#include <kre/zarnEngine/endpointOM/USPoolHandler.h>
#include <kre/zarnEngine/endpointOM/test/XmlRoot.h>
#include <toolkit/QVLog.h>
#include <toolkit/QVXml.h>

#include <gtest/gtest.h>

#include <string>

using namespace kre::pool::OM;
using kre::pool::OM::test::rootOf;

namespace {

TEST(ZarnComponent, MakesOneHandlerPerRecordByTheRegisteredClass)
{
    Zarn zarn;
    ASSERT_TRUE(zarn.initialize(rootOf(R"(<Zarn><Handlers>
      <Handler id="3" application="zarnEngine" version="1.2"/>
      <Handler id="1" application="zarnEngine" version="1.1"/>
    </Handlers></Zarn>)")));
    EXPECT_EQ(Zarn::className(), "Zarn");
    EXPECT_EQ(zarn.type().asString(), "Zarn");
    EXPECT_EQ(zarn.getNumberOfHandlers(), 2u);
    EXPECT_EQ(zarn.getKernelHandlerConfig(1).get<cfg::appData::version>(), "1.1");
    EXPECT_EQ(zarn.getKernelHandlerConfig(3).get<cfg::appData::version>(), "1.2");
    ASSERT_EQ(zarn.handlers().size(), 2u);
    // In document order, each with its id and this component.
    const int ids[] = {3, 1};
    for (size_t i = 0; i < 2; ++i) {
        const WLTHandlerPtr& h = zarn.handlers()[i];
        const auto* handler = dynamic_cast<USPoolHandler*>(h.get());
        ASSERT_NE(handler, nullptr);
        EXPECT_EQ(h->instanceID(), ids[i]);
        EXPECT_EQ(h->component(), &zarn);
        // The handler finds its own record through its component.
        EXPECT_EQ(handler->kernelComponent(), &zarn);
        EXPECT_EQ(handler->configuration().get<cfg::appData::version>(), ids[i] == 3 ? "1.2" : "1.1");
    }
}

struct RefusedBlock {
    const char* xml;
    const char* error;
};

TEST(ZarnComponent, RefusesABlockWithoutSoundHandlerRecords)
{
    const RefusedBlock cases[] = {
        {"<Zarn/>", "{Zarn} has no Handlers block"},
        {R"(<Zarn><Handlers><Handler id="1"/><Handler id="1"/></Handlers></Zarn>)", ""},
        {R"(<Zarn><Handlers><Handler/></Handlers></Zarn>)", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        QVScopedLogCapture capture;
        Zarn zarn;
        EXPECT_FALSE(zarn.initialize(rootOf(c.xml)));
        EXPECT_TRUE(zarn.handlers().empty());
        size_t errors = 0;
        for (const auto& r : capture.records())
            if (r.priority == QVLog::Error && r.text.find(c.error) != std::string::npos) ++errors;
        EXPECT_GE(errors, 1u);
    }
    QVScopedLogCapture capture;
    Zarn zarn;
    EXPECT_FALSE(zarn.initialize(QVHDOMElementPtr()));
}

} // namespace
