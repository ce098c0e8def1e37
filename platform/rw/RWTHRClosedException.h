#pragma once
// Stand-in for the class library's "buffer closed" exception.
#include <string>

#include "RWTHRxmsg.h"

RW_THR_DERIVED_EXCEPTION(RWTHRClosedException, "Buffer is closed");
