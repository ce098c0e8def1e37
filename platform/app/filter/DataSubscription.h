#pragma once
// One subscriber's interest in the filter data of one key. The filter
// manager calls handleChange, on the thread that changed the data, for
// every change of the key that touches an attribute whose events the cache
// was asked for, and once with the key's whole data when the subscription
// is made while the key has data.
#include <QVBase/QVManagedPointer.h>
#include <app/filter/Data.h>
#include <rw/RWCString.h>

namespace kre::app::filter {

class DataSubscription {
public:
    using Ptr = QVManagedPointer<DataSubscription, QVDefaultRefCountingTraits>;

    explicit DataSubscription(const RWCString& name) : _name(name) {}
    virtual ~DataSubscription() = default;
    DataSubscription(const DataSubscription&) = delete;
    DataSubscription& operator=(const DataSubscription&) = delete;

    const RWCString& name() const noexcept { return _name; }

    virtual void handleChange(const RWCString& key, const Data& data, const Attributes& changed) = 0;

private:
    RWCString _name;
};

} // namespace kre::app::filter
