#pragma once
// Stand-in for the class library's exception of a call through an empty handle.
#include <string>

#include "RWTHRxmsg.h"

RW_THR_DERIVED_EXCEPTION(RWTHRInvalidPointer, "Invalid pointer");
