#pragma once
// Filter data events, the engine's filter buffer and a dispatcher that keeps
// what it is given, for the kernel tests.
#include <initializer_list>
#include <mutex>
#include <utility>
#include <vector>

#include <app/base/EventDispatcher.h>

#include <app/filter/DataEvent.h>
#include <kre/appKernel/FilterAttributes.h>
#include <ZV/utility/core/BufferT.h>

namespace kerneltest {

namespace attribute = kre::appKernel::filter::attribute;

using FilterBuffer = kre::utility::BufferT<attribute::ShortSellRestriction, attribute::Restriction,
                                           attribute::RestrictionType, attribute::PrimaryOpeningPrice,
                                           attribute::TradeHalt, attribute::UpperBand, attribute::LowerBand>;

// An event of key "IBM.US.1.1" that reports exactly the given attributes as changed.
inline kre::app::filter::DataEvent changedEvent(std::initializer_list<std::pair<const char*, const char*>> values)
{
    kre::app::filter::Data data;
    kre::app::filter::Attributes changed;
    for (const auto& [name, text] : values) {
        data.set(name, text);
        changed.insert(name);
    }
    return kre::app::filter::DataEvent("IBM.US.1.1", data, changed, nullptr);
}

// Keeps every event; events may come from several threads.
class RecordingDispatcher : public kre::app::core::EventDispatcher {
public:
    explicit RecordingDispatcher(const char* name) : _name(name) {}
    void dispatchEvent(kre::app::core::EventPtr& event) override
    {
        const std::lock_guard<std::mutex> lock(_mutex);
        _events.push_back(event);
    }
    const RWCString& name() const override { return _name; }
    bool initialize(const QVHDOMElementPtr&, const kre::app::core::AdminMgrPtr&) override { return true; }
    std::vector<kre::app::core::EventPtr> events() const
    {
        const std::lock_guard<std::mutex> lock(_mutex);
        return _events;
    }

private:
    RWCString _name;
    mutable std::mutex _mutex;
    std::vector<kre::app::core::EventPtr> _events;
};

} // namespace kerneltest
