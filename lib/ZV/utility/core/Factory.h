#pragma once
// Class factory: registered names mapped to creators of objects derived from
// T. Owners register at load time, on the loading thread; afterwards the map
// is only read, so it takes no lock.
#include <cstddef>
#include <type_traits>

#include <QVBase/QVHash.h>
#include <QVBase/QVHashMap.h>
#include <rw/RWFunctorR0.h>

namespace kre::utility {

template <class Key, class T, class Hash = QVHash<Key>>
class Factory {
public:
    // Shared handle on a counted body that makes a new object.
    using Creator = RWTFunctorR0<T*>;
    using CreatorMap = QVHashMap<Key, Creator, Hash>;

    // Makes a U with its default constructor.
    template <class U>
    class DefaultCreator : public RWTFunctorR0Imp<T*> {
        static_assert(std::is_base_of_v<T, U>, "a creator makes objects of the factory's product type");

    public:
        T* run() const override { return new U; }

        // One creator of U for the process, made on the first call.
        static const Creator& value()
        {
            static const Creator creator(new DefaultCreator);
            return creator;
        }
    };

    Factory() = default;
    Factory(const Factory&) = delete;
    Factory& operator=(const Factory&) = delete;

    // True when the name is new. A registered name keeps its node but takes
    // the given creator.
    bool registerCreator(const Key& name, const Creator& creator)
    {
        auto [it, inserted] = _creatorMap.insert(typename CreatorMap::value_type(name, creator));
        if (!inserted) it->second = creator;
        return inserted;
    }

    // A new object owned by the caller; null for an unknown name or an
    // empty creator.
    T* allocate(const Key& name) const
    {
        auto it = _creatorMap.find(name);
        if (it == _creatorMap.end() || !it->second.isValid()) return nullptr;
        return it->second();
    }

    // True when the name was registered.
    bool deregister(const Key& name) { return _creatorMap.erase(name) != 0; }
    void clear() { _creatorMap.clear(); }
    size_t size() const { return _creatorMap.size(); }
    const CreatorMap& creatorMap() const { return _creatorMap; }

private:
    CreatorMap _creatorMap;
};

}
