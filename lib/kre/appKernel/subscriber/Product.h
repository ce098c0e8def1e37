#pragma once
// Attaches context rows to product changes by market-data symbol. The
// product service calls back on its own thread, possibly while the owning
// handler is still subscribing rows: the row map is insert-only and
// lock-free, and the callback only posts a ProductChangeEvent to the
// handler's dispatcher, where getContext finds the row again.
//
// The subscriber takes its callback off the product service before it lets
// its functor go, so no change arrives at a subscriber being destroyed.
#include <atomic>
#include <cstdint>
#include <mutex>

#include <QVBase/QVHash.h>
#include <QVBase/QVLiteHashMap.h>
#include <app/base/EventDispatcher.h>
#include <product/Manager.h>
#include <product/ProductChangeEvent.h>
#include <rw/RWCString.h>
#include <rw/RWFunctor.h>
#include <toolkit/QVLog.h>

namespace kre::appKernel::subscriber {

template <class Row>
class ProductT {
public:
    using ProductManager = kre::product::Manager;
    using ProductChangeInfo = ProductManager::ProductChangeInfo;
    using ProductToContextTMap = QVLiteHashMap<RWCString, Row*, QVHash<RWCString>>;

    ProductT()
        : _productContextMap(16),
          _functor([this](const ProductChangeInfo& info) { productChangeCallBack(info); })
    {
    }
    ~ProductT()
    {
        if (_size != 0) ProductManager::instance().removeProductChangeCallback(_functor);
    }
    ProductT(const ProductT&) = delete;
    ProductT& operator=(const ProductT&) = delete;

    // False, changing nothing, for a null row and for a symbol that has a
    // row already (the first row keeps it). The last dispatcher given serves
    // every row.
    bool subscribe(const RWCString& mdSymbol, Row* row, kre::app::core::EventDispatcherPtr dispatcher)
    {
        if (!row) return false;
        {
            const std::lock_guard<std::mutex> lock(_dispatcherLock);
            _dispatcher = dispatcher;
        }
        if (_size == 0) ProductManager::instance().addProductChangeCallback(_functor);
        const auto [it, inserted] = _productContextMap.insert({mdSymbol, row});
        if (!inserted) {
            std::atomic_ref<Row*> present(it->second);
            Row* expected = nullptr;
            if (!present.compare_exchange_strong(expected, row, std::memory_order_release)) return false;
        }
        ++_size;
        return true;
    }

    // On the product service's thread: an insert is always posted, an
    // update or delete only for a symbol that has a row.
    void productChangeCallBack(const ProductChangeInfo& info)
    {
        if (info.changeType != ProductManager::INSERT && !rowOf(info.oldProduct, info.newProduct)) return;
        kre::app::core::EventDispatcherPtr dispatcher;
        {
            const std::lock_guard<std::mutex> lock(_dispatcherLock);
            dispatcher = _dispatcher;
        }
        if (!dispatcher) {
            QV_LOG(QVLog::Error) << "Invalid Dispatcher: " << QVLog::send;
            return;
        }
        kre::app::core::EventPtr event(
            new kre::product::ProductChangeEvent(info.newProduct, info.oldProduct, info.changeType),
            QVExplicitInit());
        dispatcher->dispatchEvent(event);
    }

    // The row a change concerns: none for an insert; else the row of the
    // old product's symbol, or of the new one's when there is no old one.
    Row* getContext(const kre::product::ProductChangeEvent& event) const
    {
        if (event.changeType() == ProductManager::INSERT) return nullptr;
        return rowOf(event.oldProduct(), event.newProduct());
    }

    // Not supported: rows stay subscribed for the subscriber's life.
    bool unsubscribe(const RWCString&) { return false; }

    uint64_t size() const noexcept { return _size; }

private:
    Row* rowOf(const kre::product::Data::Ptr& oldProduct, const kre::product::Data::Ptr& newProduct) const
    {
        const kre::product::Data::Ptr& product = oldProduct ? oldProduct : newProduct;
        if (!product) return nullptr;
        const auto it = _productContextMap.find(product->mdSymbol());
        if (it == _productContextMap.end()) return nullptr;
        return std::atomic_ref<Row*>(const_cast<Row*&>(it->second)).load(std::memory_order_acquire);
    }

    ProductToContextTMap _productContextMap;
    // Copied by the product service's thread while a subscription may
    // replace it; held only to copy or replace the handle.
    std::mutex _dispatcherLock;
    kre::app::core::EventDispatcherPtr _dispatcher;
    uint64_t _size = 0;
    ProductManager::ProductChangeCallback _functor;
};

} // namespace kre::appKernel::subscriber
