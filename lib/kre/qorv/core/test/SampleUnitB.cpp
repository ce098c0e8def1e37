// A second unit declaring the sample fields.
#include "SampleStructs.h"

namespace qorvtest {

std::vector<int> sampleIdsOfUnitB()
{
    return sampleIdsHere();
}

}
