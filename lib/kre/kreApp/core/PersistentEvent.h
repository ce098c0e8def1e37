#pragma once
// Base of the events that dispatchers may keep in the persistent event
// queue: persistent unless DoNotPersistBit is set.
#include <QVTools/QVMemoryStream.h>
#include <ZV/utility/core/BinOMemoryStream.h>
#include <kre/kreApp/core/Event.h>

namespace kre::app::core {

class PersistentEvent : public Event {
public:
    using InputStream = QVMemoryBufferIBinStream;
    using BinIStream = QVMemoryBufferIBinStream;
    using OutputStream = kre::utility::BinOMemoryStream<8192>;
    using BinOStream = OutputStream;

    ~PersistentEvent() override;

    bool persistent() const override { return !testEventBit(EventMask::DoNotPersistBit); }
    virtual void serialize(OutputStream& out) const = 0;
    virtual bool deserialize(InputStream& in) = 0;

protected:
    PersistentEvent() = default;
    PersistentEvent(const PersistentEvent&) = default;
    PersistentEvent& operator=(const PersistentEvent&) = default;
};

} // namespace kre::app::core
