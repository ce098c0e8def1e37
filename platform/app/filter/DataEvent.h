#pragma once
// A change of the filter data of one key, for one subscription: the key's
// data as the cache selects it, the names of the attributes that changed,
// and the subscriber's own context pointer.
#include <app/filter/Data.h>
#include <kre/kreApp/core/EventT.h>
#include <rw/RWCString.h>

namespace kre::app::filter {

class DataEvent : public kre::app::core::EventT<DataEvent, kre::app::core::Event> {
public:
    DataEvent(const RWCString& key, const Data& data, const Attributes& changed, void* misc)
        : _key(key), _data(data), _changed(changed), _misc(misc)
    {
    }

    const RWCString& key() const noexcept { return _key; }
    const Data& data() const noexcept { return _data; }
    const Attributes& changedAttributes() const noexcept { return _changed; }
    const std::string& latestData(const std::string& name) const { return _data.latestData(name); }
    void* misc() const noexcept { return _misc; }

private:
    RWCString _key;
    Data _data;
    Attributes _changed;
    void* _misc;
};

} // namespace kre::app::filter
