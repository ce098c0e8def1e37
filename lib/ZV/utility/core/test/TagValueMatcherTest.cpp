#include <ZV/utility/core/TagValueMatcher.h>

#include <toolkit/QVLog.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

using kre::utility::TagValueCriteria;
using kre::utility::TagValueCriteriaExpr;
using kre::utility::TagValueMatcher;

namespace {

// Messages as tag text -> value text.
struct MapDataMatcher {
    using SubscriberID = std::string;
    using Message = std::map<std::string, std::string>;

    static bool getValue(const std::string& tag, std::string& value, const Message* message)
    {
        auto it = message->find(tag);
        if (it == message->end()) return false;
        value = it->second;
        return true;
    }
};

using Matcher = TagValueMatcher<MapDataMatcher>;

const MapDataMatcher::Message Order{{"38", "100"}, {"44", "50.25"}, {"54", "1"}, {"55", "IBM"}, {"58", "a=b"}};

struct Case {
    const char* criteria;
    bool matches;
};

}

TEST(TagValueMatcher, CriteriaAgainstOneMessage)
{
    const Case cases[] = {
        {"55=IBM", true},
        {"55=MSFT", false},
        {"55=ibm", false},
        {"55!=MSFT", true},
        {"55!=IBM", false},
        {"38>50", true},
        {"38>100", false},
        {"38>=100", true},
        {"38<=99.5", false},
        {"38<1e3", true},
        {"44<50.3", true},
        {"44>50.25", false},
        {"38>50;55=IBM", true},
        {"38>50;55=MSFT", false},
        {"55=MSFT|38=100", true},
        {"55=MSFT|38=99", false},
        {"55=MSFT;38=100|54=1;44>=50", true},
        // A tag without a value holds no condition, a differing one neither.
        {"99=x", false},
        {"99!=x", false},
        {"38=100;99!=x", false},
        // A number comparison with a value that is not a number does not hold.
        {"55>5", false},
        // Empty pieces are skipped.
        {"38>50;", true},
        {";;38=100;;", true},
        {"|55=MSFT|38=100|", true},
        // Only the first comparison splits the condition.
        {"58=a=b", true},
    };
    for (const Case& c : cases) {
        Matcher m("|", ";", "=");
        EXPECT_TRUE(m.registerSubscription("s", "", c.criteria)) << c.criteria;
        EXPECT_EQ(m.matchedSubscriberExists(Order), c.matches) << c.criteria;
    }
}

TEST(TagValueMatcher, OtherDelimiters)
{
    Matcher m("||", "&&", ":");
    EXPECT_EQ(m.getCriteriaORDelimitor(), "||");
    EXPECT_EQ(m.getCriteriaANDDelimitor(), "&&");
    EXPECT_EQ(m.getCriteriaTAGDelimitor(), ":");
    EXPECT_TRUE(m.registerSubscription("s", "", "38:99&&55:IBM||54:1&&38>=100"));
    EXPECT_TRUE(m.matchedSubscriberExists(Order));
    // "=" is no equality here: the condition has no comparison.
    QVScopedLogCapture capture;
    EXPECT_FALSE(m.registerSubscription("t", "", "55=IBM"));
}

TEST(TagValueMatcher, MalformedCriteriaAreRefusedAndMatchNothing)
{
    const char* refused[] = {
        "",        ";",       "|;|",   "55",     "=IBM",   "55=",       "38>abc",
        "38>nan",  "38>inf",  "38>",   "55 IBM", "55=IBM;38", "55=IBM|=x", "38!5",
    };
    for (const char* text : refused) {
        QVScopedLogCapture capture;
        Matcher m("|", ";", "=");
        EXPECT_FALSE(m.registerSubscription("bad", "id", text)) << text;
        // Kept, so that the operator sees it, but it never matches.
        EXPECT_EQ(m.numberSubscribers(), 1u) << text;
        EXPECT_FALSE(m.matchedSubscriberExists(Order)) << text;
        ASSERT_EQ(capture.size(), 1u) << text;
        const QVLogRecord record = capture.records()[0];
        EXPECT_EQ(record.priority, QVLog::Warning);
        EXPECT_NE(record.text.find("subscription [bad] id [id] matches nothing: criteria [" + std::string(text) + "]"),
                  std::string::npos)
            << record.text;

        // A later subscription still matches.
        EXPECT_TRUE(m.registerSubscription("bad", "", "55=IBM"));
        EXPECT_TRUE(m.matchedSubscriberExists(Order)) << text;
    }
}

TEST(TagValueMatcher, RefusalsSayWhy)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", "criteria []: no condition"},
        {"55=IBM;38", "criteria [55=IBM;38]: condition [38] has no comparison"},
        {"=IBM", "criteria [=IBM]: condition [=IBM] names no tag"},
        {"55=", "criteria [55=]: condition [55=] has no value"},
        {"38>abc", "criteria [38>abc]: condition [38>abc] compares with [abc], which is not a number"},
    };
    for (const auto& [text, error] : cases) {
        TagValueCriteriaExpr e;
        EXPECT_FALSE(e.set(text, "|", ";", "="));
        EXPECT_FALSE(e.isValid());
        EXPECT_EQ(e.error(), error);
        EXPECT_FALSE(e.match([](const std::string&, std::string& v) {
            v = "x";
            return true;
        }));
    }
    TagValueCriteriaExpr e;
    EXPECT_FALSE(e.set("55=IBM", "", ";", "="));
    EXPECT_EQ(e.error(), "criteria [55=IBM]: a delimiter is empty");
    // A later good text makes the expression valid again.
    EXPECT_TRUE(e.set("55=IBM", "|", ";", "="));
    EXPECT_TRUE(e.error().empty());
}

TEST(TagValueMatcher, CriteriaParsing)
{
    TagValueCriteriaExpr e;
    // Two comparisons at one place: the longer wins.
    const std::tuple<const char*, TagValueCriteria::Enum, const char*, const char*> cases[] = {
        {"38>=5", TagValueCriteria::GreaterEqual, "38", "5"}, {"38<=5", TagValueCriteria::LessEqual, "38", "5"},
        {"38!=5", TagValueCriteria::NotEqual, "38", "5"},     {"38>5", TagValueCriteria::Greater, "38", "5"},
        {"38<5", TagValueCriteria::Less, "38", "5"},          {"38=>5", TagValueCriteria::Equal, "38", ">5"},
    };
    for (const auto& [text, type, tag, value] : cases) {
        TagValueCriteria c;
        ASSERT_TRUE(e.parseCriteria(text, "=", c)) << text;
        EXPECT_EQ(c.type(), type) << text;
        EXPECT_EQ(c.tag(), tag) << text;
        EXPECT_EQ(c.value(), value) << text;
        // The operator texts give the condition back (Equal's is the "=" used here).
        if (type != TagValueCriteria::Equal) {
            EXPECT_EQ(std::string(tag) + TagValueCriteria::symbol(type) + value, text);
        }
        EXPECT_TRUE(c.isUsable()) << text;
    }
    TagValueCriteria c(TagValueCriteria::Greater, "1", "2");
    EXPECT_FALSE(e.parseCriteria("38", "=", c));
    EXPECT_EQ(c.tag(), "1");
    ASSERT_TRUE(e.setCriteria("38>5", TagValueCriteria::Equal, ">", c));
    EXPECT_EQ(c.type(), TagValueCriteria::Equal);
    EXPECT_EQ(c.value(), "5");
    EXPECT_FALSE(e.setCriteria("38", TagValueCriteria::Less, ">", c));
    // A number comparison with a text parses, but cannot be used.
    ASSERT_TRUE(e.setCriteria("38>x", TagValueCriteria::Less, ">", c));
    EXPECT_FALSE(c.isUsable());
    EXPECT_FALSE(c.holds("1"));
    EXPECT_TRUE(c.value("7"));
    EXPECT_TRUE(c.holds("1"));
}

TEST(TagValueMatcher, WithoutSubscriptionsNothingMatches)
{
    Matcher m("|", ";", "=");
    EXPECT_FALSE(m.matchedSubscriberExists(Order));
    EXPECT_FALSE(m.matchedSubscriberExists({}));
    EXPECT_EQ(m.numberSubscribers(), 0u);
    EXPECT_FALSE(m.hasSubscription("s"));
}

TEST(TagValueMatcher, EqualNamesAreKeptInRegistrationOrder)
{
    Matcher m("|", ";", "=");
    EXPECT_TRUE(m.registerSubscription("s", "55=MSFT"));
    EXPECT_TRUE(m.registerSubscription("a", "54=2"));
    EXPECT_TRUE(m.registerSubscription("s", "38=100"));
    EXPECT_EQ(m.numberSubscribers(), 3u);
    EXPECT_TRUE(m.matchedSubscriberExists(Order));

    std::ostringstream one;
    m.printSubscription("s", one);
    EXPECT_EQ(one.str(), "s [] 55=MSFT\ns [] 38=100\n");
    std::ostringstream all;
    m.printAllSubscriptions(all);
    EXPECT_EQ(all.str(), "a [] 54=2\ns [] 55=MSFT\ns [] 38=100\n");

    Matcher::SubscriberIDSet names{"x"};
    EXPECT_EQ(m.getMatchedSubscribers(Order, names), 1u);
    EXPECT_EQ(names, (Matcher::SubscriberIDSet{"s", "x"}));
}

TEST(TagValueMatcher, ReRegistrationAndRemoval)
{
    Matcher m("|", ";", "=");
    EXPECT_TRUE(m.registerSubscription("s", "id1", "55=MSFT"));
    EXPECT_TRUE(m.registerSubscription("s", "id2", "54=2"));
    EXPECT_FALSE(m.matchedSubscriberExists(Order));
    EXPECT_TRUE(m.isSubscribed("s", "id1"));
    EXPECT_FALSE(m.isSubscribed("s", "id3"));

    // The same name and identifier take the new criteria.
    EXPECT_TRUE(m.registerSubscription("s", "id1", "55=IBM"));
    EXPECT_EQ(m.numberSubscribers(), 2u);
    EXPECT_TRUE(m.matchedSubscriberExists(Order));
    // Criteria that do not parse replace as well: the old ones are gone.
    QVScopedLogCapture capture;
    EXPECT_FALSE(m.registerSubscription("s", "id1", "55"));
    EXPECT_EQ(m.numberSubscribers(), 2u);
    EXPECT_FALSE(m.matchedSubscriberExists(Order));
    std::ostringstream text;
    m.printSubscription("s", text);
    EXPECT_EQ(text.str(), "s [id1] 55 (refused: criteria [55]: condition [55] has no comparison)\ns [id2] 54=2\n");

    // An empty identifier always adds.
    EXPECT_TRUE(m.registerSubscription("s", "38=100"));
    EXPECT_TRUE(m.registerSubscription("s", "38=100"));
    EXPECT_EQ(m.numberSubscribers(), 4u);

    EXPECT_EQ(m.removeSubscription("s", "id2"), 1u);
    EXPECT_FALSE(m.isSubscribed("s", "id2"));
    EXPECT_EQ(m.removeSubscription("s", ""), 2u);
    EXPECT_FALSE(m.matchedSubscriberExists(Order));
    EXPECT_EQ(m.removeSubscription("nobody"), 0u);
    EXPECT_EQ(m.removeSubscription("s"), 1u);
    EXPECT_EQ(m.numberSubscribers(), 0u);
    EXPECT_FALSE(m.hasSubscription("s"));
}

TEST(TagValueMatcher, ValueFunctorReadsTheMessage)
{
    auto get = Matcher::getValueFunctor(Order);
    std::string v;
    EXPECT_TRUE(get("55", v));
    EXPECT_EQ(v, "IBM");
    EXPECT_FALSE(get("99", v));
}

TEST(TagValueMatcherConcurrency, RegistrationsAndMatches)
{
    Matcher m("|", ";", "=");
    ASSERT_TRUE(m.registerSubscription("base", "55=IBM;38>=100"));
    const MapDataMatcher::Message other{{"55", "MSFT"}, {"38", "7"}};

    constexpr int Writers = 3;
    constexpr int Readers = 3;
    constexpr int Rounds = 2000;
    std::atomic<bool> wrong{false};
    std::atomic<int> writersDone{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < Writers; ++w) {
        threads.emplace_back([&, w] {
            for (int i = 0; i < Rounds; ++i) {
                const std::string name = "w" + std::to_string(w);
                const std::string id = std::to_string(i % 5);
                // Never matches `other`: only the message it was made for.
                if (!m.registerSubscription(name, id, "55=MSFT;38=" + std::to_string(1000 + i))) wrong = true;
                if (i % 3 == 0 && m.removeSubscription(name, id) != 1) wrong = true;
            }
            ++writersDone;
        });
    }
    for (int r = 0; r < Readers; ++r) {
        threads.emplace_back([&] {
            do {
                if (!m.matchedSubscriberExists(Order)) wrong = true;
                if (m.matchedSubscriberExists(other)) wrong = true;
                Matcher::SubscriberIDSet names;
                m.getMatchedSubscribers(Order, names);
                if (names != Matcher::SubscriberIDSet{"base"}) wrong = true;
            } while (writersDone.load() < Writers);
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_FALSE(wrong.load());
    // Each writer ends with its five identifiers, minus those removed last.
    for (int w = 0; w < Writers; ++w) {
        const std::string name = "w" + std::to_string(w);
        for (int id = 0; id < 5; ++id) {
            // The identifier's last round decides whether it was removed.
            int last = Rounds - 1;
            while (last % 5 != id) --last;
            EXPECT_EQ(m.isSubscribed(name, std::to_string(id)), last % 3 != 0) << name << " " << id;
        }
    }
}
