#pragma once
// The chained hash containers: map, set and multimap with their fronts.
#include <QVBase/QVHashMap.h>
#include <QVBase/QVHashMultiMap.h>
#include <QVBase/QVHashSet.h>
