#pragma once
// The default common-tag registration as a compile-time tag list, for proxy tests.
#include <ZV/fixMessage/fixBinMessage/TagValueGroupProxy.h>
#include <kre/zarnRules/types/ConfigUS.h>

namespace bfixtest {

// The default registration, in slot order.
using DefaultTags = kre::pool::OM::FixTagList<8, 9, 35, 52, 37, 38, 39, 40, 44, 47, 54, 59, 11, 150, 20, 17, 32,
                                              31, 22, 48, 7202, 7319, 10914, 10916, 34>;
using Proxy = kre::fix::bin::TagValueGroupProxy<DefaultTags>;

} // namespace bfixtest
