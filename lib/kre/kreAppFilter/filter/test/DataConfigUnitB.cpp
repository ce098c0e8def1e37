// Another unit that carries the filter configuration declarations.
#include <kre/kreAppFilter/filter/DataConfig.h>

#include <vector>

namespace kre::app::filter::test {

std::vector<int> idsOfUnitB()
{
    return {DataCacheOption::type.value(),
            DataCacheOption::FilterCache::cacheless.value(),
            DataCacheOption::QVFStaticCache::filePath.value(),
            DataPublisherOption::FilterPublisher::addresses.value(),
            DataPublisherOption::FilterPublisher::globalPublication.value(),
            KeyParameter::FullDepth::page.value(),
            KeyParameter::OMPK::exchange.value()};
}

}
