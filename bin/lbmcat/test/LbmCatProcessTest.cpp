// lbmcat as child processes meeting over a nats-server that the test starts:
// what sub prints of what pub (or this test) sends, exit codes, and a sub
// whose output is gone.
#include <lbm/lbm.h>
#include <lbm/test-support/NatsServer.h>

#include <ZV/utility/core/test-support/ChildProcess.h>

#include <ZV/fixMessage/fixBinMessage/Message.h>

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

// A run of the lbmcat program with pipes on its standard streams.
class Lbmcat : public kre::utility::testsupport::ChildProcess {
public:
    explicit Lbmcat(const std::vector<std::string>& args) : ChildProcess(LBMCAT_PROGRAM, args) {}
};

std::string typeOf(const std::string& line) { return line.substr(0, line.find(' ')); }
std::string field(const std::string& line, const std::string& name)
{
    const size_t at = line.find(' ' + name + '=');
    if (at == std::string::npos) return "";
    const size_t from = at + name.size() + 2;
    return line.substr(from, line.find(' ', from) - from);
}
// The text after the flags field.
std::string textOf(const std::string& line)
{
    const size_t space = line.find(' ', line.find(" flags=") + 1);
    return space == std::string::npos ? "" : line.substr(space + 1);
}

// Starts sub with these arguments and waits until it listens.
void startSub(Lbmcat& sub, const std::string& what)
{
    ASSERT_TRUE(sub.started());
    std::string line;
    ASSERT_TRUE(sub.errLine(line)) << "sub did not start";
    ASSERT_EQ(line, "lbmcat: watching " + what);
}

// Lines of sub up to and including the first EOS.
std::vector<std::string> linesToEos(Lbmcat& sub)
{
    std::vector<std::string> lines;
    for (std::string l; sub.outLine(l);) {
        lines.push_back(l);
        if (typeOf(l) == "EOS") break;
    }
    return lines;
}

class LbmCatProcess : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(_server.running()) << _server.log(); }
    const std::string& url() const { return _server.url(); }

private:
    lbm::testing::NatsServer _server;
};

TEST_F(LbmCatProcess, SubPrintsWhatPubSends)
{
    struct Case {
        const char* topic;
        std::vector<std::string> stores;
        std::vector<std::string> storeLines; // the types sub prints before BOS
        const char* summary;
    };
    const Case cases[] = {
        {"lbmcat.proc.plain", {}, {}, "lbmcat: 3 messages sent on lbmcat.proc.plain"},
        {"lbmcat.proc.stored",
         {"--stores", "lbmcatstore"},
         {"UME_REGISTRATION_SUCCESS_EX", "UME_REGISTRATION_COMPLETE_EX"},
         "lbmcat: 3 messages sent on lbmcat.proc.stored, all stable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.topic);
        Lbmcat byTopic({"sub", "-t", c.topic, "--nats", url()});
        startSub(byTopic, std::string("topic ") + c.topic);
        Lbmcat byPattern({"sub", "-w", std::string("^") + c.topic + "$", "--nats", url()});
        startSub(byPattern, std::string("pattern ^") + c.topic + "$");

        std::vector<std::string> args{"pub", "-t", c.topic, "--nats", url()};
        args.insert(args.end(), c.stores.begin(), c.stores.end());
        Lbmcat pub(args);
        ASSERT_TRUE(pub.started());
        pub.write("8=FIX.4.2;35=D;11=o1;55=IBM;\n");
        pub.write("\n35=D|11=o2|55=MSFT|\r\n");
        pub.write("35=F;11=o3;41=o1\n");
        pub.closeInput();
        EXPECT_EQ(pub.errRest(), std::string(c.summary) + "\n");
        EXPECT_EQ(pub.wait(), 0);

        for (Lbmcat* sub : {&byTopic, &byPattern}) {
            const std::vector<std::string> lines = linesToEos(*sub);
            const size_t n = c.storeLines.size();
            ASSERT_EQ(lines.size(), n + 5) << ::testing::PrintToString(lines);
            for (size_t i = 0; i < n; ++i) EXPECT_EQ(typeOf(lines[i]), c.storeLines[i]) << lines[i];
            EXPECT_EQ(typeOf(lines[n]), "BOS");
            const char* texts[] = {"8=FIX.4.2;35=D;11=o1;55=IBM;", "35=D;11=o2;55=MSFT;", "35=F;11=o3;41=o1"};
            for (size_t i = 0; i < 3; ++i) {
                const std::string& l = lines[n + 1 + i];
                EXPECT_EQ(typeOf(l), "DATA") << l;
                EXPECT_EQ(field(l, "seq"), std::to_string(i)) << l;
                EXPECT_EQ(field(l, "source"), field(lines[n], "source")) << l;
                EXPECT_EQ(field(l, "topic"), c.topic) << l;
                EXPECT_EQ(field(l, "flags"), "0x0") << l;
                EXPECT_EQ(textOf(l), texts[i]);
            }
            EXPECT_EQ(typeOf(lines[n + 4]), "EOS");
            sub->signal(SIGTERM);
            EXPECT_EQ(sub->errRest(), "");
            EXPECT_EQ(sub->wait(), 0);
        }
    }
}

// A source of this process on the server.
class Source {
public:
    Source(const std::string& url, const char* topic)
    {
        lbm_context_attr_t* attr = nullptr;
        lbm_context_attr_create(&attr);
        lbm_context_attr_str_setopt(attr, "bus_transport", "nats");
        lbm_context_attr_str_setopt(attr, "nats_url", url.c_str());
        lbm_context_create(&_ctx, attr);
        lbm_context_attr_delete(attr);
        lbm_topic_t* t = nullptr;
        if (_ctx && lbm_src_topic_alloc(&t, _ctx, topic, nullptr) == LBM_OK)
            lbm_src_create(&_src, _ctx, t, [](lbm_src_t*, int, void*, void*) { return 0; }, nullptr, nullptr);
    }
    ~Source()
    {
        if (_src) lbm_src_delete(_src);
        if (_ctx) lbm_context_delete(_ctx);
    }
    lbm_src_t* src() const noexcept { return _src; }

private:
    lbm_context_t* _ctx = nullptr;
    lbm_src_t* _src = nullptr;
};

TEST_F(LbmCatProcess, BinaryMessagesShownAsText)
{
    Lbmcat sub({"sub", "-t", "lbmcat.proc.bin", "--nats", url()});
    startSub(sub, "topic lbmcat.proc.bin");
    kre::fix::bin::Message m;
    m.setPair(8, "FIX.4.2");
    m.setPair(35, "D");
    m.setPair(11, "b1");
    m.setPair(38, 200);
    const std::string bin = m.asBinBuffer();
    const std::string text = m.asString();
    {
        Source source(url(), "lbmcat.proc.bin");
        ASSERT_NE(source.src(), nullptr) << lbm_errmsg();
        ASSERT_EQ(lbm_src_send(source.src(), bin.data(), bin.size(), LBM_MSG_FLUSH), LBM_OK) << lbm_errmsg();
        // Bytes with the binary prefix but nothing readable behind it.
        const std::string broken = bin.substr(0, 8) + "\x01\x02\x03";
        ASSERT_EQ(lbm_src_send(source.src(), broken.data(), broken.size(), LBM_MSG_FLUSH), LBM_OK) << lbm_errmsg();
    }
    const std::vector<std::string> lines = linesToEos(sub);
    ASSERT_EQ(lines.size(), 4u) << ::testing::PrintToString(lines);
    EXPECT_EQ(textOf(lines[1]), text);
    EXPECT_EQ(textOf(lines[2]), "<unreadable binary FIX, 11 bytes>");
    sub.signal(SIGINT);
    EXPECT_EQ(sub.wait(), 0);
}

TEST_F(LbmCatProcess, SubWhoseOutputIsGoneStopsWithAnError)
{
    Lbmcat sub({"sub", "-t", "lbmcat.proc.gone", "--nats", url()});
    startSub(sub, "topic lbmcat.proc.gone");
    sub.closeOutput();
    Lbmcat pub({"pub", "-t", "lbmcat.proc.gone", "--nats", url()});
    pub.write("35=D;\n");
    pub.closeInput();
    EXPECT_EQ(pub.wait(), 0);
    EXPECT_EQ(sub.errRest(), "lbmcat: cannot write the standard output: Broken pipe\n");
    EXPECT_EQ(sub.wait(), 1);
}

TEST(LbmCatProcessErrors, ExitCodes)
{
    // A server's port once it has gone: nothing listens there.
    std::string gone;
    {
        lbm::testing::NatsServer server;
        ASSERT_TRUE(server.running()) << server.log();
        gone = server.url();
    }
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string firstLine; // of its standard error
    };
    const Case cases[] = {
        {{"pub", "-t", "T", "--nats", gone}, 1, "lbmcat: cannot reach the bus at " + gone + ": "},
        {{"sub", "-w", "^T", "--nats", gone}, 1, "lbmcat: cannot reach the bus at " + gone + ": "},
        {{"pub"}, 2, "lbmcat: pub needs -t TOPIC"},
        {{"sub", "-t", "T", "--stores", "s"}, 2, "lbmcat: option --stores is not for sub"},
        {{"sub", "-w", "(("}, 2, "lbmcat: option -w: the pattern does not compile: "},
        {{"watch"}, 2, "lbmcat: unknown command: watch"},
    };
    for (const auto& c : cases) {
        Lbmcat run(c.args);
        ASSERT_TRUE(run.started());
        run.closeInput();
        const std::string err = run.errRest();
        const std::string where = ::testing::PrintToString(c.args);
        EXPECT_EQ(err.rfind(c.firstLine, 0), 0u) << where << "\n" << err;
        if (c.code == 2) {
            EXPECT_NE(err.find("\nusage: lbmcat pub"), std::string::npos) << where;
        }
        EXPECT_EQ(run.wait(), c.code) << where;
    }
}

}
