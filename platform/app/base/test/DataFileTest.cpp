#include <app/base/DataFile.h>

#include <fstream>
#include <vector>

#include <gtest/gtest.h>

using kre::app::core::readDataFile;

namespace {

std::string writeFile(const std::string& text)
{
    const std::string path = ::testing::TempDir() + "datafile-" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

} // namespace

TEST(DataFileTest, SkipsBlankAndCommentLines)
{
    const std::string path = writeFile("# head\n\n   \n\t# indented comment\r\nA 1\r\n  B 2\n\r\nC#3");
    std::vector<std::string> lines;
    std::string error;
    EXPECT_TRUE(readDataFile(
        path, [&](const std::string& line, std::string&) { return lines.push_back(line), true; }, error));
    EXPECT_EQ(lines, (std::vector<std::string>{"A 1\r", "  B 2", "C#3"}));
}

TEST(DataFileTest, RefusedLineNamesFileAndLine)
{
    const std::string path = writeFile("ok\n# c\nbad\nnever\n");
    std::vector<std::string> lines;
    std::string error;
    EXPECT_FALSE(readDataFile(
        path,
        [&](const std::string& line, std::string& reason) {
            lines.push_back(line);
            reason = "not " + line;
            return line != "bad";
        },
        error));
    EXPECT_EQ(error, "{" + path + "} line 3: not bad");
    EXPECT_EQ(lines, (std::vector<std::string>{"ok", "bad"}));

    EXPECT_FALSE(readDataFile(
        "/no/such/file", [](const std::string&, std::string&) { return true; }, error));
    EXPECT_EQ(error, "cannot read {/no/such/file}");
}
