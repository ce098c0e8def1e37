#pragma once
// A context row's filter data: a buffer of typed filter attributes kept up
// to date from filter data events, and the registration of exactly these
// attributes with a filter cache.
//
// A row has its filter data once an event has reached it and no price
// attribute is still without a good value: a price whose texts so far were
// all refused counts as missing, as before the first event.
#include <bitset>

#include <app/filter/Data.h>
#include <kre/appKernel/FilterAttributes.h>
#include <kre/appKernel/FilterDataSubscription.h>
#include <rw/RWCString.h>

namespace kre::appKernel::filter {

template <class Buffer, class Manager>
class FilterCacheT {
public:
    using AttributeSet = kre::app::filter::AttributeSet;

    // The short names of the buffer's attributes.
    struct AttributeSelector {
        struct AttributeSelectorImpl {
            template <class A>
            void operator()() const
            {
                attrSet.insert(A::shortname());
            }
            AttributeSet& attrSet;
        };

        AttributeSelector() { Buffer::forEachAttribute(AttributeSelectorImpl{attrSet}); }

        AttributeSet attrSet;
    };

    explicit FilterCacheT(Manager& source) : _source(source), _attributeSet(AttributeSelector().attrSet) {}

    // Names the cache and key the row's data come from; true when the
    // cache exists.
    bool initialize(const RWCString& cacheName, const RWCString& key)
    {
        _cacheName = cacheName;
        _key = key;
        return _source.cacheMgr().cacheExists(cacheName);
    }

    static RWCString filterKey(const RWCString& symbol) { return kre::appKernel::filter::filterKey(symbol); }

    // Applies the event's changed attributes, in buffer order; answers
    // hasData() afterwards.
    template <class Event>
    bool update(const Event& event)
    {
        _received = true;
        Buffer::forEachAttribute(Updater<Event>{*this, event});
        return hasData();
    }

    bool hasData() const noexcept { return _received && _missing.none(); }

    Buffer& store() noexcept { return _buffer; }
    const Buffer& store() const noexcept { return _buffer; }
    const RWCString& cacheName() const noexcept { return _cacheName; }
    const RWCString& key() const noexcept { return _key; }
    const AttributeSet& attributeSet() const noexcept { return _attributeSet; }

    // Selects the buffer's attributes in the named cache and asks for their
    // change events. False, selecting nothing, for a cache the manager does
    // not know, and when the selection is refused.
    static bool registerCache(const RWCString& cacheName, Manager& manager)
    {
        const AttributeSelector selector;
        if (!manager.cacheMgr().cacheExists(cacheName)) return false;
        const bool ok = manager.select(cacheName, selector.attrSet);
        if (ok) manager.requestEvents(cacheName, selector.attrSet);
        return ok;
    }

private:
    template <class Event>
    struct Updater {
        template <class A>
        void operator()() const
        {
            constexpr std::size_t i = Buffer::template indexOf<A>;
            switch (A::read(event, cache._buffer.template get<A>())) {
            case attribute::Read::Taken:
                cache._good.set(i);
                cache._missing.reset(i);
                break;
            case attribute::Read::Refused:
                if (!cache._good.test(i)) cache._missing.set(i);
                break;
            case attribute::Read::NotChanged:
                break;
            }
        }
        FilterCacheT& cache;
        const Event& event;
    };

    Manager& _source;
    RWCString _cacheName;
    RWCString _key;
    Buffer _buffer;
    AttributeSet _attributeSet;
    bool _received = false;
    std::bitset<Buffer::size> _good;     // attributes that have been taken at least once
    std::bitset<Buffer::size> _missing;  // refused, never taken
};

} // namespace kre::appKernel::filter
