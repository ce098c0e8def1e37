// The engine's handle on a request: an engine-made message shared through
// its own count, or a received event's message that keeps the event body,
// which goes back to its pool with the last holder.
#include <kre/zarnEngine/endpointOM/ZarnBFixProxyPtr.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using kre::fix::bin::Message;
using kre::pool::OM::ZarnBFixProxyPtr;
using namespace kre::router::vumo;

namespace {

// A body that counts the times it is taken back instead of deleted.
class CountingBody : public FixMsgEventImpl {
public:
    explicit CountingBody(int& pooled) : _pooled(pooled)
    {
        Message m;
        m.setPair(55, "IBM");
        _bytes = m.asBinBuffer();
        _msgStr = _bytes.data();
        _msgLen = _bytes.size();
        _type = kre::fix::bin::TagValueGroup::Binary;
    }
    void returnToPool(FixMsgEventImplPtr& self) override
    {
        if (self.releaseLast() == this) ++_pooled;
    }

private:
    int& _pooled;
    std::string _bytes;
};

TEST(ZarnBFixProxyPtr, AnEventsMessageKeepsTheBodyUntilTheLastHolder)
{
    int pooled = 0;
    auto* body = new CountingBody(pooled);
    {
        ZarnBFixProxyPtr copy;
        {
            FixMsgEvent event(body);
            const ZarnBFixProxyPtr first(event.bFixMessageUsingPool());
            ASSERT_TRUE(first);
            EXPECT_FALSE(first._bFixPtr);
            std::string symbol;
            EXPECT_TRUE(first->getPair(55, symbol));
            EXPECT_EQ(symbol, "IBM");
            copy = first;
            copy = copy;
            EXPECT_EQ(copy.get(), first.get());
            EXPECT_EQ(event.impl().references(), 3);
        }
        // The event and the first handle are gone: the copy keeps the body.
        EXPECT_EQ(pooled, 0);
        EXPECT_EQ(copy._bFixProxyPtr.eventImpl().references(), 1);
    }
    EXPECT_EQ(pooled, 1);
    delete body;
}

// A lent handle takes no count of the body; every copy of it, made or
// assigned, takes one and keeps the body once the event has gone.
TEST(ZarnBFixProxyPtr, ALentHandlesCopiesKeepTheBody)
{
    int pooled = 0;
    auto* body = new CountingBody(pooled);
    {
        ZarnBFixProxyPtr assigned;
        std::unique_ptr<ZarnBFixProxyPtr> made;
        {
            FixMsgEvent event(body);
            const Message* message = event.bFixMessage().get();
            ASSERT_NE(message, nullptr);
            {
                const ZarnBFixProxyPtr lent = ZarnBFixProxyPtr::lentFrom(event.impl(), event.bFixMessage().get());
                EXPECT_TRUE(lent.lent());
                EXPECT_EQ(lent.get(), message);
                EXPECT_EQ(event.impl().references(), 1) << "lending takes no count";
                made = std::make_unique<ZarnBFixProxyPtr>(lent);
                assigned = lent;
                EXPECT_FALSE(made->lent());
                EXPECT_FALSE(assigned.lent());
                EXPECT_EQ(made->get(), message);
                EXPECT_EQ(assigned.get(), message);
                EXPECT_EQ(event.impl().references(), 3);
            }
            EXPECT_EQ(event.impl().references(), 3) << "the lent handle gives back no count";
        }
        EXPECT_EQ(pooled, 0);
        made.reset();
        EXPECT_EQ(pooled, 0) << "the assigned copy still keeps the body";
        std::string symbol;
        EXPECT_TRUE(assigned->getPair(55, symbol));
        EXPECT_EQ(symbol, "IBM");
    }
    EXPECT_EQ(pooled, 1);
    delete body;
}

TEST(ZarnBFixProxyPtr, EmptyAndEngineMadeHandles)
{
    const ZarnBFixProxyPtr none{BFixProxyPtr()};
    EXPECT_FALSE(none);
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(ZarnBFixProxyPtr());

    auto* made = new Message;
    ZarnBFixProxyPtr a(made);
    ASSERT_TRUE(a);
    EXPECT_EQ(made->references(), 1);
    ZarnBFixProxyPtr b(a);
    EXPECT_EQ(made->references(), 2);
    b = a;
    EXPECT_EQ(made->references(), 2);
    // Replaced by another message: the old one goes with its last handle.
    const kre::fix::bin::MessagePtr other(new Message, QVExplicitInit{});
    b = ZarnBFixProxyPtr(other);
    EXPECT_EQ(made->references(), 1);
    EXPECT_EQ(b.get(), other.get());
    EXPECT_EQ(other.references(), 2);
}

} // namespace

// A reset lets go of either owner as an empty handle's assignment does.
TEST(ZarnBFixProxyPtr, ResetLetsGoOfEitherOwner)
{
    int pooled = 0;
    auto* body = new CountingBody(pooled);
    ZarnBFixProxyPtr fromEvent;
    {
        FixMsgEvent event(body);
        fromEvent = ZarnBFixProxyPtr(event.bFixMessageUsingPool());
    }
    ASSERT_TRUE(fromEvent);
    EXPECT_EQ(pooled, 0);
    fromEvent.reset();
    EXPECT_FALSE(fromEvent);
    EXPECT_EQ(pooled, 1) << "the body went back with its last holder";
    fromEvent.reset();
    EXPECT_EQ(pooled, 1);
    delete body;

    const kre::fix::bin::MessagePtr made(new Message, QVExplicitInit{});
    ZarnBFixProxyPtr a(made);
    EXPECT_EQ(made.references(), 2);
    a.reset();
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(made.references(), 1);
}
