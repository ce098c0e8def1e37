#include "EventTestSupport.h"

#include <kre/kreApp/core/EventTraits.h>
#include <toolkit/QVLog.h>

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

using namespace kre::app::core;
using evtest::PEvent;
using evtest::TEvent;
using kre::utility::EnumBase;

namespace {

struct Record : qorv::DynamicStructInterface {
    explicit Record(int* deleted) : _deleted(deleted) {}
    ~Record() override { ++*_deleted; }
    int* _deleted;
};

TEST(Event, StartsEmptyUnsharedNotPersistentAtMediumPriority)
{
    TEvent<1> e;
    EXPECT_EQ(e.eventMask().value(), 0u);
    EXPECT_FALSE(e.getData());
    EXPECT_EQ(e.references(), 0);
    EXPECT_FALSE(e.persistent());
    const EventPriority p = e.priority();
    EXPECT_EQ(p.value(), EventPriorityTraits::Medium);
    EXPECT_EQ(p.type(), EventPriority::initialize());
    EXPECT_EQ(p.asString(), "Medium");
    EXPECT_FALSE(e.dispatchingProbe().armed());
}

TEST(Event, MaskTests)
{
    TEvent<1> e;
    EXPECT_TRUE(e.testEventMask(0));
    EXPECT_FALSE(e.testEventMask(6));
    e.eventMask().setBit(EventMask::ExternalBit);
    EXPECT_FALSE(e.testEventMask(6));
    EXPECT_TRUE(e.testEventMask(EventMask::ExternalMask));
    e.eventMask().setBit(EventMask::DoNotPersistBit);
    EXPECT_EQ(e.eventMask().value(), 6u);
    EXPECT_TRUE(e.testEventMask(6));
    // Only the lower 32 bits of the argument count.
    EXPECT_TRUE(e.testEventMask(6ul | (1ul << 40)));
    EXPECT_TRUE(e.testEventBit(EventMask::DoNotPersistBit));
    EXPECT_FALSE(e.testEventBit(static_cast<EventMask::Bit>(31)));
    e.eventMask().setMask(1ul << 31);
    EXPECT_TRUE(e.testEventBit(static_cast<EventMask::Bit>(31)));
    for (int bad : {32, 40, -1}) {
        try {
            (void)e.testEventBit(static_cast<EventMask::Bit>(bad));
            ADD_FAILURE() << bad;
        } catch (const std::out_of_range& ex) {
            EXPECT_STREQ(ex.what(), "bitset::test");
        }
    }
    EXPECT_EQ(e.eventMask().value(), 6u | (1u << 31));
}

TEST(Event, PersistentUntilDoNotPersistIsSet)
{
    PEvent e;
    EXPECT_TRUE(e.persistent());
    e.eventMask().setBit(EventMask::DoNotPersistBit);
    EXPECT_FALSE(e.persistent());
}

TEST(Event, PtrOnlyFromAHeldEvent)
{
    QVScopedLogCapture log;
    TEvent<1> loose;
    EXPECT_FALSE(loose.ptr());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.records()[0].priority, QVLog::Warning);
    EXPECT_EQ(log.texts()[0],
              "Attempt to get EventPtr from Event {TEvent} with reference count 0. Returning null pointer.");

    EventPtr held(new TEvent<1>, QVExplicitInit());
    EXPECT_EQ(held->references(), 1);
    EventPtr again = held->ptr();
    EXPECT_EQ(again.get(), held.get());
    EXPECT_EQ(held->references(), 2);
    EXPECT_EQ(log.size(), 1u);
}

TEST(Event, CopiesShareExtendedDataAndStartUnheld)
{
    int deleted = 0;
    Event::ExtendedDataPtr data;
    data.reset(new Record(&deleted));
    {
        EventPtr a(new TEvent<1>, QVExplicitInit());
        a->setData(data);
        a->eventMask().setBit(EventMask::ExternalBit);
        EXPECT_EQ(data.references(), 2);
        TEvent<1> copy(static_cast<const TEvent<1>&>(*a));
        EXPECT_EQ(copy.references(), 0);
        EXPECT_TRUE(copy.testEventBit(EventMask::ExternalBit));
        EXPECT_EQ(copy.getData().get(), data.get());
        EXPECT_EQ(data.references(), 3);
    }
    EXPECT_EQ(data.references(), 1);
    data.unset();
    EXPECT_EQ(deleted, 1);
}

TEST(Event, DispatchSwitchCountsEnablesAndClearsAtOnce)
{
    EXPECT_FALSE(Event::dispatchEnabled());
    Event::enableDispatch();
    Event::enableDispatch();
    EXPECT_TRUE(Event::dispatchEnabled());
    Event::disableDispatch();
    EXPECT_FALSE(Event::dispatchEnabled());
}

template <class F>
struct SharedName : EventT<SharedName<F>, Event> {};

} // namespace

template <class F>
struct kre::app::core::EventClassName<SharedName<F>> {
    static constexpr const char* text = "SharedNameEvent";
};

namespace {

TEST(EventTypes, EachClassRegisteredOnceFromZeroUp)
{
    const auto type = EventType::initialize();
    ASSERT_NE(type, EnumBase::InvalidType);
    // The classes of this program registered at load, values from 0 without gaps.
    EXPECT_TRUE(EventType::isValid(0));
    const int n = EventType::cardinality();
    EXPECT_GE(n, 3);
    std::set<std::string> names;
    for (int v = 0; v < n; ++v) {
        EXPECT_TRUE(EventType::isValid(v)) << v;
        names.insert(EnumBase::lookupString(v, type));
    }
    EXPECT_TRUE(names.count("AdminEvent"));
    EXPECT_TRUE(names.count("TEvent"));
    EXPECT_TRUE(names.count("PEvent"));

    EXPECT_EQ(AdminEvent::eventType().asString(), "AdminEvent");
    EXPECT_EQ(&AdminEvent::eventType(), &AdminEvent().type());
    EXPECT_EQ(AdminEvent::eventType().value(), (kre::utility::TypedEnum<AdminEvent, EventType>::initialize()));
    EXPECT_TRUE((kre::utility::TypedEnum<AdminEvent, EventType>::_Initialized));
}

TEST(EventTypes, OneNameSeveralClassesSeveralValues)
{
    const auto a = SharedName<int>::eventType();
    const auto b = SharedName<double>::eventType();
    const auto c = SharedName<char>::eventType();
    EXPECT_NE(a.value(), b.value());
    EXPECT_NE(b.value(), c.value());
    EXPECT_NE(a.value(), c.value());
    for (const auto& t : {a, b, c}) EXPECT_EQ(t.asString(), "SharedNameEvent");
    const int last = std::max({a.value(), b.value(), c.value()});
    EXPECT_EQ(EnumBase::lookupEnumValue("SharedNameEvent", EventType::initialize()), last);
}

TEST(AdminEventTest, CopiesShareTheEscrowAndFunctorAnswers)
{
    AdminEvent::AdminResult escrow;
    QVNetAdminFunctor f = [](const std::string& name, const QVAdminCommandArgList& args) {
        return name + ":" + args.asString(",");
    };
    AdminEvent e("alias", "cmd", QVAdminCommandArgList{"a", "b"}, f, escrow);
    EXPECT_EQ(escrow.handles(), 2);
    {
        AdminEvent copy(e);
        EXPECT_EQ(escrow.handles(), 3);
        EXPECT_EQ(copy.name(), "cmd");
        EXPECT_EQ(copy.alias(), "alias");
        ASSERT_EQ(copy.args().size(), 2u);
        evtest::PlainHandler h("h");
        copy.dispatchToHandler(h);  // dispatch off: nothing answers
        EXPECT_FALSE(escrow.redeemable());
        evtest::DispatchOn on;
        copy.dispatchToHandler(h);
    }
    EXPECT_EQ(escrow.handles(), 2);
    ASSERT_TRUE(escrow.redeemable());
    EXPECT_EQ(escrow.redeem(), "cmd:a,b,");
}

TEST(ShutdownExceptionTest, CarriesItsMessage)
{
    try {
        throw ShutdownException("wiring fault");
    } catch (const kre::utility::BaseException& e) {
        EXPECT_STREQ(e.why(), "wiring fault");
        EXPECT_STREQ(e.what(), "wiring fault");
        std::unique_ptr<RWTHRxmsg> c(e.clone());
        EXPECT_THROW(c->raise(), ShutdownException);
    }
}

} // namespace
