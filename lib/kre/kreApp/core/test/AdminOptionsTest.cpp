#include <kre/kreApp/core/AdminOptions.h>

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace kre::app::core::admin;

namespace {

// The declarations of a command like the engine's: a mandatory positional
// instance, an optional positional filter, a level, repeatable symbols, a
// verbose flag and a numeric count.
class Declared : public ::testing::Test {
protected:
    Declared() : options("disp_test")
    {
        EXPECT_TRUE(options.addOption<std::string>("instance", "the instance", optional::no, positional::yes));
        EXPECT_TRUE(options.addOption<std::string>("f,filter", "a filter", optional::yes, positional::yes));
        EXPECT_TRUE(options.addOption<std::string>("l,level", "the level", optional::yes, positional::no));
        EXPECT_TRUE(options.addMultipleOptions<std::string>("mdSymbol", "a symbol", optional::yes));
        EXPECT_TRUE(options.addFlag("v,verbose", "more output"));
        EXPECT_TRUE(options.addOption<int>("n,count", "how many", optional::yes, positional::no));
    }
    AdminOptions options;
};

} // namespace

TEST(OptionNameTest, Forms)
{
    struct Case {
        const char* text;
        bool valid;
        const char* shortForm;
        const char* longForm;
    };
    const Case cases[] = {
        {"l,level", true, "l", "level"},     {"t,tag-values", true, "t", "tag-values"},
        {"mdSymbol", true, "", "mdSymbol"},  {"format", true, "", "format"},
        {"x,max_size", true, "x", "max_size"}, {"2fa", true, "", "2fa"},
        {"", false, "", ""},                 {",", false, "", ""},
        {",level", false, "", ""},           {"l,", false, "", ""},
        {"lv,level", false, "", ""},         {"1,level", false, "", ""},
        {"a,b,c", false, "", ""},            {"-level", false, "", ""},
        {"level name", false, "", ""},       {"_level", false, "", ""},
    };
    for (const Case& c : cases) {
        const OptionName name(c.text);
        EXPECT_EQ(name.is_valid(), c.valid) << c.text;
        EXPECT_EQ(name.has_short_form(), *c.shortForm != '\0') << c.text;
        EXPECT_EQ(name.get_short_form(), c.shortForm) << c.text;
        EXPECT_EQ(name.get_long_form(), c.longForm) << c.text;
    }
}

TEST(AdminOptionsTest, ShortAndLongOptionalOption)
{
    AdminOptions options("disp_book");
    EXPECT_TRUE(options.addOption<std::string>("l,level", "book level", optional::yes, positional::no));
    EXPECT_TRUE(options.hasOption("level"));
    EXPECT_TRUE(options.hasOption("l"));
    RWCString longForm;
    EXPECT_TRUE(options.getLongForm("l", longForm));
    EXPECT_EQ(longForm, "level");
    EXPECT_FALSE(options.getPositionalOptionAtIndex(0, longForm)) << "not positional";
    EXPECT_FALSE(options.isFlag("level"));
    EXPECT_FALSE(options.canHaveMultipleValues("level"));
    AdminArgs args(&options);
    RWCString error;
    EXPECT_TRUE(args.parse({}, error)) << "not mandatory";

    // A second declaration of the long form, even with another short form.
    const RWCString usage = options.usage();
    const RWCString details = options.details();
    EXPECT_FALSE(options.addOption<std::string>("v,level", "again", optional::no, positional::yes));
    EXPECT_FALSE(options.addMultipleOptions<std::string>("level", "again", optional::no));
    EXPECT_FALSE(options.addFlag("level", "again"));
    EXPECT_FALSE(options.hasOption("v"));
    EXPECT_FALSE(options.getPositionalOptionAtIndex(0, longForm));
    EXPECT_EQ(options.usage(), usage);
    EXPECT_EQ(options.details(), details);
    EXPECT_TRUE(args.parse({}, error)) << "still not mandatory";

    // Malformed names record nothing.
    EXPECT_FALSE(options.addOption<std::string>("lv,bad", "x", optional::yes, positional::no));
    EXPECT_FALSE(options.addMultipleOptions<std::string>("", "x", optional::yes));
    EXPECT_FALSE(options.addFlag("a,b,c", "x"));
    EXPECT_FALSE(options.hasOption("bad"));
    EXPECT_EQ(options.usage(), usage);
}

TEST_F(Declared, PositionalOptionsInDeclarationOrder)
{
    RWCString longForm;
    ASSERT_TRUE(options.getPositionalOptionAtIndex(0, longForm));
    EXPECT_EQ(longForm, "instance");
    ASSERT_TRUE(options.getPositionalOptionAtIndex(1, longForm));
    EXPECT_EQ(longForm, "filter");
    EXPECT_FALSE(options.getPositionalOptionAtIndex(2, longForm));
    EXPECT_FALSE(options.getPositionalOptionAtIndex(-1, longForm));
    EXPECT_TRUE(options.canHaveMultipleValues("mdSymbol"));
    EXPECT_TRUE(options.isFlag("v"));
    EXPECT_EQ(options.adminName(), "disp_test");
}

TEST_F(Declared, UsageAndDetailTexts)
{
    EXPECT_EQ(options.usage(), "Usage: disp_test --instance <value> [-f|--filter <value>] [-l|--level <value>] "
                               "[--mdSymbol <value> ...] [-v|--verbose] [-n|--count <value>]");
    EXPECT_EQ(options.details(), "  --instance <value>  the instance (mandatory, positional)\n"
                                 "  -f, --filter <value>  a filter (positional)\n"
                                 "  -l, --level <value>  the level\n"
                                 "  --mdSymbol <value>  a symbol (repeatable)\n"
                                 "  -v, --verbose  more output\n"
                                 "  -n, --count <value>  how many\n");
    AdminOptions bare("threads");
    EXPECT_EQ(bare.usage(), "Usage: threads");
    EXPECT_EQ(bare.details(), "");
    bare.addUsageDetails(OptionName("d,depth"), "levels shown", "5", flag::no, multiple::no, positional::no,
                         optional::yes);
    EXPECT_EQ(bare.details(), "  -d, --depth <value>  levels shown (default: 5)\n");
    EXPECT_EQ(OptionName("s,sym").format_description("x", flag::no, multiple::yes, positional::yes, optional::no),
              "  -s, --sym <value>  x (mandatory, repeatable, positional)");
}

TEST(AdminOptionsTest, TextValidatorAcceptsEveryTextAndOtherTypesReportConversion)
{
    const ValidatorT<std::string> text;
    RWCString error("unchanged");
    for (const char* value : {"", "abc", "-5", "a b"}) {
        EXPECT_TRUE(text.validate(value, error)) << value;
        EXPECT_EQ(error, "unchanged");
    }
    const ValidatorT<int> number;
    EXPECT_TRUE(number.validate("42", error));
    EXPECT_FALSE(number.validate("forty", error));
    EXPECT_EQ(error, "could not convert from string to argument type");
}

// Requests against the declarations: what parses, into which option, and
// the error text of what does not.
TEST_F(Declared, ParsingTable)
{
    using Values = std::map<std::string, std::string>;
    struct Case {
        QVAdminCommandArgList args;
        const char* error;  // null: parses
        Values values;      // single values expected (flags as "")
        std::vector<std::string> symbols;
        bool help = false;
    };
    const Case cases[] = {
        {{"i1"}, nullptr, {{"instance", "i1"}}, {}},
        {{"i1", "f1"}, nullptr, {{"instance", "i1"}, {"filter", "f1"}}, {}},
        {{"--instance", "i1", "f1"}, nullptr, {{"instance", "i1"}, {"filter", "f1"}}, {}},
        {{"--filter=f1", "i1"}, nullptr, {{"instance", "i1"}, {"filter", "f1"}}, {}},
        {{"i1", "--level=3"}, nullptr, {{"instance", "i1"}, {"level", "3"}}, {}},
        {{"-l", "3", "i1"}, nullptr, {{"instance", "i1"}, {"level", "3"}}, {}},
        {{"-l=3", "--instance=i1"}, nullptr, {{"instance", "i1"}, {"level", "3"}}, {}},
        {{"-l", "-3", "i1"}, nullptr, {{"instance", "i1"}, {"level", "-3"}}, {}},
        {{"-5"}, nullptr, {{"instance", "-5"}}, {}},
        {{"--", "--level", "-v"}, nullptr, {{"instance", "--level"}, {"filter", "-v"}}, {}},
        {{"i1", "--mdSymbol", "IBM", "--mdSymbol=AAPL", "--mdSymbol", "MSFT"},
         nullptr,
         {{"instance", "i1"}},
         {"IBM", "AAPL", "MSFT"}},
        {{"i1", "--mdSymbol", "IBM", "AAPL", "-v", "f1"},
         nullptr,
         {{"instance", "i1"}, {"verbose", ""}, {"filter", "f1"}},
         {"IBM", "AAPL"}},
        {{"i1", "--mdSymbol=IBM", "f1"}, nullptr, {{"instance", "i1"}, {"filter", "f1"}}, {"IBM"}},
        {{"i1", "-v"}, nullptr, {{"instance", "i1"}, {"verbose", ""}}, {}},
        {{"i1", "--verbose", "-v"}, nullptr, {{"instance", "i1"}, {"verbose", ""}}, {}},
        {{"i1", "-n", "7"}, nullptr, {{"instance", "i1"}, {"count", "7"}}, {}},
        {{"-h"}, nullptr, {}, {}, true},
        {{"i1", "--help", "--nope"}, nullptr, {}, {}, true},
        {{}, "Missing mandatory option {instance}", {}, {}},
        {{"-l", "3"}, "Missing mandatory option {instance}", {}, {}},
        {{"i1", "--nope"}, "Unknown option {nope}", {}, {}},
        {{"i1", "-x"}, "Unknown option {x}", {}, {}},
        {{"i1", "-l"}, "Option {level} needs a value", {}, {}},
        {{"i1", "--verbose=yes"}, "Option {verbose} takes no value", {}, {}},
        {{"i1", "-l", "1", "--level", "2"}, "Option {level} given more than once", {}, {}},
        {{"i1", "f1", "extra"}, "Unexpected argument {extra}", {}, {}},
        {{"i1", "--count", "many"},
         "Invalid value {many} for option {count}: could not convert from string to argument type",
         {},
         {}},
    };
    for (const Case& c : cases) {
        const std::string label = c.args.asString(" ");
        AdminArgs args(&options);
        RWCString error;
        const bool parsed = args.parse(c.args, error);
        if (c.error) {
            EXPECT_FALSE(parsed) << label;
            EXPECT_EQ(error, c.error) << label;
            EXPECT_EQ(args.numberOfOptionsSet(), 0u) << label << ": nothing kept";
            continue;
        }
        ASSERT_TRUE(parsed) << label << ": " << error;
        EXPECT_EQ(args.isHelp(), c.help) << label;
        if (c.help) continue;
        for (const auto& [name, value] : c.values) {
            EXPECT_TRUE(args.hasOption(name)) << label << " " << name;
            if (options.isFlag(name)) continue;
            std::string text;
            EXPECT_TRUE(args.getValue<std::string>(name, text)) << label << " " << name;
            EXPECT_EQ(text, value) << label << " " << name;
        }
        EXPECT_EQ(args.numberOfOptionsSet(), c.values.size() + (c.symbols.empty() ? 0 : 1)) << label;
        EXPECT_EQ(args.getFlag("verbose"), c.values.count("verbose") != 0) << label;
        EXPECT_EQ(args.getFlag("v"), c.values.count("verbose") != 0) << label;
        std::vector<std::string> symbols;
        EXPECT_EQ(args.getMultipleValues<std::string>("mdSymbol", symbols), !c.symbols.empty()) << label;
        EXPECT_EQ(symbols, c.symbols) << label;
    }
}

TEST_F(Declared, TypedReads)
{
    AdminArgs args(&options);
    RWCString error;
    ASSERT_TRUE(args.parse({"i1", "-l", "3", "--mdSymbol", "A", "--mdSymbol", "B", "--mdSymbol", "C", "-n", "12"},
                           error));
    int count = 0;
    EXPECT_TRUE(args.getValue<int>("count", count));
    EXPECT_EQ(count, 12);
    std::string text;
    EXPECT_FALSE(args.getValue<std::string>("l", text)) << "values are read by long form";
    EXPECT_FALSE(args.getValue<std::string>("filter", text)) << "not given";
    EXPECT_FALSE(args.getFlag("verbose"));
    EXPECT_FALSE(args.getFlag("level")) << "not a flag";

    // Appended after what the vector held.
    std::vector<std::string> symbols{"kept"};
    EXPECT_TRUE(args.getMultipleValues<std::string>("mdSymbol", symbols));
    EXPECT_EQ(symbols, (std::vector<std::string>{"kept", "A", "B", "C"}));
    // A single-valued option is never read as repeatable.
    std::vector<std::string> levels;
    EXPECT_FALSE(args.getMultipleValues<std::string>("level", levels));
    EXPECT_TRUE(levels.empty());
    EXPECT_FALSE(args.getMultipleValues<std::string>("nope", levels));

    // A repeatable option that is absent.
    AdminArgs none(&options);
    ASSERT_TRUE(none.parse({"i1"}, error));
    EXPECT_FALSE(none.getMultipleValues<std::string>("mdSymbol", levels));
    EXPECT_EQ(none.getAdminOptions(), &options);
}

TEST(AdminOptionsTest, HelpFormsThatACommandDeclaresAreItsOwn)
{
    AdminOptions options("cmd");
    ASSERT_TRUE(options.addOption<std::string>("h,host", "a host", optional::yes, positional::no));
    AdminArgs args(&options);
    RWCString error;
    ASSERT_TRUE(args.parse({"-h", "server1"}, error)) << error;
    EXPECT_FALSE(args.isHelp());
    std::string host;
    EXPECT_TRUE(args.getValue<std::string>("host", host));
    EXPECT_EQ(host, "server1");
    ASSERT_TRUE(args.parse({"--help"}, error));
    EXPECT_TRUE(args.isHelp());

    AdminOptions own("cmd2");
    ASSERT_TRUE(own.addFlag("help", "my own help"));
    AdminArgs ownArgs(&own);
    ASSERT_TRUE(ownArgs.parse({"--help"}, error));
    EXPECT_FALSE(ownArgs.isHelp());
    EXPECT_TRUE(ownArgs.getFlag("help"));
    EXPECT_FALSE(ownArgs.parse({"-h"}, error));
    EXPECT_EQ(error, "Unknown option {h}");
}

TEST(AdminOptionsTest, ConstraintsAndMissingDeclarations)
{
    AdminOptions options("cmd");
    ASSERT_TRUE(options.addOption<std::string>("l,level", "a level", optional::yes, positional::no));
    options.addConstraint(new Node("level"));
    options.addConstraint(nullptr);
    AdminArgs args(&options);
    RWCString error;
    EXPECT_FALSE(args.parse({}, error));
    EXPECT_EQ(error, "Options do not satisfy {level}");
    EXPECT_TRUE(args.parse({"-l", "1"}, error));

    AdminArgs undeclared(nullptr);
    EXPECT_TRUE(undeclared.parse({}, error));
    EXPECT_FALSE(undeclared.parse({"x"}, error));
    EXPECT_EQ(error, "No options declared");
    std::vector<std::string> out;
    EXPECT_FALSE(undeclared.getMultipleValues<std::string>("x", out));
    EXPECT_FALSE(undeclared.getFlag("x"));
}

TEST(RuntimeAdminTextsTest, NamesOptionsHeaderAndTimeFormat)
{
    EXPECT_EQ(kre::rt::header::threadInfoHeader,
              (std::vector<std::string>{"Context", "TID", "CPU(s)", "NumaNode", "Priority", "MaxPriority",
                                        "Scheduler", "Setup"}));
    EXPECT_EQ(kre::rt::threadsAdminName, "threads");
    EXPECT_EQ(kre::rt::processAdminName, "procs");
    EXPECT_EQ(kre::rt::validateAdminName, "validate");
    EXPECT_EQ(kre::rt::threadsOptions.adminName(), "threads");
    EXPECT_EQ(kre::rt::processOptions.adminName(), "procs");
    EXPECT_EQ(kre::rt::validateOptions.adminName(), "validate");
    for (const AdminOptions* o : {&kre::rt::threadsOptions, &kre::rt::processOptions, &kre::rt::validateOptions}) {
        EXPECT_EQ(o->details(), "") << o->adminName();
        EXPECT_EQ(o->usage(), "Usage: " + o->adminName().std());
    }
    EXPECT_EQ(kre::app::core::HoursMinutesSecondsSlash4Zone, "%H:%M:%S %m/%d/%Y %Z");
}
