// A third unit declaring the sample fields.
#include "SampleStructs.h"

namespace qorvtest {

std::vector<int> sampleIdsOfUnitC()
{
    return sampleIdsHere();
}

}
