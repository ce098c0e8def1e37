#pragma once
// One symbol's context row: its matcher (and with it the book), and what the
// matcher's market context is built from: the product, the filter data, the
// market data, and the symbol's start-up state. The market-data buffer is
// tied to the symbol's subscription: the row must outlive it. A row holds the whole book,
// so it is allocated once, on the heap, and never copied.
#include <kre/appKernel/FilterAttributes.h>
#include <kre/appKernel/FilterCache.h>
#include <kre/appKernel/ProductAttributes.h>
#include <kre/kreAppMD/md/DataSubscription.h>
#include <kre/kreAppMD/md/UpdateEvent.h>
#include <kre/zarnEngine/endpointOM/ProductLookup.h>
#include <kre/zarnEngine/matcher/MatcherLogMode.h>

#include <QVBase/QVManagedPointer.h>
#include <ZV/utility/core/BufferT.h>
#include <ZV/utility/core/EnumT.h>
#include <app/filter/Manager.h>
#include <product/Data.h>

#include <bitset>
#include <memory>
#include <string>

namespace kre::pool::OM {

struct ContextRowInitResultTrait {
    enum Enum {
        ProductNotFound = 0,
        NonPrimaryMarketSymbol = 1,
        ProductInitFailed = 2,
        MoreThanOneProduct = 3,
        NullProductPtr = 4,
        Success = 5
    };

    static void getMapping(kre::utility::EnumBase::EnumValueToStringMap& map)
    {
        map[ProductNotFound] = "Product not found";
        map[NonPrimaryMarketSymbol] = "Non primary Market product";
        map[ProductInitFailed] = "Product Buffer initialization failed";
        map[MoreThanOneProduct] = "More than one product found";
        map[NullProductPtr] = "Null Product Ptr";
        map[Success] = "Success";
    }
};

using ContextRowInitResult = kre::utility::EnumT<ContextRowInitResultTrait>;

// The kinds of start-up data a row waits for; a row is ready to cross once
// it has had every kind.
enum class StartupEvent { Filter = 0, Cardinality = 1 };

class StartupMgr {
public:
    void set(StartupEvent kind)
    {
        _events.set(static_cast<std::size_t>(kind));
        _readyToCross = _events.count() == static_cast<std::size_t>(StartupEvent::Cardinality);
    }
    bool readyToCross() const noexcept { return _readyToCross; }

private:
    std::bitset<static_cast<std::size_t>(StartupEvent::Cardinality)> _events;
    bool _readyToCross = false;
};

template <class MatcherT>
class ContextRow {
public:
    using FilterBuffer = kre::utility::BufferT<
        kre::appKernel::filter::attribute::ShortSellRestriction, kre::appKernel::filter::attribute::Restriction,
        kre::appKernel::filter::attribute::RestrictionType, kre::appKernel::filter::attribute::PrimaryOpeningPrice,
        kre::appKernel::filter::attribute::TradeHalt, kre::appKernel::filter::attribute::UpperBand,
        kre::appKernel::filter::attribute::LowerBand>;
    using FilterCache = kre::appKernel::filter::FilterCacheT<FilterBuffer, kre::app::filter::Manager>;
    using Product = kre::utility::BufferT<kre::appKernel::product::attribute::LotSize,
                                          kre::appKernel::product::attribute::BlockCrossOnlySymbol>;
    using ProductPtr = kre::product::ProductPtr;
    using MDFields = kre::md::MDFields;
    using MDBuffer = kre::md::UpdateEvent::MDBuffer<MDFields>;
    using MDSubscription = kre::md::ConflatedDataSubscription;
    // The buffer's fields, for the context adapter and the reports.
    using AskPrice = rtmd::fields::AskPrice;
    using BidPrice = rtmd::fields::BidPrice;
    using ReceiveTime = rtmd::fields::ReceiveTime;
    using MatcherType = MatcherT;
    using Ptr = std::shared_ptr<ContextRow>;

    explicit ContextRow(MatcherLogMode logMode)
        : _filterCache(kre::app::filter::Manager::instance()), _matcher(*this, logMode)
    {
    }
    ContextRow(const ContextRow&) = delete;
    ContextRow& operator=(const ContextRow&) = delete;

    // Finds the symbol's product; only a primary-market listing makes a row.
    ContextRowInitResult initialize(const std::string& mdSymbol)
    {
        _mdSymbol = mdSymbol;
        _productPtr = getProductByMDSymbol(mdSymbol, true);
        _nasdaqListing = _productPtr.isValid() && _productPtr->fixExchange().std() == "O";
        if (!_productPtr.isValid()) return ContextRowInitResult(ContextRowInitResultTrait::NullProductPtr);
        if (!_productPtr->marketPrimaryFlag())
            return ContextRowInitResult(ContextRowInitResultTrait::NonPrimaryMarketSymbol);
        _product.initialize(*_productPtr);
        return ContextRowInitResult(ContextRowInitResultTrait::Success);
    }

    FilterCache& filterCache() noexcept { return _filterCache; }
    const FilterCache& filterCache() const noexcept { return _filterCache; }
    MatcherT& matcher() noexcept { return _matcher; }
    const MatcherT& matcher() const noexcept { return _matcher; }
    Product& product() noexcept { return _product; }
    const Product& product() const noexcept { return _product; }
    MDBuffer& md() noexcept { return _mdBuffer; }
    const MDBuffer& md() const noexcept { return _mdBuffer; }
    ProductPtr& productPtr() noexcept { return _productPtr; }
    const ProductPtr& productPtr() const noexcept { return _productPtr; }
    // Whether the product's FIX exchange is "O". A product's record does not
    // change (an update is a new record), so the row's answer stands.
    bool nasdaqListing() const noexcept { return _nasdaqListing; }
    // The symbol the row was made for; it stays when the product goes.
    const std::string& mdSymbol() const noexcept { return _mdSymbol; }
    StartupMgr& startupMgr() noexcept { return _startupMgr; }
    const StartupMgr& startupMgr() const noexcept { return _startupMgr; }

private:
    FilterCache _filterCache;
    // Before the matcher: building it reads the product attributes.
    ProductPtr _productPtr;
    Product _product;
    MatcherT _matcher;
    MDBuffer _mdBuffer;
    StartupMgr _startupMgr;
    std::string _mdSymbol;
    bool _nasdaqListing = false;
};

}
