#pragma once
// A product change (insert, update or delete of a product) as an event, for
// the handler whose row the product concerns.
#include <kre/kreApp/core/EventT.h>
#include <product/Manager.h>

namespace kre::product {

class ProductChangeEvent : public kre::app::core::EventT<ProductChangeEvent, kre::app::core::Event> {
public:
    ProductChangeEvent(const Data::Ptr& newProduct, const Data::Ptr& oldProduct,
                       Manager::ProductChangeType changeType)
        : _newProduct(newProduct), _oldProduct(oldProduct), _changeType(changeType)
    {
    }

    const Data::Ptr& newProduct() const noexcept { return _newProduct; }
    const Data::Ptr& oldProduct() const noexcept { return _oldProduct; }
    Manager::ProductChangeType changeType() const noexcept { return _changeType; }

private:
    Data::Ptr _newProduct;
    Data::Ptr _oldProduct;
    Manager::ProductChangeType _changeType;
};

} // namespace kre::product
