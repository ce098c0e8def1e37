#pragma once
// Filter data events and the engine's filter buffer for the kernel tests.
#include <initializer_list>
#include <utility>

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

} // namespace kerneltest
