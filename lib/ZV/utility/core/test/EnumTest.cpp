#include <ZV/utility/core/Enum.h>
#include <ZV/utility/core/EnumBaseImpl.h>

#include <algorithm>
#include <climits>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EnumTestTypes.h"

using kre::utility::EnumBase;
using kre::utility::EnumBaseImpl;
using kre::utility::EnumT;
using kre::utility::EnumType;
using kre::utility::EnumValue;
using kre::utility::TypedEnum;
using Map = EnumBase::EnumValueToStringMap;
using Entry = EnumBase::EnumEntry;

namespace {

const std::string Invalid = "*** Invalid ***";

EnumType registerPairs(std::initializer_list<std::pair<int, const char*>> pairs, bool ci = false)
{
    Map map;
    if (ci) EnumBase::ignoreCase(map);
    for (const auto& [v, n] : pairs) map[v] = n;
    return EnumBase::registerNewEnumType(map);
}

struct ColourTraits {
    enum Enum { Red = 0, Green = 1, Blue = 2 };
    static void getMapping(Map& map)
    {
        map[Red] = "Red";
        map[Green] = "Green";
        map[Blue] = "Blue";
    }
};
using Colour = EnumT<ColourTraits>;

struct CiColourTraits {
    enum Enum { Cyan = 0, Magenta = 1 };
    static void getMapping(Map& map)
    {
        EnumBase::ignoreCase(map);
        map[Cyan] = "Cyan";
        map[Magenta] = "Magenta";
    }
};
using CiColour = EnumT<CiColourTraits>;

// Starts empty; classes append their names.
struct FieldTraits {
    enum Enum { Invalid = -1 };
    static void getMapping(Map&) {}
};
using FieldEnum = EnumT<FieldTraits>;

struct FieldA {
    static const std::string& className()
    {
        static const std::string name("FieldA");
        return name;
    }
};
struct FieldB {
    static const RWCString& className()
    {
        static const RWCString name("FieldB");
        return name;
    }
};

// Asked for by an ordinary load-time initialiser of this unit, which may run
// before or after the template's own load-time registration.
struct OrderTraits {
    enum Enum { Only = 0 };
    static void getMapping(Map& map) { map[Only] = "Only"; }
};
using OrderEnum = EnumT<OrderTraits>;
struct OrderClass {
    static const std::string& className()
    {
        static const std::string name("OrderClass");
        return name;
    }
};
using OrderTyped = TypedEnum<OrderClass, OrderEnum>;

const EnumType earlyOrderType = OrderEnum::initialize();
const EnumValue earlyOrderValue = OrderTyped::enumValue();

} // namespace

// ---- Registry ------------------------------------------------------------

TEST(EnumRegistry, LoadTimeTypesStartAtOne)
{
    // Every enumeration of this binary registers at load; record 0 is never handed out.
    std::vector<EnumType> types = {Colour::enumType(), CiColour::enumType(), FieldEnum::enumType(),
                                   OrderEnum::enumType(), enumtest::SharedEnum::enumType()};
    std::sort(types.begin(), types.end());
    for (size_t i = 0; i < types.size(); ++i) EXPECT_EQ(types[i], static_cast<EnumType>(i + 1));

    EXPECT_TRUE(Colour::_Initialized);
    EXPECT_TRUE(FieldEnum::_Initialized);
    EXPECT_TRUE((TypedEnum<FieldA, FieldEnum>::_Initialized));
}

TEST(EnumRegistry, TypeZeroAndUnknownTypes)
{
    const Entry* invalidEntry = EnumBase::lookupEntry(-1, 0);
    const EnumBase::EntryVector* invalidVector = EnumBase::lookupEntryVector(-1);
    ASSERT_NE(invalidEntry, nullptr);
    EXPECT_EQ(invalidEntry->_string, "");
    ASSERT_NE(invalidVector, nullptr);
    EXPECT_TRUE(invalidVector->empty());

    // 0 is known but empty; the others are unknown.
    for (EnumType t : {0, -1, -7, 1000000, INT_MAX}) {
        SCOPED_TRACE(t);
        EXPECT_FALSE(EnumBase::isValid(0, t));
        EXPECT_EQ(EnumBase::cardinality(t), 1);
        EXPECT_EQ(EnumBase::all(',', t), "");
        EXPECT_EQ(EnumBase::lookupEnumValue("Red", t), -1);
        EXPECT_EQ(EnumBase::lookupString(0, t), Invalid);
        EXPECT_EQ(EnumBase::lookupEntry(t, 0), invalidEntry) << "one shared invalid entry";
        EXPECT_TRUE(EnumBase::lookupEntryVector(t)->empty());
        if (t != 0) {
            EXPECT_EQ(EnumBase::lookupEntryVector(t), invalidVector);
            EXPECT_EQ(EnumBase::extendEnumType(t, "X"), -1);
            Entry e(0, "X");
            EXPECT_EQ(EnumBase::registerNewEnumEntry(&e, t), -1);
        }
    }
    EXPECT_EQ(&EnumBase::lookupString(-1, -1), &EnumBase::lookupString(5, 0)) << "one shared invalid name";
}

TEST(EnumRegistry, MappingWithNegativeValueRegistersTheRest)
{
    const EnumType t = registerPairs({{-1, "Invalid"}, {0, "Generic"}, {1, "Business"}, {2, "Heartbeat"},
                                      {3, "ProcUnavailable"}, {4, "ConnStatus"}, {5, "ZuvEvozorConnStatus"},
                                      {6, "** Invalid **"}});
    EXPECT_EQ(EnumBase::lookupString(-1, t), Invalid);
    EXPECT_FALSE(EnumBase::isValid(-1, t));
    EXPECT_EQ(EnumBase::lookupEnumValue("Invalid", t), -1);
    EXPECT_EQ(EnumBase::lookupEnumValue("Heartbeat", t), 2);
    EXPECT_EQ(EnumBase::lookupEnumValue("** Invalid **", t), 6);
    EXPECT_EQ(EnumBase::lookupString(5, t), "ZuvEvozorConnStatus");
    EXPECT_EQ(EnumBase::lookupString(7, t), Invalid);
    EXPECT_EQ(EnumBase::cardinality(t), 7);
    EXPECT_EQ(EnumBase::all(',', t),
              "Generic,Business,Heartbeat,ProcUnavailable,ConnStatus,ZuvEvozorConnStatus,** Invalid **,");

    const Entry* e = EnumBase::lookupEntry(t, 3);
    EXPECT_EQ(e->_enum, 3);
    EXPECT_EQ(e->_string, "ProcUnavailable");
    EXPECT_EQ(EnumBase::lookupEntryVector(t)->size(), 7u);
}

TEST(EnumRegistry, ExactNamesAndCaseInsensitiveNames)
{
    const EnumType exact = registerPairs({{0, "ABC"}, {1, "Def"}});
    const EnumType ci = registerPairs({{0, "ABC"}, {1, "Def"}}, true);

    struct Case {
        const char* name;
        EnumValue exact;
        EnumValue ci;
    };
    const Case cases[] = {
        {"ABC", 0, 0}, {"abc", -1, 0}, {"aBc", -1, 0}, {"Def", 1, 1},
        {"DEF", -1, 1}, {"AB", -1, -1}, {"ABCD", -1, -1}, {"", -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EnumBase::lookupEnumValue(c.name, exact), c.exact) << c.name;
        EXPECT_EQ(EnumBase::lookupEnumValue(c.name, ci), c.ci) << c.name;
    }
    EXPECT_EQ(EnumBase::lookupEnumValue(std::string(EnumBaseImpl::ignoreCase()), ci), -1)
        << "the marker is not a name";
    EXPECT_EQ(EnumBase::all(',', ci), "ABC,Def,");
}

TEST(EnumRegistry, CaseInsensitiveNamesShareOneSlot)
{
    const EnumType ci = registerPairs({{0, "ABC"}}, true);
    ASSERT_EQ(EnumBase::registerNewEnumEntry(new Entry(2, "abc"), ci), ci);
    EXPECT_EQ(EnumBase::lookupEnumValue("ABC", ci), 2) << "the name maps to the value registered last";
    EXPECT_EQ(EnumBase::lookupEnumValue("Abc", ci), 2);
    EXPECT_EQ(EnumBase::lookupString(0, ci), "ABC");
    EXPECT_EQ(EnumBase::lookupString(2, ci), "abc");

    // Longer names fold the same way.
    const std::string longName(300, 'Q');
    std::string lower(300, 'q');
    lower[150] = 'Q';
    const EnumValue v = EnumBase::extendEnumType(ci, longName);
    EXPECT_EQ(v, 3);
    EXPECT_EQ(EnumBase::lookupEnumValue(lower, ci), 3);
}

TEST(EnumRegistry, CIHashAndCompareAgree)
{
    EnumBaseImpl::CIHash h;
    EnumBaseImpl::CICompare eq;
    const std::pair<std::string, std::string> same[] = {
        {"abc", "ABC"}, {"MixedCase", "mIXEDcASE"}, {"", ""}, {"a1_B2", "A1_b2"},
        {std::string(200, 'x'), std::string(200, 'X')},
    };
    for (const auto& [a, b] : same) {
        EXPECT_TRUE(eq(a, b)) << a;
        EXPECT_EQ(h(a), h(b)) << a;
    }
    EXPECT_EQ(h("ABC"), qvHashFunction("abc", 3)) << "hash of the lower-cased bytes";
    EXPECT_FALSE(eq("abc", "abd"));
    EXPECT_FALSE(eq("abc", "abcd"));
}

TEST(EnumRegistry, ExtendEnumType)
{
    const EnumType empty = registerPairs({});
    EXPECT_EQ(EnumBase::cardinality(empty), 1) << "a type without names";
    EXPECT_EQ(EnumBase::extendEnumType(empty, "Zero"), 0);
    EXPECT_EQ(EnumBase::extendEnumType(empty, "One"), 1);
    EXPECT_EQ(EnumBase::lookupString(1, empty), "One");

    const EnumType sparse = registerPairs({{1, "a"}, {2, "b"}, {3, "c"}});
    EXPECT_EQ(EnumBase::extendEnumType(sparse, "d"), 4);
    EXPECT_FALSE(EnumBase::isValid(0, sparse));

    // The same name twice: two values, lookup finds the newer.
    EXPECT_EQ(EnumBase::extendEnumType(sparse, "twice"), 5);
    EXPECT_EQ(EnumBase::extendEnumType(sparse, "twice"), 6);
    EXPECT_EQ(EnumBase::lookupEnumValue("twice", sparse), 6);
    EXPECT_EQ(EnumBase::lookupString(5, sparse), "twice");
    EXPECT_EQ(EnumBase::all('|', sparse), "a|b|c|d|twice|twice|");
}

TEST(EnumRegistry, AllAndCardinalityOverGaps)
{
    const EnumType t = registerPairs({{0, "A"}, {2, "C"}});
    EXPECT_EQ(EnumBase::all(',', t), "A,C,");
    EXPECT_EQ(EnumBase::cardinality(t), 3);
    EXPECT_FALSE(EnumBase::isValid(1, t));
    EXPECT_EQ(EnumBase::lookupString(1, t), Invalid);
    EXPECT_EQ(EnumBase::lookupEntry(t, 1), EnumBase::lookupEntry(-1, -1));

    const EnumType six = registerPairs({{0, "a"}, {1, "b"}, {2, "c"}, {3, "d"}, {4, "e"}, {5, "f"}});
    EXPECT_EQ(EnumBase::cardinality(six), 6);
}

TEST(EnumRegistry, RegisterEntryRefusesAndReplaces)
{
    const EnumType t = registerPairs({});
    EXPECT_EQ(EnumBase::registerNewEnumEntry(nullptr, t), -1);
    Entry negative(-3, "neg");
    EXPECT_EQ(EnumBase::registerNewEnumEntry(&negative, t), -1);
    EXPECT_EQ(EnumBase::all(',', t), "");

    ASSERT_EQ(EnumBase::registerNewEnumEntry(new Entry(1, "One"), t), t);
    const std::string& oldName = EnumBase::lookupString(1, t);
    ASSERT_EQ(EnumBase::registerNewEnumEntry(new Entry(1, "Uno"), t), t);
    EXPECT_EQ(EnumBase::lookupString(1, t), "Uno");
    EXPECT_EQ(EnumBase::lookupEnumValue("Uno", t), 1);
    EXPECT_EQ(EnumBase::lookupEnumValue("One", t), 1) << "the replaced name keeps its mapping";
    EXPECT_EQ(oldName, "One") << "a replaced entry stays alive";
}

TEST(EnumRegistry, DerivedEntriesKeepTheirData)
{
    struct WireEntry : Entry {
        WireEntry(EnumValue v, const std::string& n, const std::string& w) : Entry(v, n), _wire(w) {}
        std::string _wire;
    };
    const EnumType t = EnumBase::addEnumType();
    ASSERT_EQ(EnumBase::registerNewEnumEntry(new WireEntry(4, "Four", "4"), t), t);
    const auto* e = dynamic_cast<const WireEntry*>(EnumBase::lookupEntry(t, 4));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->_wire, "4");
    EXPECT_EQ(EnumBase::lookupEnumValue("Four", t), 4);
}

TEST(EnumRegistry, TableGrowsByHundredAndKeepsTypes)
{
    const EnumType before = registerPairs({{0, "kept"}, {3, "also"}});
    const EnumBase::EntryVector* entries = EnumBase::lookupEntryVector(before);
    EnumBase::initialize();  // a later call changes nothing
    EXPECT_EQ(EnumBase::lookupString(3, before), "also");

    const size_t records = EnumBaseImpl::recordCount();
    ASSERT_EQ(records % 100, 0u);
    EnumType t = EnumBase::addEnumType();
    while (static_cast<size_t>(t) < records) {
        EXPECT_EQ(EnumBaseImpl::recordCount(), records);
        t = EnumBase::addEnumType();
    }
    EXPECT_EQ(static_cast<size_t>(t), records);
    EXPECT_EQ(EnumBaseImpl::recordCount(), records + 100);
    EXPECT_EQ(EnumBase::addEnumType(), t + 1) << "numbers keep counting after the growth";

    EXPECT_EQ(EnumBase::lookupString(0, before), "kept");
    EXPECT_EQ(EnumBase::lookupEnumValue("also", before), 3);
    EXPECT_EQ(EnumBase::lookupEntryVector(before), entries) << "records stay in place when the table grows";
    EXPECT_EQ(entries->size(), 4u);
    EXPECT_EQ(Colour("Blue").value(), 2);
    EXPECT_EQ(EnumBase::extendEnumType(t, "first"), 0) << "a type in the grown part works";
}

// ---- EnumT ---------------------------------------------------------------

TEST(EnumT, InitializeRegistersOnce)
{
    const EnumType t = Colour::initialize();
    EXPECT_GT(t, 0);
    EXPECT_EQ(Colour::initialize(), t);
    EXPECT_EQ(Colour::enumType(), t);
    EXPECT_EQ(EnumBase::all(',', t), "Red,Green,Blue,");
    EXPECT_EQ(Colour::all(','), "Red,Green,Blue,");
    EXPECT_EQ(Colour::cardinality(), 3);

    Map map;
    Colour::getMapping(map);
    EXPECT_EQ(map.size(), 3u);
    static_assert(sizeof(Colour) == 2 * sizeof(int), "a value and a type, nothing more");
}

TEST(EnumT, ValuesAndNames)
{
    struct Case {
        Colour c;
        EnumValue value;
        bool valid;
        const char* name;
    };
    const Case cases[] = {
        {Colour(ColourTraits::Green), 1, true, "Green"},
        {Colour(std::string("Blue")), 2, true, "Blue"},
        {Colour(std::string("blue")), -1, false, "*** Invalid ***"},
        {Colour(std::string("Purple")), -1, false, "*** Invalid ***"},
        {Colour(7), 7, false, "*** Invalid ***"},  // not checked on construction
        {Colour(-4), -4, false, "*** Invalid ***"},
        {Colour(), -1, false, "*** Invalid ***"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.c.value(), c.value);
        EXPECT_EQ(c.c.type(), Colour::enumType());
        EXPECT_EQ(c.c.isValid(), c.valid);
        EXPECT_EQ(Colour::isValid(c.value), c.valid);
        EXPECT_EQ(c.c.asString(), c.name);
    }

    Colour c(0, CiColour::enumType());
    EXPECT_EQ(c.asString(), "Cyan") << "(value, type) is taken as passed";
    c.set("Green");
    EXPECT_EQ(c.value(), 1);
    EXPECT_EQ(c.type(), Colour::enumType());
    c.set("nothing");
    EXPECT_EQ(c.value(), -1);
    EXPECT_FALSE(c.isValid());
}

TEST(EnumT, Comparison)
{
    const Colour red(ColourTraits::Red);
    EXPECT_TRUE(red == ColourTraits::Red);
    EXPECT_TRUE(red == 0);
    EXPECT_TRUE(0 == red);
    EXPECT_TRUE(red != 1);
    EXPECT_TRUE(red == Colour(std::string("Red")));
    EXPECT_TRUE(red != Colour(ColourTraits::Blue));
    EXPECT_EQ(Colour::Invalid, -1);
}

TEST(EnumT, CaseInsensitiveTraits)
{
    EXPECT_EQ(CiColour(std::string("CYAN")).value(), 0);
    EXPECT_EQ(CiColour(std::string("magenta")).asString(), "Magenta");
    EXPECT_EQ(CiColour::all(','), "Cyan,Magenta,");
    EXPECT_EQ(CiColour(std::string("Yellow")).value(), -1);
}

// ---- TypedEnum -----------------------------------------------------------

TEST(TypedEnum, ClassesAppendTheirNames)
{
    using A = TypedEnum<FieldA, FieldEnum>;
    using B = TypedEnum<FieldB, FieldEnum>;
    // Both register at load, in whichever order the loader runs them.
    const std::set<EnumValue> values = {A::enumValue(), B::enumValue()};
    EXPECT_EQ(values, (std::set<EnumValue>{0, 1}));
    EXPECT_EQ(A::initialize(), A::enumValue());
    EXPECT_EQ(EnumBase::lookupString(A::enumValue(), FieldEnum::enumType()), "FieldA");
    EXPECT_EQ(EnumBase::lookupString(B::enumValue(), FieldEnum::enumType()), "FieldB");
    EXPECT_EQ(FieldEnum::cardinality(), 2);

    const B b;
    EXPECT_EQ(b.value(), B::enumValue());
    EXPECT_EQ(b.type(), FieldEnum::enumType());
    EXPECT_EQ(b.asString(), "FieldB");
    EXPECT_EQ(FieldEnum(std::string("FieldA")), A());
}

TEST(TypedEnum, TwoUnitsAppendOnce)
{
    using enumtest::SharedEnum;
    using enumtest::SharedTyped;
    EXPECT_EQ(SharedTyped::enumValue(), 1) << "after the traits' own value 0";
    EXPECT_EQ(enumtest::sharedValueSeenBySecondUnit(), 1);
    EXPECT_EQ(SharedEnum::all(','), "First,SharedClass,");
}

TEST(TypedEnum, EarlyLoadTimeUseRegistersOnce)
{
    EXPECT_EQ(earlyOrderType, OrderEnum::enumType());
    EXPECT_EQ(earlyOrderValue, 1);
    EXPECT_EQ(OrderTyped::enumValue(), 1);
    EXPECT_EQ(OrderEnum::all(','), "Only,OrderClass,");
}
