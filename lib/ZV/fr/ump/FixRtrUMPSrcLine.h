#pragma once
// One publishing line: the bus source of one topic. What a line does with a
// message (the bus send, size and flight-size control) belongs to each kind
// of line; here is what every line shares: its topic and the callback run
// when the line is taken out of service, and the state of its stores.
#include <memory>
#include <vector>

#include <boost/function.hpp>

#include <QVBase/QVManagedPointer.h>
#include <ZV/fr/ump/UMPSender.h>
#include <rw/RWCString.h>

namespace kre::router::vumo {

class FixRtrUMPSrcLine : public UMPSender {
public:
    using DeleterCallback = boost::function<void(UMPSender*)>;

    // The stores that keep the line's messages (FixRtrUMPSrcLineStores.h).
    class Store;
    class StoreGroup;
    class StoreGroups;
    using StorePtr = QVManagedPointer<Store, QVDefaultRefCountingTraits>;
    using StoreGroupPtr = QVManagedPointer<StoreGroup, QVDefaultRefCountingTraits>;
    using Stores = std::vector<StorePtr>;
    using Groups = std::vector<StoreGroupPtr>;

    explicit FixRtrUMPSrcLine(const RWCString& topic);
    ~FixRtrUMPSrcLine() override;

    const RWCString& topic() const noexcept { return _topic; }

    // Takes the callback; false, keeping the first, when one is already set
    // or the callback is empty.
    bool setDeleterCB(const DeleterCallback& cb)
    {
        if (cb.empty() || !_deleterCB.empty()) return false;
        _deleterCB = cb;
        return true;
    }
    const DeleterCallback& deleterCB() const noexcept { return _deleterCB; }

    // Status text of the stores; "N/A" for a line without stores.
    virtual RWCString dumpStoreState() const;

protected:
    StoreGroups& storeGroups() noexcept { return *_storeGroups; }

private:
    RWCString _topic;
    DeleterCallback _deleterCB;
    std::unique_ptr<StoreGroups> _storeGroups;
};

}
