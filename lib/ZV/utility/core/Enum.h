#pragma once
// Named enumerations: the registry (EnumBase), enumerations over traits
// (EnumT) and per-class values (TypedEnum).
#include <ZV/utility/core/EnumBase.h>
#include <ZV/utility/core/EnumT.h>
#include <ZV/utility/core/TypedEnum.h>
