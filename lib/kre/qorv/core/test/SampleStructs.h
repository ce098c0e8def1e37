#pragma once
// Structures of the tests, declared the way production records declare
// theirs: in a header that several test units include.
#include <string>
#include <vector>

#include <kre/qorv/core/DynamicStruct.h>

namespace qorvtest {

class Sample : public qorv::DynamicStruct<Sample> {};

namespace SampleOption {

QORV_DYNAMIC_FIELD(Sample, __no_ns, name, std::string)

namespace Limits {
QORV_DYNAMIC_FIELD(Sample, Limits, count, int)
QORV_DYNAMIC_FIELD(Sample, Limits, enabled, bool)
}

namespace Route__Out {
QORV_DYNAMIC_FIELD(Sample, Route__Out, hosts, std::vector<std::string>)
}

}

// A structure whose only field shares its class name with a field of Sample.
class Other : public qorv::DynamicStruct<Other> {};

namespace OtherOption {
QORV_DYNAMIC_FIELD(Other, __no_ns, name, int)
}

// No field at all.
class Bare : public qorv::DynamicStruct<Bare> {};

// The field ids as each of the other two units sees them.
std::vector<int> sampleIdsOfUnitB();
std::vector<int> sampleIdsOfUnitC();

// Internal to each unit, like the field constants it reads.
[[maybe_unused]] static std::vector<int> sampleIdsHere()
{
    using namespace SampleOption;
    return {name.value(), Limits::count.value(), Limits::enabled.value(), Route__Out::hosts.value()};
}

}
