// An operator's command line over the administration server's socket,
// through a component's four handler threads, back as one reply built by
// the engine's aggregator.
#include <kre/zarnEngine/endpointOM/AdminUtility.h>

#include <app/AdminClient.h>
#include <app/AdminServer.h>
#include <kre/wlt/core/test/WLTTestSupport.h>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace wlttest;
using kre::pool::OM::admin::AnswerFailureText;
using kre::pool::OM::admin::multiHandlersAgg;

namespace {

constexpr int Handlers = 4;

struct Served {
    Rig rig{Handlers};
    AdminServer server{rig.adminMgr};
    std::mutex mutex;
    std::set<std::thread::id> threads;

    Served()
    {
        for (int i = 0; i < Handlers; ++i)
            rig.addText("disp_book", [this, i](RWCString, QVAdminCommandArgList args) {
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    threads.insert(std::this_thread::get_id());
                }
                return "book of h" + std::to_string(i) + " for " + args.asString(" ") + "\n";
            }, multiHandlersAgg, {i});
        EXPECT_TRUE(server.start());
    }
    std::string ask(const std::string& line)
    {
        const std::optional<std::string> reply = AdminClient::request("127.0.0.1", server.port(), line);
        return reply.value_or("<no reply>");
    }
};

TEST(AdminCommandEndToEndConcurrency, OneLineFourHandlerThreadsOneReply)
{
    Served served;
    EXPECT_EQ(served.ask("disp_book --mdSymbol XYZ"), "book of h0 for --mdSymbol XYZ \n"
                                                      "book of h1 for --mdSymbol XYZ \n"
                                                      "book of h2 for --mdSymbol XYZ \n"
                                                      "book of h3 for --mdSymbol XYZ ");
    EXPECT_EQ(served.threads.size(), static_cast<size_t>(Handlers));
    EXPECT_EQ(served.threads.count(std::this_thread::get_id()), 0u);
    EXPECT_EQ(served.ask("help disp_book"), "Usage: disp_book");
}

// A handler that fails to answer still lets the operator hear of it.
TEST(AdminCommandEndToEndConcurrency, FailingHandlerStillAnswers)
{
    struct Case {
        const char* name;
        std::function<void(Rig&)> breakHandler2;
        std::vector<std::string> hooks;
    };
    const Case cases[] = {
        {"throws",
         [](Rig& rig) {
             rig.addText("trigger_cross",
                         [](RWCString, QVAdminCommandArgList) -> std::string { throw std::runtime_error("no book"); },
                         multiHandlersAgg, {2});
         },
         {"pre", "exception:no book", "post"}},
        {"returns without closing its slot",
         [](Rig& rig) {
             rig.handler(2).adminFunctions().registerAction<std::string>(
                 "trigger_cross", [](RWCString, QVAdminCommandArgList, List<std::string>::ElementPtr) {},
                 WLTAdminFunctionMgr::Async<std::string>::Aggregator(), WLTAdminFunctionMgr::Preprocessor(),
                 WLTRIEPkgPtr());
         },
         {"pre", "post"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Served served;
        served.rig.addText("trigger_cross", answerAny, multiHandlersAgg, {0, 1, 3});
        c.breakHandler2(served.rig);
        EXPECT_EQ(served.ask("trigger_cross --mdSymbol XYZ"), AnswerFailureText);
        EXPECT_EQ(served.rig.handler(2).calls(), c.hooks);
    }
}

// Several operators at once: every reply complete, aggregated on whichever
// handler thread let go last.
TEST(AdminCommandEndToEndConcurrency, ManyOperatorsAtOnce)
{
    Served served;
    const std::string expected = served.ask("disp_book A");
    std::vector<std::thread> operators;
    std::vector<int> good(4, 0);
    for (int o = 0; o < 4; ++o)
        operators.emplace_back([&, o] {
            AdminClient client;
            if (!client.connect("127.0.0.1", served.server.port())) return;
            for (int round = 0; round < 25; ++round) {
                std::string reply;
                if (client.command("disp_book A", reply) && reply == expected) ++good[static_cast<size_t>(o)];
            }
        });
    for (auto& t : operators) t.join();
    EXPECT_EQ(good, std::vector<int>(4, 25));
}

} // namespace
