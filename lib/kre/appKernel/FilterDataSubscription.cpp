#include <kre/appKernel/FilterDataSubscription.h>

#include <app/filter/DataEvent.h>
#include <toolkit/QVLog.h>

namespace kre::appKernel::filter {

RWCString filterKey(const RWCString& mdSymbol)
{
    static const std::string suffix(".1.1");
    return RWCString(mdSymbol.std() + suffix);
}

RWCString subscriptionName(const RWCString& key, const RWCString& dispatcherName)
{
    return RWCString(key.std() + "_in_dispatcher_" + dispatcherName.std());
}

DataSubscription::DataSubscription(const RWCString& name, const RWCString& symbol,
                                   const kre::app::core::EventDispatcherPtr& dispatcher, void* context)
    : kre::app::filter::DataSubscription(name), _filterDispatcher(dispatcher), _symbol(symbol), _context(context)
{
}

void DataSubscription::handleChange(const RWCString& key, const kre::app::filter::Data& data,
                                    const kre::app::filter::Attributes& changed)
{
    if (!_filterDispatcher) {
        QV_LOG(QVLog::Error) << "Filter data of {" << key << "} dropped: subscription {" << name()
                             << "} has no dispatcher" << QVLog::send;
        return;
    }
    kre::app::core::EventPtr event(new kre::app::filter::DataEvent(key, data, changed, _context), QVExplicitInit());
    _filterDispatcher->dispatchEvent(event);
}

} // namespace kre::appKernel::filter
