#include <kre/zarnEngine/endpointOM/WriterUtil.h>

#include <QVBase/QVSingleton.h>

#include <gtest/gtest.h>

using namespace kre::pool::OM;

namespace {

struct TestWriter : kre::writer::StrStreamWriter {};

TEST(WriterUtilTest, UnknownFormatGivesEmptyPointer)
{
    for (const char* name : {"csv", "table", ""}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(WriterUtil::getWriter(name).isValid());
    }
}

TEST(WriterUtilTest, RegisteredFormatGivesNewWriter)
{
    QVSingleton<WriterFactory>::instance().registerCreator("testFormat",
                                                           WriterFactory::DefaultCreator<TestWriter>::value());
    const WriterUtil::WriterPtr a = WriterUtil::getWriter("testFormat");
    const WriterUtil::WriterPtr b = WriterUtil::getWriter("testFormat");
    ASSERT_TRUE(a.isValid());
    ASSERT_TRUE(b.isValid());
    EXPECT_NE(a.get(), b.get());
    EXPECT_NE(dynamic_cast<TestWriter*>(a.get()), nullptr);
    EXPECT_EQ(a.references(), 1);
}

}
