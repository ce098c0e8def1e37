#include <kre/zarnEngine/endpointOM/AdminUtility.h>

#include <QVBase/QVSingleton.h>
#include <kre/zarnEngine/endpointOM/WriterUtil.h>
#include <toolkit/QVLog.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/optional.hpp>

using namespace kre::pool::OM::admin;
using kre::pool::OM::WriterFactory;

namespace {

using Tuple = WLTAdminMgrTraits::Tuple;

// One slot as the aggregators see it.
template <class R>
struct Slot {
    enum State { Answered, Failed, NotPresent } state;
    boost::optional<R> value;
};

template <class R>
Slot<R> answered(const R& value)
{
    return Slot<R>{Slot<R>::Answered, value};
}

template <class R>
Slot<R> failed()
{
    return Slot<R>{Slot<R>::Failed, boost::none};
}

template <class R>
Slot<R> notPresent()
{
    return Slot<R>{Slot<R>::NotPresent, boost::none};
}

// One entry per inner list; an empty inner list is a request that reached
// no handler.
template <class R>
AggList<R> build(const std::vector<std::vector<Slot<R>>>& entries)
{
    AggList<R> list;
    for (const auto& entry : entries) {
        list.push_back(typename AggList<R>::value_type(Tuple("cmd", QVAdminCommandArgList{}), {}));
        auto& slots = boost::get<1>(list.back());
        for (const Slot<R>& s : entry) {
            WLTIOU<R> slot;
            if (s.state == Slot<R>::Answered)
                slot.close(*s.value);
            else if (s.state == Slot<R>::Failed)
                slot.setException();
            else
                slot.setCmdNotPresent();
            slots.push_back(slot);
        }
    }
    return list;
}

const QVAdminCommandArgList NoArgs;

TEST(AdminAggregatorTest, FailureTexts)
{
    EXPECT_STREQ(RouteFailureText, "Error: WLT failed to route event");
    EXPECT_STREQ(AnswerFailureText, "Error: function did not close IOU, or threw exception");
}

TEST(AdminAggregatorTest, MultiHandlersAgg)
{
    using S = std::string;
    struct Case {
        const char* name;
        std::vector<std::vector<Slot<S>>> entries;
        std::string reply;
    };
    const Case cases[] = {
        {"three equal answers", {{answered<S>("A"), answered<S>("A"), answered<S>("A")}}, "A"},
        {"different answers joined", {{answered<S>("A"), answered<S>(""), answered<S>("B")}}, "AB"},
        {"no answers", {}, ""},
        {"a request that reached no handler", {{answered<S>("A")}, {}}, RouteFailureText},
        {"a slot that never closed", {{answered<S>("A"), failed<S>(), answered<S>("B")}}, AnswerFailureText},
        {"not present ends the collection", {{answered<S>("A"), notPresent<S>(), failed<S>()}, {}}, "A"},
        {"equal answers over two requests", {{answered<S>("x")}, {answered<S>("x")}}, "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(multiHandlersAgg("disp_book", NoArgs, build(c.entries)), c.reply);
    }
}

TEST(AdminAggregatorTest, SingleHandlerAdminResultAggregator)
{
    using P = SingleHandlerResultPair;
    struct Case {
        const char* name;
        std::vector<std::vector<Slot<P>>> entries;
        std::string reply;
    };
    const Case cases[] = {
        {"nobody found the order: the last answer",
         {{answered(P(false, "a")), answered(P(false, "b")), answered(P(false, "c"))}},
         "c"},
        {"the handler that found it",
         {{answered(P(false, "a")), answered(P(true, "found")), answered(P(false, "c"))}},
         "found"},
        {"nothing dispatched", {}, ""},
        {"a request that reached no handler", {{}}, RouteFailureText},
        {"a slot that never closed", {{answered(P(true, "found")), failed<P>()}}, AnswerFailureText},
        {"not present shortens the list", {{answered(P(false, "a")), notPresent<P>(), answered(P(true, "z"))}}, "a"},
        {"not present before a failure", {{notPresent<P>(), failed<P>()}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(singleHandlerAdminResultAggregator("disp_client_order", NoArgs, build(c.entries)), c.reply);
    }
}

// A table writer whose output is what it adopted, in order.
struct ListWriter : kre::writer::StrStreamWriter {
    std::string text;
    std::string asString() const override { return text; }
    std::string type() const override { return "testListWriter"; }
    void adopt(StrStreamWriter& other) override { text += other.asString() + ";"; }
};

WriterResult table(const std::string& text)
{
    auto* w = new ListWriter;
    w->text = text;
    return WriterResult(w, QVExplicitInit());
}

TEST(AdminAggregatorTest, NonAggAggregator)
{
    QVSingleton<WriterFactory>::instance().registerCreator("testListWriter",
                                                           WriterFactory::DefaultCreator<ListWriter>::value());
    using V = NonAggAdminResult;
    struct Case {
        const char* name;
        std::vector<std::vector<Slot<V>>> entries;
        std::string reply;
    };
    const Case cases[] = {
        {"every handler the same error", {{answered<V>("no such order"), answered<V>("no such order")}},
         "no such order\n"},
        {"an error message hides the tables", {{answered<V>("bad filter"), answered<V>(table("T1"))}}, "bad filter\n"},
        {"an info message is left out of the tables",
         {{answered<V>(Message("nothing here", Message::Info)), answered<V>(table("T1"))}},
         "T1;"},
        {"tables merged in answer order", {{answered<V>(table("T1")), answered<V>(table("T2"))}}, "T1;T2;"},
        {"nil messages only", {{answered<V>(Message("quiet", Message::Nil))}}, ""},
        {"nothing dispatched", {}, ""},
        {"a request that reached no handler", {{}}, RouteFailureText},
        {"a slot that never closed", {{answered<V>(table("T1")), failed<V>()}}, AnswerFailureText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nonAggAggregator("disp_client_orders", NoArgs, build(c.entries)), c.reply);
    }
}

struct UnknownWriter : kre::writer::StrStreamWriter {
    std::string type() const override { return "noSuchWriterKind"; }
};

TEST(AdminAggregatorTest, NonAggAggregatorUnmergeableTable)
{
    QVScopedLogCapture log;
    const AggList<NonAggAdminResult> answers =
        build<NonAggAdminResult>({{answered<NonAggAdminResult>(WriterResult(new UnknownWriter, QVExplicitInit()))}});
    const std::string reply = nonAggAggregator("disp_client_orders", NoArgs, answers);
    EXPECT_EQ(reply.rfind("Assertion thrown from KREWriter: ", 0), 0u) << reply;
    EXPECT_NE(reply.find("lhs_ && rhs_"), std::string::npos) << reply;
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].priority, QVLog::Error);
}

// Copies of answers: a pair keeps both parts, a table answer shares the writer.
TEST(AdminAggregatorTest, AnswerCopies)
{
    WLTIOU<SingleHandlerResultPair> pair;
    pair.close(SingleHandlerResultPair(true, "text"));
    const WLTIOU<SingleHandlerResultPair> pairCopy = pair;
    EXPECT_EQ(pairCopy.redeem(), SingleHandlerResultPair(true, "text"));

    const WriterResult writer = table("T");
    WLTIOU<NonAggAdminResult> variant;
    variant.close(writer);
    const WLTIOU<NonAggAdminResult> variantCopy = variant;
    EXPECT_EQ(boost::get<WriterResult>(variantCopy.redeem()).get(), writer.get());
    EXPECT_EQ(writer.references(), 3);

    const NonAggAdminResult text(std::string("plain"));
    const Message& message = boost::get<Message>(text);
    EXPECT_EQ(message.level(), Message::Error);
    EXPECT_EQ(static_cast<const std::string&>(message), "plain");
}

} // namespace
