#include <kre/kreApp/core/ComponentTraits.h>
#include <kre/kreApp/core/EventTraits.h>
#include <kre/kreApp/core/LogModeTraits.h>
#include <kre/kreApp/core/PlugInTraits.h>
#include <kre/kreApp/core/ThreadTraits.h>

#include <algorithm>
#include <set>
#include <string>

#include <gtest/gtest.h>

using namespace kre::app::core;
using kre::utility::EnumBase;
using kre::utility::EnumType;
using kre::utility::TypedEnum;

namespace {

template <class E>
void expectRegisteredOnce()
{
    const EnumType t = E::initialize();
    EXPECT_GT(t, 0);
    EXPECT_EQ(E::initialize(), t);
    EXPECT_EQ(E::enumType(), t);
    EXPECT_TRUE(E::_Initialized) << "registered at load";
}

// Stand-in event classes: the event template will answer className() the same way.
struct SampleEvent;
struct OtherEvent;

} // namespace

template <>
struct kre::app::core::EventClassName<SampleEvent> {
    static constexpr const char* text = "SampleEvent";
};

namespace {

struct SampleEvent {
    static const RWCString& className() { return eventClassName<SampleEvent>(); }
};
struct OtherEvent {
    static const RWCString& className() { return eventClassName<WLTFunctionEvent<int>>(); }
};
struct OtherAnswerEvent {
    static const RWCString& className() { return eventClassName<WLTFunctionEvent<std::string>>(); }
};

} // namespace

TEST(AppEnums, EachRegistersOnceWithItsOwnType)
{
    expectRegisteredOnce<EventType>();
    expectRegisteredOnce<EventPriority>();
    expectRegisteredOnce<ThreadType>();
    expectRegisteredOnce<LogMode>();
    expectRegisteredOnce<PlugInType>();
    expectRegisteredOnce<ComponentType>();

    const std::set<EnumType> types = {EventType::enumType(), EventPriority::enumType(), ThreadType::enumType(),
                                      LogMode::enumType(),   PlugInType::enumType(),    ComponentType::enumType()};
    EXPECT_EQ(types.size(), 6u);
    EXPECT_EQ(ResourceType::enumType(), ComponentType::enumType());
}

TEST(AppEnums, NamedEnumerations)
{
    EXPECT_EQ(ThreadType::all(','), "CompatibleThread,NewThread,LowLatencyThread,");
    EXPECT_EQ(ThreadType(ThreadTypeTraits::LowLatencyThread).asString(), "LowLatencyThread");
    EXPECT_EQ(ThreadType(std::string("NewThread")).value(), 1);
    EXPECT_EQ(ThreadType(std::string("newthread")).value(), -1) << "names are exact";

    EXPECT_EQ(EventPriority::all(','), "Lowest,Low,Medium,High,Highest,");
    EXPECT_EQ(EventPriority(EventPriorityTraits::Medium).asString(), "Medium");
    EXPECT_EQ(EventPriority(std::string("Medium")).value(), 2);

    EXPECT_EQ(LogMode::all(','), "Debug,LogIncoming,LogOutgoing,");
    EXPECT_EQ(LogMode::cardinality(), LogModeTraits::ExtendedEnumOffSet);
}

TEST(AppEnums, ClassEnumerationsStartEmpty)
{
    // The plug-in traits add no names: every plug-in name is appended by its
    // class (the plug-in tests of this binary append theirs).
    EnumBase::EnumValueToStringMap plugInNames;
    PlugInEnumTraits::getMapping(plugInNames);
    EXPECT_TRUE(plugInNames.empty());
    // Nor do the component traits: the only component names of this binary
    // are those of the resource tests' classes, appended by each class.
    EnumBase::EnumValueToStringMap componentNames;
    ComponentEnumTraits::getMapping(componentNames);
    EXPECT_TRUE(componentNames.empty());
    for (int v = 0; v < ComponentType::cardinality(); ++v)
        EXPECT_EQ(ComponentType(v).asString().rfind("TestResource", 0), 0u) << v;
    EXPECT_EQ(PlugInType::Invalid, -1);
    EXPECT_FALSE(ComponentType::isValid(-1));
}

TEST(AppEnums, ClassNames)
{
    const std::pair<const RWCString*, const char*> names[] = {
        {&eventClassName<AdminEvent>(), "AdminEvent"},
        {&eventClassName<kre::app::timer::TimerEvent>(), "TimerEvent"},
        {&eventClassName<kre::md::UpdateEvent>(), "MarketDataUpdateEvent"},
        {&eventClassName<kre::md::ErrorEvent>(), "MarketDataErrorEvent"},
        {&eventClassName<kre::product::ProductChangeEvent>(), "ProductChangeEvent"},
        {&eventClassName<kre::app::filter::DataEvent>(), "FilterDataEvent"},
        {&eventClassName<kre::app::filter::ConnStatusEvent>(), "FilterConnStatusEvent"},
        {&eventClassName<kre::pool::OM::InternalEvent>(), "ZarnInternalEvent"},
        {&eventClassName<WLTFunctionEvent<bool>>(), "WLTFunctionEvent"},
        {&plugInClassName<WLTAdminFunctionMgr>(), "WLTAdminFunctionMgr"},
    };
    for (const auto& [name, text] : names) EXPECT_EQ(name->std(), text);
    EXPECT_EQ(&eventClassName<AdminEvent>(), &eventClassName<AdminEvent>()) << "held for the process";
    EXPECT_EQ(&plugInClassName<WLTAdminFunctionMgr>(), &plugInClassName<WLTAdminFunctionMgr>());
}

TEST(AppEnums, EventClassesAppendToEventTypes)
{
    using Sample = TypedEnum<SampleEvent, EventType>;
    using Wlt1 = TypedEnum<OtherEvent, EventType>;
    using Wlt2 = TypedEnum<OtherAnswerEvent, EventType>;
    // Appended at load in the loader's order: the three values are 0 to 2.
    const std::set<int> values = {Sample::enumValue(), Wlt1::enumValue(), Wlt2::enumValue()};
    EXPECT_EQ(values, (std::set<int>{0, 1, 2}));
    EXPECT_EQ(Sample().asString(), "SampleEvent");
    EXPECT_EQ(Wlt1().asString(), "WLTFunctionEvent");
    EXPECT_EQ(Wlt2().asString(), "WLTFunctionEvent");
    EXPECT_EQ(EnumBase::lookupEnumValue("WLTFunctionEvent", EventType::enumType()),
              std::max(Wlt1::enumValue(), Wlt2::enumValue()))
        << "one name, two values: lookup finds the later";
}
