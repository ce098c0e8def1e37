// The command line, the input lines, the rendering, and pub and sub on the
// in-process bus.
#include <lbmcat/LbmCat.h>
#include <lbmcat/Run.h>

#include <ZV/fixMessage/fixBinMessage/Message.h>
#include <lbm/lbm_test.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using lbmcat::Mode;
using lbmcat::ParseResult;

ParseResult parse(std::vector<const char*> args)
{
    args.insert(args.begin(), "lbmcat");
    return lbmcat::parseArgs(static_cast<int>(args.size()), args.data());
}

struct GoodArgs {
    std::vector<const char*> args;
    Mode mode;
    std::string topic, pattern;
    std::vector<std::string> stores;
    std::string nats;
};

TEST(LbmCatArgs, AcceptedCommandLines)
{
    const GoodArgs cases[] = {
        {{"pub", "-t", "T"}, Mode::Pub, "T", "", {}, ""},
        {{"pub", "--nats", "nats://127.0.0.1:4222", "-t", "A.B"}, Mode::Pub, "A.B", "", {}, "nats://127.0.0.1:4222"},
        {{"pub", "-t", "T", "--stores", "s1"}, Mode::Pub, "T", "", {"s1"}, ""},
        {{"pub", "-t", "T", "--stores", "s1,s2:7,s3:0:1"}, Mode::Pub, "T", "", {"s1", "s2:7", "s3:0:1"}, ""},
        {{"sub", "-t", "T"}, Mode::Sub, "T", "", {}, ""},
        {{"sub", "-w", "^ORD\\..*", "--nats", "nats://h:1"}, Mode::Sub, "", "^ORD\\..*", {}, "nats://h:1"},
        // A value that looks like an option is still the value.
        {{"sub", "-t", "-x"}, Mode::Sub, "-x", "", {}, ""},
    };
    for (const auto& c : cases) {
        const ParseResult r = parse(c.args);
        const std::string where = c.args[0] + std::string(" ") + c.args[1] + " " + c.args[2];
        ASSERT_EQ(r.error, "") << where;
        EXPECT_FALSE(r.help) << where;
        EXPECT_EQ(r.options.mode, c.mode) << where;
        EXPECT_EQ(r.options.topic, c.topic) << where;
        EXPECT_EQ(r.options.pattern, c.pattern) << where;
        EXPECT_EQ(r.options.stores, c.stores) << where;
        EXPECT_EQ(r.options.natsUrl, c.nats) << where;
    }
}

TEST(LbmCatArgs, UsageErrors)
{
    const std::pair<std::vector<const char*>, std::string> cases[] = {
        {{}, "no command given"},
        {{"cat"}, "unknown command: cat"},
        {{"pub"}, "pub needs -t TOPIC"},
        {{"sub"}, "sub needs -t TOPIC or -w PATTERN"},
        {{"pub", "-t"}, "option -t needs a value"},
        {{"pub", "-t", ""}, "option -t needs a value"},
        {{"sub", "--nats"}, "option --nats needs a value"},
        {{"pub", "-t", "A", "-t", "B"}, "option -t given twice"},
        {{"pub", "-t", "T", "-w", "P"}, "option -w is not for pub"},
        {{"sub", "-t", "T", "--stores", "s"}, "option --stores is not for sub"},
        {{"sub", "-t", "T", "-w", "P"}, "options -t and -w exclude each other"},
        {{"pub", "-t", "T", "--verbose"}, "unknown option: --verbose"},
        {{"pub", "-t", "T", "extra"}, "unexpected argument: extra"},
        {{"pub", "-t", "T", "--stores", "a,,b"}, "--stores: empty store name in \"a,,b\""},
        {{"pub", "-t", "T", "--stores", "a,"}, "--stores: empty store name in \"a,\""},
    };
    for (const auto& [args, error] : cases) EXPECT_EQ(parse(args).error, error) << error;

    const std::string bad = parse({"sub", "-w", "ORD(("}).error;
    EXPECT_EQ(bad.rfind("option -w: the pattern does not compile: ", 0), 0u) << bad;
}

TEST(LbmCatArgs, Help)
{
    for (auto args : {std::vector<const char*>{"-h"}, {"--help"}, {"pub", "--help"}, {"sub", "-t", "T", "-h"}}) {
        const ParseResult r = parse(args);
        EXPECT_TRUE(r.help);
        EXPECT_EQ(r.error, "");
    }
    EXPECT_NE(lbmcat::usage().find("lbmcat pub -t TOPIC"), std::string::npos);
}

TEST(LbmCatLines, SeparatorsBecomeSoh)
{
    const std::pair<std::string, std::string> cases[] = {
        {"8=FIX.4.2;35=D;55=IBM;", "8=FIX.4.2\x01" "35=D\x01" "55=IBM\x01"},
        {"8=FIX.4.2|35=D|55=IBM|", "8=FIX.4.2\x01" "35=D\x01" "55=IBM\x01"},
        {"35=D;55=IBM|54=1", "35=D\x01" "55=IBM\x01" "54=1"},
        {"35=D\x01" "55=IBM\x01", "35=D\x01" "55=IBM\x01"},
        {"35=D;\r", "35=D\x01"},
        {"", ""},
        {"\r", ""},
        {"  \t ", ""},
    };
    for (const auto& [line, text] : cases) EXPECT_EQ(lbmcat::fixTextOfLine(line), text) << line;
}

// The order as the FIX model's log form writes it.
const std::string BinaryOrderText = "8=FIX.4.2;35=D;38=100;54=1;7001=x;55=IBM;10=000;";
std::string binaryOrder()
{
    kre::fix::bin::Message m;
    m.setPair(8, "FIX.4.2");
    m.setPair(35, "D");
    m.setPair(55, "IBM");
    m.setPair(38, 100);
    m.setPair(54, '1');
    m.setPair(7001, "x");
    return m.asBinBuffer();
}

TEST(LbmCatRender, PayloadTexts)
{
    const std::string bin = binaryOrder();
    ASSERT_EQ(kre::fix::bin::TagValueGroup::getEncoding(bin), kre::fix::bin::TagValueGroup::Binary);
    // A valid prefix with a pair that runs past the end.
    std::string broken = bin.substr(0, 8) + std::string("\x07\x00\x00\x00\x40\x00\x00\x00", 8);
    const std::pair<std::string, std::string> cases[] = {
        {"8=FIX.4.2\x01" "35=D\x01" "55=IBM\x01", "8=FIX.4.2;35=D;55=IBM;"},
        {"58=two\nlines\x7f\x01", "58=two\\x0Alines\\x7F;"},
        {bin, BinaryOrderText},
        {broken, "<unreadable binary FIX, 16 bytes>"},
        // Too short to hold the binary prefix's first word: text.
        {"\x0C\xB1", "\\x0C\xB1"},
        {"", ""},
    };
    for (const auto& [data, text] : cases) EXPECT_EQ(lbmcat::payloadText(data.data(), data.size()), text) << text;
}

lbm_msg_t message(int type, const std::string& data)
{
    lbm_msg_t m{};
    m.type = type;
    m.data = data.data();
    m.len = data.size();
    m.sequence_number = 7;
    m.source = "TCP:10.0.0.1:14371[1]";
    m.topic_name = "ORD.A";
    return m;
}

TEST(LbmCatRender, MessageLines)
{
    lbm_msg_ume_registration_ex_t reg{};
    reg.flags = LBM_MSG_UME_REGISTRATION_SUCCESS_EX_FLAG_OLD;
    reg.src_registration_id = 3;
    reg.rcv_registration_id = 4;
    reg.sequence_number = 9;
    reg.store_index = 1;
    reg.store = "s2";
    lbm_msg_ume_registration_complete_ex_t done{};
    done.sequence_number = 12;
    const std::string regBytes(reinterpret_cast<const char*>(&reg), sizeof reg);
    const std::string doneBytes(reinterpret_cast<const char*>(&done), sizeof done);

    const std::string head = " seq=7 source=TCP:10.0.0.1:14371[1] topic=ORD.A flags=";
    struct Case {
        int type;
        int flags;
        std::string data;
        std::string line;
    };
    const Case cases[] = {
        {LBM_MSG_DATA, 0, "35=D\x01", "DATA" + head + "0x0 35=D;"},
        {LBM_MSG_DATA, LBM_MSG_FLAG_RETRANSMIT, "35=D\x01", "DATA" + head + "0x8 35=D;"},
        {LBM_MSG_DATA, 0, binaryOrder(), "DATA" + head + "0x0 " + BinaryOrderText},
        {LBM_MSG_REQUEST, 0, "35=F\x01", "REQUEST" + head + "0x0 35=F;"},
        {LBM_MSG_DATA, 0, std::string("35=D\0", 5), "DATA" + head + "0x0 35=D\\x00"},
        {LBM_MSG_BOS, 0, "", "BOS" + head + "0x0"},
        {LBM_MSG_EOS, 0, "", "EOS" + head + "0x0"},
        {LBM_MSG_UNRECOVERABLE_LOSS, 0, "", "UNRECOVERABLE_LOSS" + head + "0x0"},
        {LBM_MSG_UME_REGISTRATION_ERROR, 0, std::string("store 0 down\0", 13),
         "UME_REGISTRATION_ERROR" + head + "0x0 store 0 down"},
        {LBM_MSG_UME_REGISTRATION_SUCCESS_EX, 0, regBytes,
         "UME_REGISTRATION_SUCCESS_EX" + head
             + "0x0 store=s2 store_index=1 src_registration_id=3 rcv_registration_id=4 sequence_number=9 flags=0x1"},
        {LBM_MSG_UME_REGISTRATION_COMPLETE_EX, 0, doneBytes,
         "UME_REGISTRATION_COMPLETE_EX" + head + "0x0 sequence_number=12 flags=0x0"},
        // A record too short for its type is not read.
        {LBM_MSG_UME_REGISTRATION_SUCCESS_EX, 0, "xy", "UME_REGISTRATION_SUCCESS_EX" + head + "0x0 <record of 2 bytes>"},
        {99, 0x2000, "", "TYPE99" + head + "0x2000"},
    };
    for (const auto& c : cases) {
        lbm_msg_t m = message(c.type, c.data);
        m.flags = c.flags;
        EXPECT_EQ(lbmcat::renderMessage(m), c.line);
    }
}

// Lines a watch handed out, waited for.
class Lines {
public:
    lbmcat::Watch::Sink sink()
    {
        return [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(_mutex);
            _lines.push_back(line);
            _cv.notify_all();
        };
    }
    // At least n lines (a generous bound only keeps a broken bus from
    // hanging the run).
    std::vector<std::string> await(size_t n)
    {
        std::unique_lock<std::mutex> lock(_mutex);
        _cv.wait_for(lock, std::chrono::seconds(20), [&] { return _lines.size() >= n; });
        return _lines;
    }

private:
    std::mutex _mutex;
    std::condition_variable _cv;
    std::vector<std::string> _lines;
};

std::string typeOf(const std::string& line) { return line.substr(0, line.find(' ')); }
// The text after the flags field; "" when there is none.
std::string textOf(const std::string& line)
{
    const size_t flags = line.find(" flags=");
    const size_t space = line.find(' ', flags + 1);
    return space == std::string::npos ? "" : line.substr(space + 1, line.size() - space - 2);
}

lbmcat::Options options(Mode mode, std::string topic, std::vector<std::string> stores = {})
{
    lbmcat::Options o;
    o.mode = mode;
    o.topic = std::move(topic);
    o.stores = std::move(stores);
    return o;
}

class LbmCatInProcess : public ::testing::Test {
protected:
    void TearDown() override { lbm_test_fail_clear(); }
};

TEST_F(LbmCatInProcess, PubToSubInOrderBosFirst)
{
    Lines lines;
    std::string error;
    auto watch = lbmcat::Watch::open(options(Mode::Sub, "lbmcat.plain"), lines.sink(), error);
    ASSERT_TRUE(watch) << error;

    std::istringstream in("8=FIX.4.2;35=D;11=a;\n\n35=D|11=b|\r\n35=F;11=c;41=a;\n");
    std::ostringstream err;
    EXPECT_EQ(lbmcat::publish(options(Mode::Pub, "lbmcat.plain"), in, err), lbmcat::ExitOk);
    EXPECT_EQ(err.str(), "lbmcat: 3 messages sent on lbmcat.plain\n");

    const auto got = lines.await(5);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(typeOf(got[0]), "BOS");
    const char* texts[] = {"8=FIX.4.2;35=D;11=a;", "35=D;11=b;", "35=F;11=c;41=a;"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(typeOf(got[i + 1]), "DATA") << got[i + 1];
        EXPECT_NE(got[i + 1].find(" seq=" + std::to_string(i) + " "), std::string::npos) << got[i + 1];
        EXPECT_NE(got[i + 1].find(" topic=lbmcat.plain flags=0x0 "), std::string::npos) << got[i + 1];
        EXPECT_EQ(textOf(got[i + 1]), texts[i]);
        EXPECT_EQ(got[i + 1].back(), '\n');
    }
    EXPECT_EQ(typeOf(got[4]), "EOS");
}

TEST_F(LbmCatInProcess, PubWithStoresWaitsForEveryMessageStable)
{
    Lines lines;
    std::string error;
    auto watch = lbmcat::Watch::open(options(Mode::Sub, "lbmcat.stored"), lines.sink(), error);
    ASSERT_TRUE(watch) << error;
    // Held stable until the publisher has sent everything, so that its wait matters.
    ASSERT_EQ(lbm_test_set_stability_delay(nullptr, 20000), LBM_OK);

    std::istringstream in("35=D;11=a;\n35=D;11=b;\n");
    std::ostringstream err;
    const int rc = lbmcat::publish(options(Mode::Pub, "lbmcat.stored", {"lbmcat-s1", "lbmcat-s2"}), in, err);
    lbm_test_set_stability_delay(nullptr, 0);
    EXPECT_EQ(rc, lbmcat::ExitOk) << err.str();
    EXPECT_EQ(err.str(), "lbmcat: 2 messages sent on lbmcat.stored, all stable\n");

    const auto got = lines.await(6);
    ASSERT_GE(got.size(), 6u);
    EXPECT_EQ(typeOf(got[0]), "UME_REGISTRATION_SUCCESS_EX");
    EXPECT_NE(got[0].find(" store=lbmcat-s1 store_index=0 "), std::string::npos) << got[0];
    EXPECT_EQ(typeOf(got[1]), "UME_REGISTRATION_SUCCESS_EX");
    EXPECT_NE(got[1].find(" store=lbmcat-s2 store_index=1 "), std::string::npos) << got[1];
    EXPECT_EQ(typeOf(got[2]), "UME_REGISTRATION_COMPLETE_EX");
    EXPECT_EQ(typeOf(got[3]), "BOS");
    EXPECT_EQ(textOf(got[4]), "35=D;11=a;");
    EXPECT_EQ(textOf(got[5]), "35=D;11=b;");
}

TEST_F(LbmCatInProcess, PubWithStoresFailsWhenMessagesStayInFlight)
{
    ASSERT_EQ(lbm_test_set_stability_delay(nullptr, LBM_TEST_STABILITY_HOLD), LBM_OK);
    std::istringstream in("35=D;11=a;\n35=D;11=b;\n");
    std::ostringstream err;
    const int rc = lbmcat::publish(options(Mode::Pub, "lbmcat.held", {"lbmcat-s1"}), in, err,
                                   std::chrono::milliseconds(200));
    lbm_test_set_stability_delay(nullptr, 0);
    EXPECT_EQ(rc, lbmcat::ExitBus);
    EXPECT_EQ(err.str(), "lbmcat: 2 messages sent on lbmcat.held\n"
                         "lbmcat: 2 of 2 messages did not become stable\n");
}

TEST_F(LbmCatInProcess, WildcardWatchNamesEachTopic)
{
    Lines lines;
    lbmcat::Options o = options(Mode::Sub, "");
    o.pattern = "^lbmcat\\.wild\\.";
    std::string error;
    auto watch = lbmcat::Watch::open(o, lines.sink(), error);
    ASSERT_TRUE(watch) << error;
    for (const char* topic : {"lbmcat.wild.A", "lbmcat.other", "lbmcat.wild.B"}) {
        std::istringstream in(std::string("58=") + topic + ";\n");
        std::ostringstream err;
        ASSERT_EQ(lbmcat::publish(options(Mode::Pub, topic), in, err), lbmcat::ExitOk) << err.str();
    }
    const auto got = lines.await(6);
    ASSERT_EQ(got.size(), 6u);
    std::vector<std::string> data;
    for (const auto& l : got)
        if (typeOf(l) == "DATA") data.push_back(l.substr(l.find(" topic=")));
    EXPECT_EQ(data, (std::vector<std::string>{" topic=lbmcat.wild.A flags=0x0 58=lbmcat.wild.A;\n",
                                              " topic=lbmcat.wild.B flags=0x0 58=lbmcat.wild.B;\n"}));
}

TEST_F(LbmCatInProcess, BusFailuresExitOne)
{
    struct Case {
        const char* name;
        std::vector<std::string> stores;
        const char* failing; // function made to fail, or a store taken down
        bool storeDown;
        std::string message;
    };
    const Case cases[] = {
        {"context", {}, "lbm_context_create", false, "lbmcat: cannot open the bus: no bus here\n"},
        {"source", {}, "lbm_src_create", false, "lbmcat: cannot publish on lbmcat.fail: no bus here\n"},
        {"send", {}, "lbm_src_send_ex", false, "lbmcat: message 1 not sent: no bus here\n"},
        {"stores down", {"lbmcat-down"}, "lbmcat-down", true,
         "lbmcat: the stores refused the source (store 0 registration failed: store down)\n"},
    };
    for (const auto& c : cases) {
        if (c.storeDown)
            ASSERT_EQ(lbm_test_store_down(c.failing), LBM_OK);
        else
            ASSERT_EQ(lbm_test_fail_next(c.failing, 1, 77, "no bus here"), LBM_OK);
        std::istringstream in("35=D;\n");
        std::ostringstream err;
        EXPECT_EQ(lbmcat::publish(options(Mode::Pub, "lbmcat.fail", c.stores), in, err), lbmcat::ExitBus) << c.name;
        // The failure is the last line, after the count of what went out.
        const std::string text = err.str();
        ASSERT_GE(text.size(), c.message.size()) << text;
        EXPECT_EQ(text.substr(text.size() - c.message.size()), c.message) << c.name;
        if (c.storeDown) lbm_test_store_up(c.failing);
        lbm_test_fail_clear();
    }

    ASSERT_EQ(lbm_test_fail_next("lbm_rcv_create", 1, 77, "no bus here"), LBM_OK);
    std::string error;
    Lines lines;
    EXPECT_FALSE(lbmcat::Watch::open(options(Mode::Sub, "lbmcat.fail"), lines.sink(), error));
    EXPECT_EQ(error, "cannot watch lbmcat.fail: no bus here");
}

TEST_F(LbmCatInProcess, RefusedStoreIsAUsageError)
{
    std::istringstream in("35=D;\n");
    std::ostringstream err;
    EXPECT_EQ(lbmcat::publish(options(Mode::Pub, "lbmcat.badstore", {"s:x"}), in, err), lbmcat::ExitUsage);
    EXPECT_EQ(err.str().rfind("lbmcat: --stores: store \"s:x\" refused: ", 0), 0u) << err.str();
}

}
