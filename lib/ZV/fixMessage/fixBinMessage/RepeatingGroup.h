#pragma once
// The complete repeating-group entry: a tag-value group filed under its
// group's count tag, framed in the binary form as one pair whose tag is the
// entry's first tag. Include this where entries are made or used.
#include <ZV/fixMessage/fixBinMessage/TagValueGroup.h>
#include <fix/RepeatingGroupEntry.h>
