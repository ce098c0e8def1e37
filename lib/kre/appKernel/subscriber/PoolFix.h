#pragma once
// Finds the context row of a received FIX request: the key the extractor
// reads from the binary message, looked up in the context table that the
// receiving pool of the request's topic carries as its client data; and
// connects a request topic's receiving line to the handler that owns the
// table. The key
// buffer is reused for every event, so a lookup allocates nothing once it
// has grown.
#include <string>
#include <type_traits>

#include <ZV/fixMessage/fixBinMessage/Message.h>
#include <app/base/EventDispatcher.h>
#include <fixrtr/base/FixMsgEvent.h>
#include <rw/RWCString.h>
#include <toolkit/QVLog.h>

namespace kre::appKernel {

template <int Tag, class Key>
struct FixTagExtractor;

// The tag's value as text, whatever its binary type (text, a character,
// integers and floating-point numbers in decimal, a UUID in its text form);
// false when the tag is absent, erased or of another type.
template <int Tag>
struct FixTagExtractor<Tag, std::string> {
    bool operator()(const kre::fix::bin::Message& message, std::string& key) const
    {
        return message.getPair(Tag, key);
    }
};

}

namespace kre::appKernel::subscriber {

template <class ContextTable, class Extractor, class MessageT>
class PoolFixT {
public:
    using Row = std::remove_pointer_t<typename ContextTable::mapped_type>;

    // The row of the event's message, or null (logged). An event without a
    // table is treated as one whose table has no such key.
    Row* getContext(const kre::router::vumo::FixMsgEvent& event)
    {
        return getContext(event, event.bFixMessage().get());
    }
    // The same, with the event's message the caller has already taken.
    Row* getContext(const kre::router::vumo::FixMsgEvent& event, const MessageT* message)
    {
        if (message == nullptr || !_extractKey(*message, _key)) {
            QV_LOG(QVLog::Error) << "could not extract key from msg" << QVLog::send;
            return nullptr;
        }
        const auto* table = static_cast<const ContextTable*>(event.body()->clientd());
        if (table != nullptr) {
            const auto it = table->find(_key);
            if (it != table->end()) return it->second;
        }
        QV_LOG(QVLog::Error) << "could not find key '" << _key << "' in context map" << QVLog::send;
        return nullptr;
    }

    // Connects the topic's receiving line in the bus line registry to the
    // handler (each message a FixMsgEvent on the dispatcher, carrying the
    // table that getContext reads), then starts the line. False when the
    // topic has no receiving line or the line does not start.
    template <class Registry>
    bool startReceiver(Registry& registry, const RWCString& topic, ContextTable& contextMap,
                       const kre::app::core::EventDispatcherPtr& dispatcher)
    {
        if (!registry.registerMsgHandlerWithReceiverLine(topic, dispatcher, &contextMap)) return false;
        return registry.startReceiver(topic);
    }

    const std::string& key() const noexcept { return _key; }

private:
    std::string _key;
    Extractor _extractKey;
};

}
